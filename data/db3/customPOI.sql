-- The template every new custom-POI database starts from (customPOI.base beside the
-- program). The build runs this script into an empty SQLite file and then fills the
-- ImageData of every picture row with the icon of the same name, drawn by
-- tools/mktemplate (34 x 39 pixels, RGBA).
--
-- Rules the program relies on:
--  * every id the program inserts is an INTEGER PRIMARY KEY, so "select
--    last_insert_rowid()" is the id of the new row;
--  * names live in String_BaseAttributes as UTF-8 BLOBs, one row per use; the template
--    stores its own strings as BLOBs too, so sorting and comparing never meets a mix of
--    TEXT and BLOB values;
--  * an icon's Image_ID and its picture's ImageBlob_ID are equal (icon maintenance
--    renumbers both together);
--  * no foreign keys and no defaults on sortorder and brand: the version "1.05" form of
--    the category insert must leave them empty, exactly as such a file would.
--
-- POI schema version "3.0": this schema keeps the POI name in Poi_BaseAttributes.Name,
-- and from major version 3 on that column is the one the list, the details and the SD
-- export all read, so one column is the single source of a POI's name. "1.05" would
-- drop the column's use altogether, and a 2.x version would read details from the
-- string table while the list reads the column.

PRAGMA page_size = 4096;
PRAGMA journal_mode = DELETE;

BEGIN TRANSACTION;

CREATE TABLE DatabaseAttribute (
    Category TEXT NOT NULL,
    Name     TEXT NOT NULL,
    Value    TEXT,
    PRIMARY KEY (Category, Name)
);
CREATE INDEX DatabaseAttribute_Name ON DatabaseAttribute (Name);

CREATE TABLE String_BaseAttributes (
    String_ID INTEGER PRIMARY KEY,
    Value     BLOB
);

CREATE TABLE String_TranslationString_Relation (
    String_ID             INTEGER NOT NULL,
    Language_ID           INTEGER NOT NULL,
    Translation_String_ID INTEGER NOT NULL,
    PRIMARY KEY (String_ID, Language_ID)
);

CREATE TABLE Language_BaseAttributes (
    Language_ID        INTEGER PRIMARY KEY,
    Language_String_ID INTEGER,
    IsoLanguageCode    TEXT
);

CREATE TABLE ImageSet_BaseAttributes (
    ImageSet_ID    INTEGER PRIMARY KEY,
    Name_String_ID INTEGER
);

CREATE TABLE Image_BaseAttributes (
    Image_ID       INTEGER PRIMARY KEY,
    Name_String_ID INTEGER
);

CREATE TABLE ImageBlob_BaseAttributes (
    ImageBlob_ID INTEGER PRIMARY KEY,
    X            INTEGER,
    Y            INTEGER,
    W            INTEGER,
    H            INTEGER,
    HotSpotX     INTEGER,
    HotSpotY     INTEGER,
    ImageData    BLOB
);

CREATE TABLE Image_ImageBlob_Relation (
    Image_ID     INTEGER NOT NULL,
    ImageBlob_ID INTEGER NOT NULL,
    ImageSet_ID  INTEGER NOT NULL
);
-- The category query joins on (Image_ID, ImageSet_ID); the icon list on the same.
CREATE UNIQUE INDEX Image_ImageBlob_Relation_Image ON Image_ImageBlob_Relation (Image_ID, ImageSet_ID);
CREATE INDEX Image_ImageBlob_Relation_Set ON Image_ImageBlob_Relation (ImageSet_ID);

CREATE TABLE Category_BaseAttributes (
    Category_ID    INTEGER PRIMARY KEY,
    Name_String_ID INTEGER,
    Icon_ID        INTEGER,
    sortorder      INTEGER,
    brand          INTEGER
);
-- Usage counts of icons ("where cba.Icon_id=...") run once per icon.
CREATE INDEX Category_BaseAttributes_Icon ON Category_BaseAttributes (Icon_ID);

CREATE TABLE Category_ParentCategory_Relation (
    Category_ID        INTEGER NOT NULL PRIMARY KEY,
    Parent_Category_ID INTEGER NOT NULL
);
CREATE INDEX Category_ParentCategory_Relation_Parent ON Category_ParentCategory_Relation (Parent_Category_ID);

CREATE TABLE PoiPartition_BaseAttributes (
    PoiPartition_ID INTEGER PRIMARY KEY,
    Icon_ID         INTEGER,
    MapZoomLevel    INTEGER,
    MapPriority     INTEGER,
    AlertDistance   INTEGER
);

CREATE TABLE PoiPartition_Category_Relation (
    PoiPartition_ID INTEGER NOT NULL,
    Category_ID     INTEGER NOT NULL
);
-- Unique with the partition, so a category's partitions come one after the other in
-- partition order: the POI list walks them in that order without sorting.
CREATE UNIQUE INDEX PoiPartition_Category_Relation_Category ON PoiPartition_Category_Relation (Category_ID, PoiPartition_ID);
CREATE INDEX PoiPartition_Category_Relation_Partition ON PoiPartition_Category_Relation (PoiPartition_ID);

CREATE TABLE Poi_BaseAttributes (
    Poi_ID          INTEGER PRIMARY KEY,
    PoiPartition_ID INTEGER NOT NULL,
    Name_String_ID  INTEGER,
    Coordinate      INTEGER NOT NULL,
    Name            TEXT
);
-- The duplicate search asks for a partition and a Coordinate range.
CREATE INDEX Poi_BaseAttributes_Partition_Coordinate ON Poi_BaseAttributes (PoiPartition_ID, Coordinate);
-- The POI lists and the deletes of a category go through the partition. This index holds a
-- partition's POIs in Poi_ID order (the row id follows the partition), so the list comes out
-- in the order of import, page by page, without sorting 100,000 rows for every page.
CREATE INDEX Poi_BaseAttributes_Partition ON Poi_BaseAttributes (PoiPartition_ID);

CREATE TABLE Poi_AddressAttributes (
    Poi_ID                INTEGER PRIMARY KEY,
    HouseNumber_String_ID INTEGER,
    Street_String_ID      INTEGER,
    Village_String_ID     INTEGER,
    City_String_ID        INTEGER,
    Region_String_ID      INTEGER,
    Country_String_ID     INTEGER,
    IsoCountry_String_ID  INTEGER,
    PhoneNumber_String_ID INTEGER
);

-- Attribute rows. They are read by (Category, Name) and written by Name alone, so every
-- Name appears once.
INSERT INTO DatabaseAttribute (Category, Name, Value) VALUES
    ('database', 'id', 'EDB_TEMPLATE'),
    ('database', 'DateCreatedIso', ''),
    ('schema', 'core', '3.0'),
    ('schema', 'poi', '3.0'),
    ('database', 'DateCreated', ''),
    ('database', 'DatabaseName', 'customPOI'),
    ('database', 'title', 'CustomPOI'),
    ('database', 'history', 'db created by Ardelon.v5'),
    ('database', 'CountCategories', '6'),
    ('database', 'CountPoi', '0');

-- Strings. Ids are grouped by use so the rows below stay readable:
--   1..9 languages and image sets, 10..39 icon names, 40..59 category names,
--   60..79 translations. New strings of the program follow after the highest id.
INSERT INTO String_BaseAttributes (String_ID, Value) VALUES
    (1, CAST('English' AS BLOB)),
    (2, CAST('German' AS BLOB)),
    (3, CAST('Standard' AS BLOB)),

    (10, CAST('favourite' AS BLOB)),
    (11, CAST('fuel' AS BLOB)),
    (12, CAST('parking' AS BLOB)),
    (13, CAST('camera' AS BLOB)),
    (14, CAST('camera_mobile' AS BLOB)),
    (15, CAST('hotel' AS BLOB)),
    (16, CAST('restaurant' AS BLOB)),
    (17, CAST('cafe' AS BLOB)),
    (18, CAST('hospital' AS BLOB)),
    (19, CAST('info' AS BLOB)),
    (20, CAST('warning' AS BLOB)),
    (21, CAST('shop' AS BLOB)),
    (22, CAST('charging' AS BLOB)),
    (23, CAST('home' AS BLOB)),
    (24, CAST('pin' AS BLOB)),

    (40, CAST('Favourites' AS BLOB)),
    (41, CAST('Fuel stations' AS BLOB)),
    (42, CAST('Parking' AS BLOB)),
    (43, CAST('Speed cameras' AS BLOB)),
    (44, CAST('Fixed speed cameras' AS BLOB)),
    (45, CAST('Mobile speed cameras' AS BLOB)),

    (60, CAST('Favoriten' AS BLOB)),
    (61, CAST('Tankstellen' AS BLOB)),
    (63, CAST('Blitzer' AS BLOB)),
    (64, CAST('Stationäre Blitzer' AS BLOB));

-- Two languages. English is the base language of every name; German translates four of
-- the six sample categories, so the other two show their base names there.
INSERT INTO Language_BaseAttributes (Language_ID, Language_String_ID, IsoLanguageCode) VALUES
    (1, 1, 'en'),
    (2, 2, 'de');

INSERT INTO String_TranslationString_Relation (String_ID, Language_ID, Translation_String_ID) VALUES
    (40, 2, 60),
    (41, 2, 61),
    (43, 2, 63),
    (44, 2, 64);

INSERT INTO ImageSet_BaseAttributes (ImageSet_ID, Name_String_ID) VALUES (1, 3);

-- Icons: Image_ID = ImageBlob_ID, one picture each in image set 1. ImageData is filled
-- by the build with the icon drawn under the same name.
INSERT INTO Image_BaseAttributes (Image_ID, Name_String_ID) VALUES
    (1, 10), (2, 11), (3, 12), (4, 13), (5, 14), (6, 15), (7, 16), (8, 17),
    (9, 18), (10, 19), (11, 20), (12, 21), (13, 22), (14, 23), (15, 24);

INSERT INTO ImageBlob_BaseAttributes (ImageBlob_ID, X, Y, W, H, HotSpotX, HotSpotY, ImageData) VALUES
    (1, 0, 0, 34, 39, 17, 19, NULL),
    (2, 0, 0, 34, 39, 17, 19, NULL),
    (3, 0, 0, 34, 39, 17, 19, NULL),
    (4, 0, 0, 34, 39, 17, 19, NULL),
    (5, 0, 0, 34, 39, 17, 19, NULL),
    (6, 0, 0, 34, 39, 17, 19, NULL),
    (7, 0, 0, 34, 39, 17, 19, NULL),
    (8, 0, 0, 34, 39, 17, 19, NULL),
    (9, 0, 0, 34, 39, 17, 19, NULL),
    (10, 0, 0, 34, 39, 17, 19, NULL),
    (11, 0, 0, 34, 39, 17, 19, NULL),
    (12, 0, 0, 34, 39, 17, 19, NULL),
    (13, 0, 0, 34, 39, 17, 19, NULL),
    (14, 0, 0, 34, 39, 17, 19, NULL),
    (15, 0, 0, 34, 39, 17, 19, NULL);

INSERT INTO Image_ImageBlob_Relation (Image_ID, ImageBlob_ID, ImageSet_ID) VALUES
    (1, 1, 1), (2, 2, 1), (3, 3, 1), (4, 4, 1), (5, 5, 1), (6, 6, 1), (7, 7, 1), (8, 8, 1),
    (9, 9, 1), (10, 10, 1), (11, 11, 1), (12, 12, 1), (13, 13, 1), (14, 14, 1), (15, 15, 1);

-- Sample categories, so a new file shows how the tree, icons and translations work.
INSERT INTO Category_BaseAttributes (Category_ID, Name_String_ID, Icon_ID, sortorder, brand) VALUES
    (1, 40, 1, 0, 255),
    (2, 41, 2, 0, 255),
    (3, 42, 3, 0, 255),
    (4, 43, 4, 0, 255),
    (5, 44, 4, 0, 255),
    (6, 45, 5, 0, 255);

INSERT INTO Category_ParentCategory_Relation (Category_ID, Parent_Category_ID) VALUES
    (5, 4),
    (6, 4);

COMMIT;
