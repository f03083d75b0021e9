#pragma once

// The statements that write, delete and read POIs, word for word as the unit's schema
// needs them. Where a value changes per POI it is a bound parameter, so one prepared
// statement serves a whole import.
namespace ardelon::db3sql {

// ---- insertion ------------------------------------------------------------------------

// The \r is part of the statement as the unit's tools have always written it.
inline constexpr const char* kInsertPoiAddress =
    "insert into Poi_AddressAttributes (Poi_ID,HouseNumber_String_ID,Street_String_ID,Village_String_ID,"
    "City_String_ID,Region_String_ID,Country_String_ID,IsoCountry_String_ID,PhoneNumber_String_ID) \rvalues "
    "(:poiid,:HouseNumber_String_ID,:Street_String_ID,:Village_String_ID,:City_String_ID,:Region_String_ID,"
    ":Country_String_ID,:IsoCountry_String_ID,:PhoneNumber_String_ID)";

// POI schema version "1.05" has no Name column in the POI row.
inline constexpr const char* kInsertPoiBase105 =
    "insert into Poi_BaseAttributes (PoiPartition_ID,Name_String_ID,Coordinate) values (:pid,:sid,:coord)";
// Every other version keeps a copy of the name string's bytes in the row itself.
inline constexpr const char* kInsertPoiBase =
    "insert into Poi_BaseAttributes (PoiPartition_ID,Name_String_ID,Coordinate,Name) values "
    "(:pid,:sid,:coord,:name)";

// Candidates of the duplicate square: the Coordinate range between its corners' codes.
inline constexpr const char* kDuplicateRange =
    "select Poi_ID, cast(Coordinate as Int64) coord from Poi_BaseAttributes where PoiPartition_ID=:pid and "
    "Coordinate>=:low and Coordinate<=:high";

// Every POI of a partition with its position code, for the duplicate search of an import.
inline constexpr const char* kPartitionPoiCodes =
    "select Poi_ID, cast(Coordinate as Int64) coord from Poi_BaseAttributes where PoiPartition_ID=:pid";

// What a duplicate holds, to tell whether a new record would store the very same: its
// name string, coordinate, address row and address strings, and (after the FROM part,
// where the schema has it) the name copy of the POI row. Columns: 0 name string id, 1 its
// value, 2 coordinate, 3 the address row's Poi_ID, then for city, phone, country, street,
// village, region, ISO country and house number (the order an import writes them) the
// string id and its value; 20 the name copy.
#define ARDELON_DUPLICATE_STRING(column, alias)                                                              \
    " left join String_BaseAttributes " alias " on " alias ".String_ID=A." column
inline constexpr const char* kDuplicateRowSelect =
    "select B.Name_String_ID, SN.Value, B.Coordinate, A.Poi_ID, A.City_String_ID, S1.Value, "
    "A.PhoneNumber_String_ID, S2.Value, A.Country_String_ID, S3.Value, A.Street_String_ID, S4.Value, "
    "A.Village_String_ID, S5.Value, A.Region_String_ID, S6.Value, A.IsoCountry_String_ID, S7.Value, "
    "A.HouseNumber_String_ID, S8.Value";
inline constexpr const char* kDuplicateRowFrom =
    " from Poi_BaseAttributes B left join Poi_AddressAttributes A on A.Poi_ID=B.Poi_ID"
    " left join String_BaseAttributes SN on SN.String_ID=B.Name_String_ID" ARDELON_DUPLICATE_STRING(
        "City_String_ID", "S1") ARDELON_DUPLICATE_STRING("PhoneNumber_String_ID", "S2")
        ARDELON_DUPLICATE_STRING("Country_String_ID", "S3") ARDELON_DUPLICATE_STRING("Street_String_ID", "S4")
            ARDELON_DUPLICATE_STRING("Village_String_ID", "S5") ARDELON_DUPLICATE_STRING("Region_String_ID", "S6")
                ARDELON_DUPLICATE_STRING("IsoCountry_String_ID", "S7")
                    ARDELON_DUPLICATE_STRING("HouseNumber_String_ID", "S8") " where B.Poi_ID=:id";
#undef ARDELON_DUPLICATE_STRING

// ---- deletion -------------------------------------------------------------------------

inline constexpr const char* kDeletePoiStrings =
    " delete from String_BaseAttributes \r where String_ID = (select B.Name_String_ID from "
    "Poi_BaseAttributes B where B.Poi_ID=:Poi_ID) "
    "\r or String_ID = (select A.City_String_ID from Poi_AddressAttributes A where A.Poi_ID=:Poi_ID) "
    "\r or String_ID = (select A.Country_String_ID from Poi_AddressAttributes A where A.Poi_ID=:Poi_ID) "
    "\r or String_ID = (select A.Region_String_ID from Poi_AddressAttributes A where A.Poi_ID=:Poi_ID) "
    "\r or String_ID = (select A.IsoCountry_String_ID from Poi_AddressAttributes A where A.Poi_ID=:Poi_ID) "
    "\r or String_ID = (select A.PhoneNumber_String_ID from Poi_AddressAttributes A where A.Poi_ID=:Poi_ID) "
    "\r or String_ID = (select A.Village_String_ID from Poi_AddressAttributes A where A.Poi_ID=:Poi_ID) "
    "\r or String_ID = (select A.HouseNumber_String_ID from Poi_AddressAttributes A where A.Poi_ID=:Poi_ID) "
    "\r or String_ID = (select A.Street_String_ID from Poi_AddressAttributes A where A.Poi_ID=:Poi_ID)";
inline constexpr const char* kDeletePoiAddress = "delete from Poi_AddressAttributes where Poi_ID=:Poi_ID";
inline constexpr const char* kDeletePoiBase = "delete from Poi_BaseAttributes where Poi_ID=:Poi_ID";

#define ARDELON_CATEGORY_ADDRESS_STRINGS(column)                                                             \
    "\ror String_ID in (select A." column " from Poi_AddressAttributes A join Poi_BaseAttributes B on "      \
    "A.Poi_ID=B.Poi_ID join PoiPartition_Category_Relation C on C.PoiPartition_ID=B.PoiPartition_ID and "    \
    "C.Category_ID=:Category_ID) "

inline constexpr const char* kDeleteCategoryPoiStrings =
    " delete from String_BaseAttributes where String_ID in (select B.Name_String_ID from Poi_BaseAttributes "
    "B "
    "join PoiPartition_Category_Relation C on C.PoiPartition_ID=B.PoiPartition_ID and "
    "C.Category_ID=:Category_ID) " ARDELON_CATEGORY_ADDRESS_STRINGS("City_String_ID")
        ARDELON_CATEGORY_ADDRESS_STRINGS("Country_String_ID")
            ARDELON_CATEGORY_ADDRESS_STRINGS("Region_String_ID")
                ARDELON_CATEGORY_ADDRESS_STRINGS("IsoCountry_String_ID")
                    ARDELON_CATEGORY_ADDRESS_STRINGS("PhoneNumber_String_ID")
                        ARDELON_CATEGORY_ADDRESS_STRINGS("Village_String_ID")
                            ARDELON_CATEGORY_ADDRESS_STRINGS("HouseNumber_String_ID")
                                ARDELON_CATEGORY_ADDRESS_STRINGS("Street_String_ID") "\r";

#undef ARDELON_CATEGORY_ADDRESS_STRINGS

inline constexpr const char* kDeleteCategoryPoiAddresses =
    "delete from Poi_AddressAttributes where Poi_ID in (select B.Poi_ID from Poi_BaseAttributes B join "
    "PoiPartition_Category_Relation C on C.PoiPartition_ID=B.PoiPartition_ID and C.Category_ID=:Category_ID)";
inline constexpr const char* kDeleteCategoryPois =
    "delete from Poi_BaseAttributes where PoiPartition_ID in ( select PoiPartition_ID from "
    "PoiPartition_Category_Relation where Category_ID=:Category_ID)";
inline constexpr const char* kDeleteCategoryPartitions =
    "delete from PoiPartition_BaseAttributes where PoiPartition_ID in ( select PoiPartition_ID from "
    "PoiPartition_Category_Relation where Category_ID=:Category_ID)";
inline constexpr const char* kDeleteCategoryPartitionLinks =
    "delete from PoiPartition_Category_Relation where Category_ID=:Category_ID";

// ---- partitions -----------------------------------------------------------------------

inline constexpr const char* kQueryCategoryPartition =
    "select PB.MapZoomLevel,PB.MapPriority,PB.AlertDistance,PB.PoiPartition_ID from "
    "PoiPartition_BaseAttributes "
    "PB join PoiPartition_Category_Relation PCR on PCR.PoiPartition_ID=PB.PoiPartition_ID and "
    "PCR.Category_ID=:cid";
inline constexpr const char* kInsertPartition =
    "insert into PoiPartition_BaseAttributes (Icon_ID,MapZoomLevel,MapPriority,AlertDistance) values (:iid, "
    ":mapz, "
    ":mapp, :ad)";
inline constexpr const char* kInsertPartitionLink =
    "insert into PoiPartition_Category_Relation (PoiPartition_ID,Category_ID) values (:pid,:cid)";
inline constexpr const char* kQueryPartitionOfCategory =
    "select PoiPartition_ID from PoiPartition_Category_Relation where Category_ID=:Category_ID";
inline constexpr const char* kQueryCategoryIcon =
    "select Icon_ID from Category_BaseAttributes where Category_ID=:id";

// ---- batch rebuild --------------------------------------------------------------------

inline constexpr const char* kQueryBatchCategory =
    "select IBR.ImageBlob_ID, SB.[Value] catname from Category_BaseAttributes CB join "
    "Image_ImageBlob_Relation IBR "
    "on IBR.Image_ID=CB.Icon_ID and IBR.ImageSet_ID=:ImageSet_ID left join String_TranslationString_Relation "
    "STR on "
    "STR.String_ID=CB.Name_String_ID and STR.Language_ID=:Language_ID left join String_BaseAttributes SB on "
    "SB.String_ID=coalesce(STR.Translation_String_ID,CB.Name_String_ID) where CB.Category_ID=:cat_id";

// A category's name in a language, for categories the tree does not show.
inline constexpr const char* kQueryCategoryName =
    "select SB.[Value] catname from Category_BaseAttributes CB left join String_TranslationString_Relation "
    "STR on "
    "STR.String_ID=CB.Name_String_ID and STR.Language_ID=:Language_ID left join String_BaseAttributes SB on "
    "SB.String_ID=coalesce(STR.Translation_String_ID,CB.Name_String_ID) where CB.Category_ID=:cat_id";

// ---- extraction -----------------------------------------------------------------------

inline constexpr const char* kQueryPoiList =
    "select PBA.Poi_ID,S_HN.Value HouseNumber, S_S.Value Street, S_V.Value Village, S_N.Value Name,\n"
    "S_C.Value City, S_R.Value Region, S_Co.Value Country, S_IC.Value IsoCountry, S_P.Value PhoneNumber,\n"
    "cast (pba.[Coordinate] as int64) Coordinate64\n"
    "from PoiPartition_Category_Relation PCR\n"
    " join Poi_BaseAttributes PBA on PBA.PoiPartition_ID=PCR.PoiPartition_ID and "
    "PCR.Category_ID=:Category_ID\n"
    " left join Poi_AddressAttributes PAA on PBA.Poi_ID=PAA.Poi_ID\n"
    " left join String_BaseAttributes S_HN on S_HN.String_ID=PAA.HouseNumber_String_ID\n"
    " left join String_BaseAttributes S_S on S_S.String_ID=PAA.Street_String_ID\n"
    " left join String_BaseAttributes S_V on S_V.String_ID=PAA.Village_String_ID\n"
    " left join String_BaseAttributes S_C on S_C.String_ID=PAA.City_String_ID\n"
    " left join String_BaseAttributes S_R on S_R.String_ID=PAA.Region_String_ID\n"
    " left join String_BaseAttributes S_Co on S_Co.String_ID=PAA.Country_String_ID\n"
    " left join String_BaseAttributes S_IC on S_IC.String_ID=PAA.IsoCountry_String_ID\n"
    " left join String_BaseAttributes S_P on S_P.String_ID=PAA.PhoneNumber_String_ID\n"
    " left join String_BaseAttributes S_N on S_N.String_ID=PBA.Name_String_ID";

inline constexpr const char* kQueryPoiCoordinate =
    "select cast(Coordinate as int64) from Poi_BaseAttributes where Poi_ID=:ID";

} // namespace ardelon::db3sql
