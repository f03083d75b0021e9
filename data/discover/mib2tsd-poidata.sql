-- The MIB2 TSD package database. A POI's id is the row id of its pPoiSystemTable row;
-- its name row and its address row follow in the same order.
create table pPoiCategoryTable (catId INTEGER PRIMARY KEY, categoryDefaultName TEXT, warning INTEGER,
                                activationRadius INTEGER, catScaleLevel INTEGER);
create table pPoiIconTable (catId INTEGER, iconSet INTEGER, iconName TEXT, iconImage BLOB);
create table pPoiSystemTable (pPoiId INTEGER PRIMARY KEY, catId INTEGER);
create table pPoiFtsTable (pPoiId INTEGER, name TEXT);
create table pPoiAddressTable (pPoiId INTEGER PRIMARY KEY, catId INTEGER, mortonCode INTEGER, name TEXT,
                               zipcode TEXT, city TEXT, street TEXT, streetnumber TEXT, telephone TEXT);
-- Units look POIs up by area: the Morton code keeps neighbours close together.
create index pPoiAddressMorton on pPoiAddressTable (mortonCode);
create index pPoiIconCat on pPoiIconTable (catId);
