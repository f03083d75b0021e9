/*
 * Holds the custom-POI database's long SQL texts and picks the POI list and detail queries for a
 * schema version string. Each query is built once, at its function's first call, into a
 * function-local static, and a reference to it is returned. poiMajorVersion reads the version's
 * major number; poiQueryKind and poiDetailQuery choose a query from it. The list queries are
 * handed out as lines, not joined text, because their last line is the search marker a name search
 * replaces.
 */
#include "db3/Db3Sql.h"

#include <charconv>

namespace ardelon::db3sql {

// Puts LF only between lines, so there is no trailing LF. An empty vector gives an empty string,
// and an empty element gives a blank line: {"a","","b"} becomes "a\n\nb".
std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += '\n';
        out += lines[i];
    }
    return out;
}

// Inner joins drop a category whose icon has no blob in :ImageSet_ID. Names come from the
// :Language_ID translation, falling back through coalesce to the untranslated string. Left joins
// keep categories that have no parent or partition. A category with several parents or partitions
// yields one row per pair.
const std::vector<std::string>& queryCatLines() {
    static const std::vector<std::string> lines = {
        "select",
        "CB.Category_ID,   SB.[Value]  catname,CB.Icon_ID, SB.String_ID Translation_String_ID,",
        "CPR.Parent_Category_ID, SB1.Value catname_parent, IB.ImageData,",
        "IBR.ImageSet_ID,IBR.ImageBlob_ID,",
        "IB.H,IB.W,IB.X,IB.Y,IB.HotSpotX,IB.HotSpotY,SB_IMG.Value Icon_name,",
        "case when PPB.AlertDistance>0 then 1 else 0 end Alert,",
        "case when PCR.PoiPartition_ID is null then 0 else 1 end hasPartition, PCR.PoiPartition_ID",
        "from Category_BaseAttributes CB",
        " join Image_ImageBlob_Relation IBR on IBR.Image_ID=CB.Icon_ID and IBR.ImageSet_ID=:ImageSet_ID",
        " join ImageBlob_BaseAttributes IB on IB.ImageBlob_ID=IBR.ImageBlob_ID",
        " join Image_BaseAttributes IBA on IBA.Image_ID=IBR.Image_ID",
        " left join String_BaseAttributes SB_IMG on SB_IMG.String_ID=IBA.Name_String_ID",
        "",
        " left join String_TranslationString_Relation STR on STR.String_ID=CB.Name_String_ID and "
        "STR.Language_ID=:Language_ID",
        " left join String_BaseAttributes SB on SB.String_ID=coalesce(STR.Translation_String_ID,CB.Name_String_ID)",
        "",
        " left join Category_ParentCategory_Relation CPR on CPR.Category_ID=CB.Category_ID",
        " left join Category_BaseAttributes CB1 on CB1.[Category_ID]=CPR.Parent_Category_ID",
        " left join String_TranslationString_Relation STR1 on STR1.String_ID=CB1.Name_String_ID and "
        "STR1.Language_ID=:Language_ID",
        " left join String_BaseAttributes SB1 on "
        "SB1.String_ID=coalesce(STR1.Translation_String_ID,CB1.Name_String_ID)",
        " left join PoiPartition_Category_Relation PCR on PCR.Category_ID=CB.Category_ID",
        " left join PoiPartition_BaseAttributes PPB on PCR.PoiPartition_ID=PPB.PoiPartition_ID",
        "",
        " order by cast(catname_parent as varchar) collate NOCASE , cast(catname as varchar) collate NOCASE",
    };
    return lines;
}

const std::string& queryCat() {
    // The static is built from the lines once, at the first call, and that first initialisation is
    // thread-safe under C++11.
    static const std::string text = joinLines(queryCatLines());
    return text;
}

const std::vector<std::string>& queryPoiLines() {
    // The select also returns Coordinate cast to int64 as Coordinate64. The marker line stays last
    // so a name search can replace it.
    static const std::vector<std::string> lines = {
        "select PBA.*,cast (pba.[Coordinate] as int64) Coordinate64 from ",
        "PoiPartition_Category_Relation PCR ",
        " join Poi_BaseAttributes PBA on PBA.PoiPartition_ID=PCR.PoiPartition_ID ",
        " and PCR.Category_ID=:Category_ID",
        "",
        std::string(kSearchMarker),
    };
    return lines;
}

const std::vector<std::string>& queryPoi1_5Lines() {
    // The name is left-joined, so a POI with no matching string row still appears, with a null
    // name.
    static const std::vector<std::string> lines = {
        "select PBA.*,cast (pba.[Coordinate] as int64) Coordinate64,S_N.Value name from",
        "PoiPartition_Category_Relation PCR",
        " join Poi_BaseAttributes PBA on PBA.PoiPartition_ID=PCR.PoiPartition_ID",
        " and PCR.Category_ID=:Category_ID",
        " left join String_BaseAttributes S_N on S_N.String_ID=PBA.Name_String_ID",
        "",
        std::string(kSearchMarker),
    };
    return lines;
}

// Returns the very same vector object as queryPoiLines, not a copy of its lines.
const std::vector<std::string>& queryPoiV3Lines() { return queryPoiLines(); }

const std::vector<std::string>& queryPoiDetailLines() {
    // The inner join to Poi_AddressAttributes returns no row for a POI without an address row.
    // Every string column is left-joined and is null when its ID has no match.
    static const std::vector<std::string> lines = {
        "select PAA.Poi_ID,S_HN.Value HouseNumber, S_S.Value Street, S_V.Value Village, S_N.Value Name,",
        "S_C.Value City, S_R.Value Region, S_Co.Value Country, S_IC.Value IsoCountry, S_P.Value PhoneNumber",
        "from Poi_BaseAttributes PBA  join Poi_AddressAttributes PAA on PBA.Poi_ID=PAA.Poi_ID and  PAA.Poi_ID = :ID",
        " left join String_BaseAttributes S_HN on S_HN.String_ID=PAA.HouseNumber_String_ID",
        " left join String_BaseAttributes S_S on S_S.String_ID=PAA.Street_String_ID",
        " left join String_BaseAttributes S_V on S_V.String_ID=PAA.Village_String_ID",
        " left join String_BaseAttributes S_C on S_C.String_ID=PAA.City_String_ID",
        " left join String_BaseAttributes S_R on S_R.String_ID=PAA.Region_String_ID",
        " left join String_BaseAttributes S_Co on S_Co.String_ID=PAA.Country_String_ID",
        " left join String_BaseAttributes S_IC on S_IC.String_ID=PAA.IsoCountry_String_ID",
        " left join String_BaseAttributes S_P on S_P.String_ID=PAA.PhoneNumber_String_ID",
        " left join String_BaseAttributes S_N on S_N.String_ID=PBA.Name_String_ID",
    };
    return lines;
}

// One literal with spaces at the seams, reading the name straight from PBA.Name rather than
// through a string ID.
const std::string& queryPoiDetailV3() {
    static const std::string text =
        "select PAA.Poi_ID,S_HN.Value HouseNumber, S_S.Value Street, S_V.Value Village, PBA.Name Name,S_C.Value "
        "City, S_R.Value Region, S_Co.Value Country, S_IC.Value IsoCountry, S_P.Value PhoneNumber from "
        "Poi_BaseAttributes PBA join Poi_AddressAttributes PAA on PBA.Poi_ID=PAA.Poi_ID and  PAA.Poi_ID = :ID left "
        "join String_BaseAttributes S_HN on S_HN.String_ID=PAA.HouseNumber_String_ID left join "
        "String_BaseAttributes S_S on S_S.String_ID=PAA.Street_String_ID left join String_BaseAttributes S_V on "
        "S_V.String_ID=PAA.Village_String_ID left join String_BaseAttributes S_C on "
        "S_C.String_ID=PAA.City_String_ID left join String_BaseAttributes S_R on S_R.String_ID=PAA.Region_String_ID "
        "left join String_BaseAttributes S_Co on S_Co.String_ID=PAA.Country_String_ID left join "
        "String_BaseAttributes S_IC on S_IC.String_ID=PAA.IsoCountry_String_ID left join String_BaseAttributes "
        "S_P on S_P.String_ID=PAA.PhoneNumber_String_ID";
    return text;
}

} // namespace ardelon::db3sql

namespace ardelon {

bool isPoiVersion105(std::string_view version) { return version == "1.05"; }

int poiMajorVersion(std::string_view version) {
    // With no "." present, find gives npos and head is the whole text. Examples: "3.1" gives 3,
    // "12" gives 12, "1.05" gives 1 and "-2.0" gives -2.
    std::string_view head = version.substr(0, version.find('.'));
    // A leading "+" is not part of the integer syntax from_chars reads; a lone sign or
    // anything after the digits makes the text unreadable.
    if (!head.empty() && head[0] == '+')
        head.remove_prefix(1);
    int value = 0;
    auto [end, ec] = std::from_chars(head.data(), head.data() + head.size(), value);
    // Empty text, trailing characters such as "3a", a leading letter as in "v3", and overflow
    // (result_out_of_range) all fall back to 1.
    if (head.empty() || ec != std::errc() || end != head.data() + head.size())
        return 1;
    return value;
}

PoiQueryKind poiQueryKind(std::string_view version) {
    // The major-version check comes first, so any version whose major number is 3 or more is V3
    // whatever its digits after the point.
    if (poiMajorVersion(version) >= 3)
        return PoiQueryKind::PoiV3;
    // The match is on the exact text: "1.050" or "1.5" gives Poi, not Poi1_5.
    return isPoiVersion105(version) ? PoiQueryKind::Poi1_5 : PoiQueryKind::Poi;
}

const std::vector<std::string>& poiListQueryLines(PoiQueryKind kind) {
    // Poi, and any value outside the three enumerators, falls through to the plain list query
    // below.
    switch (kind) {
    case PoiQueryKind::Poi1_5: return db3sql::queryPoi1_5Lines();
    case PoiQueryKind::PoiV3: return db3sql::queryPoiV3Lines();
    case PoiQueryKind::Poi: break;
    }
    return db3sql::queryPoiLines();
}

std::string poiDetailQuery(std::string_view version) {
    // "3.0" returns the single V3 text. "1.05" and "2.0" both get the same joined lines.
    if (poiMajorVersion(version) >= 3)
        return db3sql::queryPoiDetailV3();
    return db3sql::joinLines(db3sql::queryPoiDetailLines());
}

} // namespace ardelon
