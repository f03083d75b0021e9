-- The MIB2 High package database: one row per POI in each table, in the same order.
create table poiname (name TEXT);
create table poicoord (latmin REAL, lonmin REAL, latmax REAL, lonmax REAL);
create table poidata (type INTEGER, ccode INTEGER, zipcode TEXT, city TEXT, street TEXT, housenr TEXT, phone TEXT);
