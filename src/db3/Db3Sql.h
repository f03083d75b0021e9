#pragma once

#include <string>
#include <string_view>
#include <vector>

// The statements of the custom-POI database, word for word as the unit's schema needs
// them, kept in one place so every part of the program runs the same texts. Multi-line
// queries are kept as lines: the POI list's last line is a marker the name search
// replaces.
namespace ardelon::db3sql {

// Joins lines with LF, the form the connection prepares.
std::string joinLines(const std::vector<std::string>& lines);

// ---- category query (parameters :ImageSet_ID, :Language_ID) ------------------------
const std::vector<std::string>& queryCatLines();
const std::string& queryCat();

// ---- POI list queries (parameter :Category_ID) ---------------------------------------
inline constexpr std::string_view kSearchMarker = "/*bsearchline*/";
const std::vector<std::string>& queryPoiLines();    // db3QueryPOI
const std::vector<std::string>& queryPoi1_5Lines(); // db3QueryPOI1_5
const std::vector<std::string>& queryPoiV3Lines();  // db3QueryPOIv3 (same text as db3QueryPOI)

// ---- POI detail query (parameter :ID) -------------------------------------------------
const std::vector<std::string>& queryPoiDetailLines(); // before major version 3
const std::string& queryPoiDetailV3();                 // major version 3 and later

// ---- small statements -----------------------------------------------------------------
inline constexpr const char* kLastInsertId = "select last_insert_rowid()";
inline constexpr const char* kInsertString = "insert into String_BaseAttributes(value) values(:v)";
inline constexpr const char* kUpdateString = "update String_BaseAttributes set value = :v where string_id=:id";

inline constexpr const char* kQueryLanguages =
    "select LA.[Language_ID],coalesce(SB.[Value],LA.IsoLanguageCode) lang from Language_BaseAttributes LA "
    "left join [String_BaseAttributes] SB on SB.[String_ID]=LA.Language_String_ID order by lang";
inline constexpr const char* kQueryImageSets =
    "select IB.ImageSet_ID, SB.[Value] is_name from ImageSet_BaseAttributes IB join String_BaseAttributes SB "
    "on SB.String_ID=IB.Name_String_ID order by is_name ";
inline constexpr const char* kQueryImageBlobs = "select * from ImageBlob_BaseAttributes order by ImageBlob_ID";
inline constexpr const char* kQueryAttribute =
    "select Value from DatabaseAttribute where Category=:category and Name=:name";

inline constexpr const char* kInsertCategory105 =
    "insert into Category_BaseAttributes (Name_String_ID,Icon_ID) values (:sid,:iid)";
inline constexpr const char* kInsertCategory =
    "insert into Category_BaseAttributes (Name_String_ID,Icon_ID,sortorder,brand) values "
    "(:sid,:iid,:sortorder,:brand)";
inline constexpr const char* kInsertCategoryParent =
    "insert into  Category_ParentCategory_Relation (Category_ID,Parent_Category_ID) values (:cid,:pcid)";
inline constexpr const char* kUpdateCategoryIcon = "update Category_BaseAttributes set Icon_ID=:iid  where Category_ID=:id";

inline constexpr const char* kMoveUpdate = "update Category_ParentCategory_Relation set Parent_Category_ID=:newp "
                                           "where Category_ID=:cid and Parent_Category_ID=:oldp";
inline constexpr const char* kMoveInsert =
    "insert into Category_ParentCategory_Relation (Category_ID,Parent_Category_ID) values(:cid,:newp)";
inline constexpr const char* kMoveDelete =
    "delete from Category_ParentCategory_Relation where Category_ID=:cid and Parent_Category_ID=:oldp";

inline constexpr const char* kDeleteCategoryString =
    " delete from String_BaseAttributes where String_ID in (select C.Name_String_ID from Category_BaseAttributes "
    "C where C.Category_ID=:Category_ID)";
inline constexpr const char* kDeleteCategory = "delete from Category_BaseAttributes where Category_ID=:cid";
inline constexpr const char* kDeleteCategoryParent =
    "delete from Category_ParentCategory_Relation where Category_ID=:cid";

inline constexpr const char* kCountCategoryPois =
    "select count(*) rc from PoiPartition_Category_Relation PCR join Poi_BaseAttributes PBA on "
    "PBA.PoiPartition_ID=PCR.PoiPartition_ID and PCR.Category_ID=:Category_ID";

inline constexpr const char* kUpdateAlert =
    "update PoiPartition_BaseAttributes set AlertDistance = :v where PoiPartition_ID=:id";

inline constexpr const char* kQueryIconChoices =
    "select IBA.[Image_ID], IBR.ImageSet_ID, IBR.ImageBlob_ID, SB_IMG.Value Icon_name from Image_BaseAttributes "
    "IBA join Image_ImageBlob_Relation IBR on IBR.Image_ID=IBA.Image_ID and IBR.ImageSet_ID=:ImageSet_ID join "
    "ImageBlob_BaseAttributes IB on IB.ImageBlob_ID=IBR.ImageBlob_ID left join String_BaseAttributes SB_IMG on "
    "SB_IMG.String_ID=IBA.Name_String_ID order by cast(Icon_name as varchar) collate NOCASE";
inline constexpr const char* kQueryIconList =
    "select IBA.[Image_ID], IBR.ImageSet_ID, IBR.ImageBlob_ID, SB_IMG.Value Icon_name, (select count(*) from "
    "Category_BaseAttributes cba where cba.Icon_id=IBA.Image_ID) used from Image_BaseAttributes IBA join "
    "Image_ImageBlob_Relation IBR on IBR.Image_ID=IBA.Image_ID and IBR.ImageSet_ID=:ImageSet_ID join "
    "ImageBlob_BaseAttributes IB on IB.ImageBlob_ID=IBR.ImageBlob_ID left join String_BaseAttributes SB_IMG on "
    "SB_IMG.String_ID=IBA.Name_String_ID order by cast(Icon_name as varchar) collate NOCASE";
inline constexpr const char* kCountIconName =
    "select count(*) from Image_BaseAttributes IBA join String_BaseAttributes SB_IMG on "
    "SB_IMG.String_ID=IBA.Name_String_ID where cast(SB_IMG.Value as varchar)=:icon_name or cast(SB_IMG.Value as "
    "varchar)=(:icon_name || '@39')";
inline constexpr const char* kInsertImageBlob =
    "insert into ImageBlob_BaseAttributes (X,Y,W,H,HotSpotX,HotSpotY,ImageData) values (0,0,34,39,17,19,:img)";
inline constexpr const char* kInsertImage = "insert into   Image_BaseAttributes (Name_String_ID) values (:sid)";
inline constexpr const char* kInsertImageRelation =
    "insert into Image_ImageBlob_Relation (Image_ID,ImageBlob_ID,ImageSet_ID) values (:iid,:ibid,:imgset)";

// Dropping unused icons, in this order, then the renumbering statements.
inline constexpr const char* kDropUnusedStrings =
    "delete from String_BaseAttributes where String_ID in ( select IBA.Name_String_ID from Image_BaseAttributes "
    "IBA join Image_ImageBlob_Relation IBR on IBR.Image_ID=IBA.Image_ID and IBR.ImageSet_ID=:ImageSet_ID where "
    "(select count(*) from Category_BaseAttributes cba where cba.Icon_id=IBR.Image_ID) = 0 )";
inline constexpr const char* kDropUnusedBlobs =
    "delete from ImageBlob_BaseAttributes where ImageBlob_ID in ( select IBR.ImageBlob_ID from "
    "Image_BaseAttributes IBA join Image_ImageBlob_Relation IBR on IBR.Image_ID=IBA.Image_ID and "
    "IBR.ImageSet_ID=:ImageSet_ID where (select count(*) from Category_BaseAttributes cba where "
    "cba.Icon_id=IBR.Image_ID) = 0 )";
inline constexpr const char* kDropUnusedImages =
    "delete from Image_BaseAttributes where Image_ID in ( select IBR.Image_ID from Image_ImageBlob_Relation IBR "
    "where IBR.ImageSet_ID=:ImageSet_ID  and (select count(*) from Category_BaseAttributes cba where "
    "cba.Icon_id=IBR.Image_ID) = 0 )";
inline constexpr const char* kDropUnusedRelations =
    "delete from Image_ImageBlob_Relation where ImageSet_ID=:ImageSet_ID  and (select count(*) from "
    "Category_BaseAttributes cba where cba.Icon_id=Image_ID) = 0";
inline constexpr const char* kRenumberRows = "select IBR.Image_ID from Image_ImageBlob_Relation IBR order by 1";
inline constexpr const char* kRenumberImage = "update Image_BaseAttributes set Image_ID =:idx where Image_ID = :oldidx";
inline constexpr const char* kRenumberBlob =
    "update ImageBlob_BaseAttributes set ImageBlob_ID =:idx where ImageBlob_ID = :oldidx";
inline constexpr const char* kRenumberCategory =
    "update Category_BaseAttributes set Icon_ID =:idx where Icon_ID = :oldidx";
inline constexpr const char* kRenumberRelation =
    "update Image_ImageBlob_Relation set Image_ID =:idx, ImageBlob_ID=:idx1 where Image_ID = :oldidx";
inline constexpr const char* kRenumberPartition =
    "update PoiPartition_BaseAttributes set Icon_ID =:idx where Icon_ID = :oldidx";

// ---- attribute rows -------------------------------------------------------------------
inline constexpr const char* kSetDateCreated =
    "UPDATE DatabaseAttribute SET value = strftime('%Y-%m-%d') WHERE name = 'DateCreated';";
inline constexpr const char* kSetDatabaseId =
    "UPDATE DatabaseAttribute  SET value = strftime('EDB_%Y%m%d%H%M%S') WHERE  name = 'id';";
inline constexpr const char* kSetDatabaseName =
    "UPDATE DatabaseAttribute SET value = :name WHERE name = 'DatabaseName';";
inline constexpr const char* kSetTitle = "UPDATE DatabaseAttribute  SET value = 'CustomPOI' WHERE name = 'title';";
inline constexpr const char* kSetHistory =
    "UPDATE DatabaseAttribute SET value = 'db created by Ardelon.v5' WHERE name = 'history';";
inline constexpr const char* kCountCategories =
    "update DatabaseAttribute set value = (select count(*) from Category_BaseAttributes) where "
    "name='CountCategories';";
inline constexpr const char* kCountPoi =
    "update DatabaseAttribute set value = (select count(*) from Poi_BaseAttributes) where name='CountPoi';";
// What "db info" shows: the stored name and the rows there are now (the stored counts may
// be older).
inline constexpr const char* kDatabaseAttribute = "select Value from DatabaseAttribute where Name=:name";
inline constexpr const char* kCategoryRows = "select count(*) from Category_BaseAttributes";
inline constexpr const char* kPoiRows = "select count(*) from Poi_BaseAttributes";

// The connection's settings, run at every open.
inline constexpr const char* kConnectionPragmas =
    "pragma foreign_keys=off;pragma case_sensitive_like=off;pragma count_changes=off;"
    "pragma full_column_names=off;pragma short_column_names=on;pragma recursive_triggers=off;"
    "pragma automatic_index=off;pragma reverse_unordered_selects=off;pragma secure_delete=off;"
    // A 16 MB page cache: a name search over 100,000 POIs reads the table in index order.
    "pragma cache_size=-16384;";

} // namespace ardelon::db3sql

namespace ardelon {

// ---- the POI schema version switch ---------------------------------------------------

enum class PoiQueryKind {
    Poi,    // db3QueryPOI: major version below 3, text not "1.05"
    Poi1_5, // db3QueryPOI1_5: text exactly "1.05"
    PoiV3,  // db3QueryPOIv3: major version 3 or more
};

// Exactly "1.05": categories without sortorder/brand, POIs without Name.
bool isPoiVersion105(std::string_view version);
// The text before the first "." as a decimal integer; 1 when that is not a number.
int poiMajorVersion(std::string_view version);
PoiQueryKind poiQueryKind(std::string_view version);
const std::vector<std::string>& poiListQueryLines(PoiQueryKind kind);
// The detail query's text for a version: the name from PBA.Name from major 3 on.
std::string poiDetailQuery(std::string_view version);

} // namespace ardelon
