#pragma once

#include <QString>

#include <cstdint>

// The construction-diary product's data types in the registry and the lookups between type
// IDs, the binary type numbers of synchronisation files and the host's rubric numbers.
namespace synchronisation {

class TDataInfo;
struct TDataInfoValues;

// Type IDs of the diary's record classes.
enum : std::int32_t {
    vkBook = 10001,
    vkBookText = 10003,
    vkBookFile = 10009,
    vkKontakt = 10098,
    vkRepo = 10100,
    vkRepoTime = 10101,
    vkRepoHerr = 10102,
    vkRepoLeit = 10103,
    vkRepoSige = 10104,
    vkRepoFile = 10107,
    vkBild = 10108,
    vkWitterung = 10111,
    vkBegehung = 10112,
    vkAnwesend = 10113,
    vkLeistung = 10114,
    vkBautenstand = 10115,
    vkAbnahme = 10116,
    vkAbweichung = 10117,
    vkMangel = 10118,
    vkWeisung = 10119,
    vkPlan = 10120,
    vkBaustoff = 10121,
    vkGrossgeraet = 10122,
    vkSonstige = 10123,
    vkRepoBtlg = 10125,
    vkTalk2014 = 10201,
    vkTalkItem = 10202,
    vkTalkBild = 10203,
    vkTalk2017 = 10210,
    vkTalkItem2017 = 10211,
    vkTalkBild2017 = 10212,
    vkTalkHerr = 10213,
    vkTalkLeit = 10214,
    vkTalkFirm = 10215,
    vkTalkMore = 10216,
    vkTalkMail = 10217,
    vkMVPlan = 10310,
    vkMVMangel = 10311,
    vkMVMarker = 10312,
    vkMVBild = 10313,
    vkBookVHB411 = 10400,
    vkVHB411Repo = 10401,
    vkVHB411Data = 10402,
};

// Group values of the tree logic (no entry registers them as a type).
enum : std::int32_t {
    vkGroupBooks = 10000,
    vkGroupRepoRubrics = 10110,
    vkGroupRubricRows = 10199,
    vkGroupTalkParts = 10220,
    vkGroupTalkChildren = 10299,
};

// Fills the diary's registry entries once per process: the class types in the record
// classes' order, then the group types; later calls do nothing. Runs when the library is
// loaded.
void RegisterVarnokDataInfos();

// The class-level registration of a diary record class: fills Values (a zeroed record) with
// the entry of its type ID. Raises for an ID that is not a record class's type.
void DefineVarnokDataInfo(std::int32_t TypeID, TDataInfoValues &Values);

// The display name of a group type in the current language; "?" for any other type.
QString GetVarnokTypeName(std::int32_t TypeID);
// The type number of the bintypID column of a synchronisation file; 0 for types not listed.
std::int16_t TypeIDToBinTypID(std::int32_t TypeID);
// Raises the error of VKTypeIDToRubrikID for a type without a rubric number.
[[noreturn]] void NoRubrikIDOf(std::int32_t TypeID);
// The host's rubric number of a report part or rubric group; raises for other types. Inline:
// a book's load asks it for every group of every report.
inline std::uint8_t VKTypeIDToRubrikID(std::int32_t TypeID)
{
    if (TypeID >= 10151 && TypeID <= 10163)
        return std::uint8_t(TypeID - 10150);
    if (TypeID >= 10111 && TypeID <= 10123)
        return std::uint8_t(TypeID - 10110);
    if ((TypeID >= 10101 && TypeID <= 10104) || TypeID == 10150)
        return 0;
    if (TypeID == 10108 || TypeID == 10164)
        return 14;
    if (TypeID == 10125 || TypeID == 10165)
        return 18;
    NoRubrikIDOf(TypeID);
}
// The registry entry of the record class that holds a host rubric; raises for other numbers.
TDataInfo *GetRubrikDataInfos(std::int32_t RubrikID);

} // namespace synchronisation
