/*
 * Describes the diary's data types in two constant tables and feeds them to the TDataInfo
 * registry. A row of RecordTypes becomes registry values through fillRecord, a row of GroupTypes
 * through groupValues. RegisterVarnokDataInfos adds them once in a fixed order: group 1000, the
 * record classes, type 10400, then the remaining groups. It runs when the library is loaded, and
 * again without effect from GetRubrikDataInfos, which needs a filled registry. The other functions
 * translate a type ID into a display name or a small number, and a rubric ID into its registry
 * entry.
 */
#include "sync/diary/SyncVarnokType.h"

#include "platform/rtl/Exception.h"
#include "sync/core/DataInfo.h"
#include "sync/texts/SyncLanguage.h"

#include <mutex>

namespace synchronisation {

namespace {

bool english()
{
    // The language is read on each call, so a text obtained later follows a language change, while
    // one already stored does not.
    return GetLanguage() == SyncLanguageEnglish;
}

// A German text and its English counterpart (the German one when there is none).
struct Text
{
    const char *De;
    const char *En;
    // In English, ImageText gives "Image", while MinutesText, whose En is null, gives its German
    // text in both languages.
    QString get() const { return QString::fromUtf8(english() && En ? En : De); }
};

constexpr TDataSortMode BySort = sortDataBySort;
constexpr TDataSortMode ByText = sortDataByText;
constexpr TDataSortMode Const = sortDataConstant;

// What a record type changes against TDataInfoValues::Create.
enum Flag : std::uint32_t {
    // The bits act in two ways in fillRecord. NoDirectionOnButton, NotSelectable, NotStatusable,
    // NoGuID, StatusableFrom2016 and SortType change a value only when set and otherwise leave
    // what Create chose. The remaining bits are assigned either way, so a missing bit there means
    // false.
    NoDirectionOnButton = 1u << 0,
    SyncParent = 1u << 1,
    SelectionRoot = 1u << 2,
    DataStatCheck = 1u << 3,
    ReadOnlyCheck = 1u << 4,
    IdenticalIfNone = 1u << 5,
    NotSelectable = 1u << 6,
    NotStatusable = 1u << 7,
    NoGuID = 1u << 8,
    EqualiseOnNew = 1u << 9,
    SingleValue = 1u << 10,
    Comparable = 1u << 11,
    StatusableFrom2016 = 1u << 12,
    FileType = 1u << 13,
    BildType = 1u << 14,
    PersonData = 1u << 15,
    SortType = 1u << 16,
};

// A version-dependent column name: Year 0 for every year.
struct Column
{
    const char *Name;
    std::int32_t Year;
};
// Stands for a column the record type does not name. The rows on Tagebuch, for example, have
// neither a parent nor a sort column.
constexpr Column None { "", 0 };
constexpr Column Always(const char *Name)
{
    return { Name, 0 };
}
// The year travels with the name into TVersionDependentString. Firmen uses this for both its
// parent and GUID column, the three report persons only for the GUID column.
constexpr Column From2015(const char *Name)
{
    return { Name, 2015 };
}

// One row per record type, found by TypeID, which must be unique because the search stops at the
// first match. Table names are not unique: Baubericht serves 10100, 10101 and 10401, and the
// device table bilder serves four picture types.
struct RecordType
{
    std::int32_t TypeID;
    const char *HostTable;
    Column Parent;
    Column GuID;
    Column Sort;
    // False in the rows on Tagebuch, Baubericht and BesprechungsProtokoll, true in all the others.
    // It is handed on to the host side's TDatabaseInfo only.
    bool InBook;
    const char *DeviceTable;
    // Group stands before HashAt here, but GroupType lists HashAt first and Create also takes
    // HashAt first. Keep this in mind when adding a row, since both are plain integers and a swap
    // compiles.
    std::int32_t Group;
    std::int32_t HashAt;
    std::int32_t Icon;
    Text Name;
    TDataSortMode SortMode;
    // Goes unchanged to the setter that SortMode selects, so its meaning depends on that mode.
    const char *SortText;
    std::uint32_t Flags;
    // Set in exactly the rows that carry FileType, and null elsewhere, where fillRecord then
    // leaves the value alone.
    const char *PathOnDevice;
};

// Shared by the two book types, 10001 and 10400, which therefore behave alike in everything the
// flags control.
constexpr std::uint32_t BookFlags = NoDirectionOnButton | SyncParent | SelectionRoot | DataStatCheck
    | ReadOnlyCheck | IdenticalIfNone | NotSelectable | NotStatusable;
// Used by 10102 to 10104. They need no GUID of their own because RecordGuIDs gives each of them a
// fixed one.
constexpr std::uint32_t ReportPerson = NoGuID | EqualiseOnNew | Comparable;
// A picture is also a file type, so its rows must name a path on the device as well.
constexpr std::uint32_t Picture = FileType | BildType | Comparable;
constexpr std::uint32_t Rubric = SyncParent | Comparable;
// The same as Rubric with PersonData added; 10112, 10114, 10117, 10118, 10119 and 10121 use it.
constexpr std::uint32_t PersonRubric = PersonData | SyncParent | Comparable;

const Text MinutesText { "Besprechungsprotokoll", nullptr };
const Text ImageText { "Bild", "Image" };
const Text MeetingDetail { "Besprechungsdetail", "Meeting detail" };

// The order of the rows has no effect, since ClassOrder decides the order of registration. A new
// type needs a row here and an entry there. An ID in ClassOrder without a row makes
// DefineVarnokDataInfo throw, and at library load nothing here catches that.
const RecordType RecordTypes[] = {
    { 10001, "Tagebuch", None, Always("SyncID"), None, false, "diarys", 10000, 1, 7,
        { "Varnok", "Varnok" }, ByText, "1-", BookFlags, nullptr },
    { 10003, "Tagebuch", None, Always("SyncID"), None, false, "bauvorhaben", 0, 10001, 10,
        { "Bauvorhaben", "Construction project" }, Const, "1",
        NoGuID | EqualiseOnNew | SingleValue | Comparable | StatusableFrom2016, nullptr },
    { 10009, "ExterneDokumente", None, Always("UniqueID"), None, true, "extfiles", 0, 1, 39,
        { "Externes Dokument", nullptr }, ByText, "", FileType, "/Files/" },
    { 10098, "Firmen", From2015("TagebuchID"), From2015("UniqueID"), None, true, "kontakte", 0, 1,
        14, { "Kontakt", "Contakt" }, BySort, "", Comparable, nullptr },
    { 10100, "Baubericht", Always("TagebuchID"), Always("UniqueID"), Always("Reihenfolge"), false,
        "berichte", 0, 1, 8, { "Baubericht", "Building report" }, BySort, "",
        SortType | SyncParent | DataStatCheck | ReadOnlyCheck | IdenticalIfNone | NotSelectable
            | NotStatusable,
        nullptr },
    { 10101, "Baubericht", Always("TagebuchID"), Always("UniqueID"), None, false, "berichte", 0,
        10100, 13, { "Erfasser & Zeitraum", "Creator & Acquisition Period" }, Const, "0",
        NoGuID | EqualiseOnNew | Comparable | StatusableFrom2016, nullptr },
    { 10102, "Bauherr", Always("BerichtID"), From2015("UniqueID"), None, true, "kontakte", 0, 10100,
        14, { "Bauherr", "Client" }, Const, "1", ReportPerson, nullptr },
    { 10103, "Bauleiter", Always("BerichtID"), From2015("UniqueID"), None, true, "kontakte", 0,
        10100, 15, { "Bauleiter", "Construction manager" }, Const, "2", ReportPerson, nullptr },
    { 10104, "Sige", Always("BerichtID"), From2015("UniqueID"), None, true, "kontakte", 0, 10100,
        16, { "Koordinator", "Coordinator" }, Const, "3", ReportPerson, nullptr },
    { 10107, "ExterneDokumente", None, Always("UniqueID"), None, true, "extfiles", 0, 1, 39,
        { "Externes Dokument", nullptr }, ByText, "", FileType, "/Files/" },
    { 10108, "RubrikBilder", None, Always("Guid"), Always("Reihenfolge"), true, "bilder", 0, 1, 11,
        ImageText, BySort, "2-", Picture, "/Images/" },
    { 10111, "Witterung", Always("BerichtID"), Always("UniqueID"), Always("Reihenfolge"), true,
        "witterung", 10199, 1, 9, { "Witterung", "Weather" }, BySort, "1-", Rubric, nullptr },
    { 10112, "Beteiligte", Always("BerichtID"), Always("UniqueID"), Always("Reihenfolge"), true,
        "begehung", 10199, 1, 9, { "Begehungsbeteiligte", "Inspection Attendees" }, BySort, "1-",
        PersonRubric, nullptr },
    { 10113, "Baustellenbesetzung", Always("BerichtID"), Always("UniqueID"), Always("Reihenfolge"),
        true, "anwesende", 10199, 1, 9, { "Anwesende", "Attendees" }, BySort, "1-", Rubric,
        nullptr },
    { 10114, "Tagesleistung", Always("BerichtID"), Always("UniqueID"), Always("Reihenfolge"), true,
        "tagesleistung", 10199, 1, 9, { "Tagesleistung", "Daily output" }, BySort, "1-",
        PersonRubric, nullptr },
    { 10115, "Bautenstand", Always("BerichtID"), Always("UniqueID"), None, true, "bautenstand",
        10199, 10100, 9, { "Bautenstand", "Construction progress" }, Const, "1",
        SingleValue | SyncParent | Comparable, nullptr },
    { 10116, "Abnahmen", Always("BerichtID"), Always("UniqueID"), Always("Reihenfolge"), true,
        "abnahmen", 10199, 1, 9, { "Abnahmen", "Approvals" }, BySort, "1-", Rubric, nullptr },
    { 10117, "Abweichungen", Always("BerichtID"), Always("UniqueID"), Always("Reihenfolge"), true,
        "abweichungen", 10199, 1, 9, { "Abweichungen", "Deviations" }, BySort, "1-", PersonRubric,
        nullptr },
    { 10118, "Mangel", Always("BerichtID"), Always("UniqueID"), Always("Reihenfolge"), true,
        "maengel", 10199, 1, 9, { "Mängel", "Defects" }, BySort, "1-", PersonRubric, nullptr },
    { 10119, "Weisungen", Always("BerichtID"), Always("UniqueID"), Always("Reihenfolge"), true,
        "weisungen", 10199, 1, 9, { "Weisungen", "Instructions" }, BySort, "1-", PersonRubric,
        nullptr },
    { 10120, "Plan", Always("BerichtID"), Always("UniqueID"), Always("Reihenfolge"), true, "plaene",
        10199, 1, 9, { "Pläne", "Plans" }, BySort, "1-", Rubric, nullptr },
    { 10121, "Baustoffe", Always("BerichtID"), Always("UniqueID"), Always("Reihenfolge"), true,
        "baustoffe", 10199, 1, 9, { "Baustoffe", "Construction materials" }, BySort, "1-",
        PersonRubric, nullptr },
    { 10122, "Grossgeraete", Always("BerichtID"), Always("UniqueID"), Always("Reihenfolge"), true,
        "grossgeraete", 10199, 1, 9, { "Großgeräteeinsatz", "Use of large equipment" }, BySort,
        "1-", Rubric, nullptr },
    { 10123, "Sonstige", Always("BerichtID"), Always("UniqueID"), None, true, "sonstiges", 10199,
        10100, 9, { "Sonstiges", "Miscellaneous" }, Const, "1",
        SingleValue | SyncParent | Comparable, nullptr },
    { 10125, "WeitereProjektBeteiligte", Always("BerichtID"), Always("UniqueID"),
        Always("Reihenfolge"), true, "projektbeteiligte", 10199, 1, 22,
        { "Weitere Projektbeteiligte", "Other project participants" }, BySort, "1-", PersonData,
        nullptr },
    { 10201, "BesprechungsProtokoll", Always("TagebuchID"), Always("UniqueID"),
        Always("Reihenfolge"), false, "protokolle", 0, 1, 18, MinutesText, BySort, "",
        SyncParent | ReadOnlyCheck, nullptr },
    { 10202, "BesprechungsProtokollDaten", Always("ProtokollID"), Always("UniqueID"),
        Always("Reihenfolge"), true, "protokolldetails", 10299, 1, 9, MeetingDetail, BySort, "1-",
        0, nullptr },
    { 10203, "BesprechungsProtokollBilder", None, Always("Guid"), Always("Reihenfolge"), true,
        "bilder", 0, 1, 11, ImageText, BySort, "2-", Picture, "/Images/" },
    { 10210, "BesprechungsProtokoll", Always("TagebuchID"), Always("UniqueID"),
        Always("Reihenfolge"), false, "talk2017", 0, 1, 18, MinutesText, BySort, "",
        SortType | SyncParent | Comparable | ReadOnlyCheck, nullptr },
    { 10211, "ProtokollBesprechungsDetails", Always("ProtokollID"), Always("UniqueID"),
        Always("Reihenfolge"), true, "talkdata2017", 10299, 1, 9, MeetingDetail, BySort, "",
        SyncParent, nullptr },
    { 10212, "BesprechungsProtokollBilder", None, Always("Guid"), Always("Reihenfolge"), true,
        "bilder", 0, 1, 11, ImageText, BySort, "", Picture, "/Images/" },
    { 10213, "ProtokollAnwesendeBauherr", Always("ProtokollID"), Always("UniqueID"),
        Always("Reihenfolge"), true, "kontakte", 10299, 1, 14,
        { "Anwesende von Seiten des Bauherren", "Attendees of the site of the builder-owner" },
        BySort, "", Comparable, nullptr },
    { 10214, "ProtokollAnwesendeBauleitung", Always("ProtokollID"), Always("UniqueID"),
        Always("Reihenfolge"), true, "kontakte", 10299, 1, 15,
        { "Anwesende von Seiten der Bauleitung",
            "Attendees of the site of the construction management" },
        BySort, "", Comparable, nullptr },
    { 10215, "ProtokollAnwesendeFirmen", Always("ProtokollID"), Always("UniqueID"),
        Always("Reihenfolge"), true, "kontakte", 10299, 1, 15,
        { "Anwesende von Seiten der Firmen", "Attendees of the site of the firms" }, BySort, "",
        Comparable, nullptr },
    { 10216, "ProtokollAnwesendeWeitere", Always("ProtokollID"), Always("UniqueID"),
        Always("Reihenfolge"), true, "kontakte", 10299, 1, 14,
        { "Weitere Anwesende", "Additional attendees" }, BySort, "", Comparable, nullptr },
    { 10217, "ProtokollVerteiler", Always("ProtokollID"), Always("UniqueID"), Always("Reihenfolge"),
        true, "kontakte", 10299, 1, 35, { "E-Mail Verteiler", "E-Mail distributor" }, BySort, "",
        Comparable, nullptr },
    { 10310, "Mangel_Plan", Always("TagebuchID"), Always("UniqueID"), Always("Reihenfolge"), true,
        "mangel_plan", 0, 1, 39, { "Plan", "Plan" }, BySort, "", FileType, "/Plaene/" },
    { 10311, "Mangel_Erfassung", Always("TagebuchID"), Always("UniqueID"), Always("Reihenfolge"),
        true, "mangel_verfolgung", 0, 1, 9, { "Mangel", "Defect" }, BySort, "", PersonData,
        nullptr },
    { 10312, "Mangel_Marker", Always("MangelID"), Always("MarkerName"), None, true, "mangel_marker",
        0, 1, 9, { "Marker", "Marker" }, BySort, "", 0, nullptr },
    { 10313, "RubrikBilder", None, Always("Guid"), Always("Reihenfolge"), true, "bilder", 0, 1, 11,
        ImageText, BySort, "", Picture, "/Images/" },
    { 10400, "Tagebuch", None, Always("SyncID"), None, false, "diarys", 10000, 1, 58,
        { "Varnok nach VHB-Formular 411", "Varnok based on VHB-form 411" }, ByText, "1-", BookFlags,
        nullptr },
    { 10401, "Baubericht", Always("TagebuchID"), Always("UniqueID"), Always("Reihenfolge"), false,
        "vhb411_berichte", 0, 1, 59,
        { "Baubericht nach VHB-Formular 411", "Building report based on VHB-form 411" }, BySort, "",
        0, nullptr },
    { 10402, "Inhalt411", Always("BerichtID"), Always("UniqueID"), Always("Reihenfolge"), true,
        "vhb411_content", 0, 1, 9, { "Datensatz", "Record" }, BySort, "", 0, nullptr },
};

// The record classes in the order in which the registry asks them for their entries.
constexpr std::int32_t ClassOrder[] = { 10003, 10009, 10001, 10125, 10102, 10103, 10104, 10101,
    10107, 10108, 10100, 10111, 10112, 10113, 10114, 10115, 10116, 10117, 10118, 10119, 10120,
    10121, 10122, 10123, 10201, 10202, 10203, 10210, 10211, 10212, 10213, 10214, 10215, 10216,
    10217, 10310, 10311, 10312, 10313, 10098, 10401, 10402 };

// A null result means the type is unknown or is a group, as groups are kept in GroupTypes.
const RecordType *recordType(std::int32_t TypeID)
{
    for (const RecordType &t : RecordTypes)
        if (t.TypeID == TypeID)
            return &t;
    return nullptr;
}

TVersionDependentString column(const Column &c)
{
    // From2015("UniqueID") arrives as that name with the year 2015, and Always("UniqueID") as the
    // same name with the year 0.
    return TVersionDependentString(QString::fromLatin1(c.Name), c.Year);
}

void setSort(TDataInfoValues &v, TDataSortMode Mode, const char *Text)
{
    // There is no default branch, so a mode other than these three would leave the sorting as
    // Create set it.
    const QString text = QString::fromUtf8(Text);
    switch (Mode) {
    case sortDataBySort:
        v.SetSortBySort(text);
        break;
    case sortDataByText:
        v.SetSortByText(text);
        break;
    case sortDataConstant:
        v.SetSortConstant(text);
        break;
    }
}

// Record types that occur once per parent and pair under a fixed GUID instead of their own:
// the book's description text, the report's time record and persons, the single-value rubrics.
struct FixedGuID
{
    std::int32_t TypeID;
    const char *GuID;
};

// These are exactly the record types with constant sorting, which have no sort column either. Both
// sides must use the same GUID for a record to pair, so changing a value here breaks the match
// with data that was stored under the old one.
constexpr FixedGuID RecordGuIDs[] = {
    { 10003, "9142C8BE-848E-46F3-B72A-4BA83E5C7510" },
    { 10101, "ED7D50CD-31E2-409A-821E-E1352C4AEA03" },
    { 10102, "A7F1E6C3-4462-4F5D-9228-2776B4B2DF3C" },
    { 10103, "61546A96-46A2-49C7-B598-EC31734997E4" },
    { 10104, "E15C615C-F852-49A8-85C3-99470AE98545" },
    { 10115, "B7D6EC55-0B75-A946-9B95-EEC58B649BD4" },
    { 10123, "87789BF4-2EA5-BD4E-90C3-CFA64BE4C66A" },
};

QUuid fixedGuID(const char *GuID)
{
    // QUuid returns a null ID for text it cannot parse and raises nothing, so a mistyped table
    // entry would not be reported.
    return QUuid(QLatin1Char('{') + QString::fromLatin1(GuID) + QLatin1Char('}'));
}

void fillRecord(const RecordType &t, TDataInfoValues &v)
{
    // Replaces the whole of v, so anything the caller put there before is lost. The later
    // assignments adjust these defaults and must follow it. For 10111 the call is Create(10111, 1,
    // 10199).
    v = TDataInfoValues::Create(t.TypeID, t.HashAt, t.Group);
    // The host side gets the version-dependent columns, while the device side below is described
    // by its table name alone. Each call allocates two new TDatabaseInfo objects.
    v.LocalDatabase = new TDatabaseInfo(QString::fromLatin1(t.HostTable), column(t.Parent),
        column(t.GuID), column(t.Sort), t.InBook, true);
    v.OtherDatabase = new TDatabaseInfo(QString::fromLatin1(t.DeviceTable), false);
    v.DataTypeIcon = t.Icon;
    // The text is stored in the language in force at this moment, and since registration runs once
    // it does not follow a later change.
    v.DataTypeName = t.Name.get();
    setSort(v, t.SortMode, t.SortText);
    const std::uint32_t f = t.Flags;
    if (f & NoDirectionOnButton)
        v.DirectionOnButton = false;
    // A masked bit is either zero or some nonzero value, and the conversion turns the latter into
    // true.
    v.IsSyncParent = f & SyncParent;
    v.IsSelectionRoot = f & SelectionRoot;
    v.PerformDataStatCheck = f & DataStatCheck;
    v.PerformReadOnlyCheck = f & ReadOnlyCheck;
    v.IdenticalIfChildNone = f & IdenticalIfNone;
    if (f & NotSelectable)
        v.IsSelectable = false;
    if (f & NotStatusable)
        v.IsStatusable = false;
    // Comes after the NotStatusable test, so this one would win if a row had both bits. No row
    // has.
    if (f & StatusableFrom2016)
        v.IsStatusable = TVersionDependentBoolean::FromYear(2016);
    if (f & NoGuID)
        v.NeedGuID = false;
    v.EqualiseOnParentNew = f & EqualiseOnNew;
    v.IsSingleValue = f & SingleValue;
    v.IsComparable = f & Comparable;
    v.IsFileDataType = f & FileType;
    v.IsBildDataType = f & BildType;
    v.HasPersonData = f & PersonData;
    if (f & SortType)
        v.IsSortDataType = true;
    if (t.PathOnDevice)
        v.PathOnDevice = QString::fromLatin1(t.PathOnDevice);
    // A type without an entry keeps the OverrideGuID that Create gave it. With an entry, as for
    // 10101, all records of the type share one GUID, which is why such a type may occur only once
    // per parent.
    for (const FixedGuID &g : RecordGuIDs)
        if (g.TypeID == t.TypeID)
            v.OverrideGuID = fixedGuID(g.GuID);
}

// The group types.
struct GroupType
{
    std::int32_t TypeID;
    std::int32_t HashAt;
    // The record type the group holds, or 0 where no single type is named. For the report rubrics
    // 10151 to 10163 it is the group's ID less 40, so 10151 holds 10111 and 10163 holds 10123;
    // 10165 holds 10125.
    std::int32_t Child;
    std::int32_t Group;
    // Groups have no record to take a GUID from, so each has a fixed one here, and the values must
    // stay distinct. Those of 10010 and 10099 differ only in the last digit.
    const char *GuID;
    std::int32_t Icon;
    Text Lead; // leading text of the entry's name, or none
    Text Name; // group text, or the single text
    // When true, the entry also gets GetVarnokTypeName as its name function. It is false for
    // 10004, 10010 and 10099, the very types for which that function answers with a question mark.
    bool NameCallback;
    // In the groups 10150 to 10164 this counts from 0 to 14, and 10165 has 18. From 1 on, the
    // numbers agree with the rubric IDs that GetRubrikDataInfos accepts for the same content.
    const char *SortConstant;
    TDataVisibility Visibility;
};

// Leading texts for the entry names. Snagging is also the whole name that GetVarnokTypeName
// returns for 10300.
const Text Book { "Varnok", "Varnok" };
const Text Report { "Baubericht", "Building report" };
const Text Snagging { "Mängelmanagement", "Snagging" };
// Marks a group without a leading text; groupValues tests De for null, so the separator is left
// out as well.
const Text NoLead { nullptr, nullptr };

// As with the record types, the order of registration comes from a separate list, GroupOrder, and
// not from these rows. Only type 1000 is missing there, because it is added ahead of everything
// else.
const GroupType GroupTypes[] = {
    { 1000, 1, 0, 100, "DE38D231-0B43-4B73-9408-F88328319E1E", 0, NoLead, { "Varnoks", "Varnoks" },
        true, "0", showAlways },
    { 10004, 10001, 0, 0, "9FAA57E4-E3E8-8D47-94A6-30C99C48ABB1", 10, Book,
        { "Rubrik- / Feldbeschriftungen", nullptr }, false, "0", showChildState },
    { 10005, 10001, 0, 0, "9D04258B-7068-4439-9DE1-7C778A9F9168", 8, Book,
        { "Bauberichte", "Building reports" }, true, "0", showAllNotEmpty },
    { 10006, 10001, 0, 0, "F5B22541-A90E-4654-8E47-365040688541", 18, Book,
        { "Besprechungsprotokolle", "site meeting minutes" }, true, "1", showAllNotEmpty },
    { 10007, 10001, 0, 0, "E9D57C99-0C1F-44C1-BD9C-D944FE519597", 7, Book, { "Weiteres", "Other" },
        true, "3", showAllOrSelectable },
    { 10008, 10001, 0, 0, "FD1A7D28-3896-354F-B03E-D6F66E562A23", 55, Book,
        { "Externe Dokumente", nullptr }, true, "2", showHasVisibleChild },
    { 10010, 10001, 0, 0, "33C6ED98-2274-461A-BD6E-43EDB9DA9754", 22, NoLead,
        { "Adressliste", "Address list" }, false, "2", showChildState },
    { 10099, 0, 0, 0, "33C6ED98-2274-461A-BD6E-43EDB9DA9755", 22, NoLead,
        { "Firmenlisten", nullptr }, false, "0", showAlways },
    { 10106, 10110, 0, 0, "277F58BF-E0C1-4C68-88EC-20AED9034AFB", 55, Report,
        { "Externe Dokumente", nullptr }, true, "0", showHasVisibleChild },
    { 10150, 10100, 0, 10110, "277F58BF-E0C1-4C68-88EC-000000000000", 9, Report,
        { "Allgemein", "General" }, true, "0", showAllNotEmpty },
    { 10151, 10100, 10111, 10110, "277F58BF-E0C1-4C68-88EC-000000000001", 20, Report,
        { "Witterung", "Weather" }, true, "1", showAllNotEmpty },
    { 10152, 10100, 10112, 10110, "277F58BF-E0C1-4C68-88EC-000000000002", 21, Report,
        { "Begehungsbeteiligte", "Inspection Attendees" }, true, "2", showAllNotEmpty },
    { 10153, 10100, 10113, 10110, "277F58BF-E0C1-4C68-88EC-000000000003", 22, Report,
        { "Anwesende", "Attendees" }, true, "3", showAllNotEmpty },
    { 10154, 10100, 10114, 10110, "277F58BF-E0C1-4C68-88EC-000000000004", 23, Report,
        { "Tagesleistung", "Daily output" }, true, "4", showAllNotEmpty },
    { 10155, 10100, 10115, 10110, "277F58BF-E0C1-4C68-88EC-000000000005", 31, Report,
        { "Bautenstand", "Construction progress" }, true, "5", showAllNotEmpty },
    { 10156, 10100, 10116, 10110, "277F58BF-E0C1-4C68-88EC-000000000006", 24, Report,
        { "Abnahmen", "Approvals" }, true, "6", showAllNotEmpty },
    { 10157, 10100, 10117, 10110, "277F58BF-E0C1-4C68-88EC-000000000007", 17, Report,
        { "Abweichungen", "Deviations" }, true, "7", showAllNotEmpty },
    { 10158, 10100, 10118, 10110, "277F58BF-E0C1-4C68-88EC-000000000008", 25, Report,
        { "Mängel", "Defects" }, true, "8", showAllNotEmpty },
    { 10159, 10100, 10119, 10110, "277F58BF-E0C1-4C68-88EC-000000000009", 26, Report,
        { "Weisungen", "Instructions" }, true, "9", showAllNotEmpty },
    { 10160, 10100, 10120, 10110, "277F58BF-E0C1-4C68-88EC-000000000010", 34, Report,
        { "Pläne", "Plans" }, true, "10", showAllNotEmpty },
    { 10161, 10100, 10121, 10110, "277F58BF-E0C1-4C68-88EC-000000000011", 30, Report,
        { "Baustoffe", "Construction materials" }, true, "11", showAllNotEmpty },
    { 10162, 10100, 10122, 10110, "277F58BF-E0C1-4C68-88EC-000000000012", 27, Report,
        { "Großgeräteeinsatz", "Use of large equipment" }, true, "12", showAllNotEmpty },
    { 10163, 10100, 10123, 10110, "277F58BF-E0C1-4C68-88EC-000000000013", 35, Report,
        { "Sonstiges", "Miscellaneous" }, true, "13", showAllNotEmpty },
    { 10164, 10100, 0, 10110, "277F58BF-E0C1-4C68-88EC-000000000014", 33, Report,
        { "Weitere Bilder", "Additional images" }, true, "14", showAllNotEmpty },
    { 10165, 10100, 10125, 10110, "277F58BF-E0C1-4C68-88EC-000000000018", 22, Report,
        { "Weitere Projektbeteiligte", "Other project participants" }, true, "18",
        showAllNotEmpty },
    { 10221, 10210, 10211, 10220, "73EEE6F6-1CCE-4160-ADA0-91F568FD6751", 55, NoLead,
        { "Besprechungsdetail", "Meeting details" }, true, "0", showChildState },
    { 10222, 10210, 10212, 10220, "73EEE6F6-1CCE-4160-ADA0-91F568FD6752", 33, NoLead,
        { "Bilder", "Images" }, true, "1", showChildState },
    { 10223, 10210, 10213, 10220, "73EEE6F6-1CCE-4160-ADA0-91F568FD6753", 22, NoLead,
        { "Anwesende von Seiten des Bauherren", "Attendees of the site of the builder-owner" },
        true, "2", showChildState },
    { 10224, 10210, 10214, 10220, "73EEE6F6-1CCE-4160-ADA0-91F568FD6754", 22, NoLead,
        { "Anwesende von Seiten der Bauleitung",
            "Attendees of the site of the construction management" },
        true, "3", showChildState },
    { 10225, 10210, 10215, 10220, "73EEE6F6-1CCE-4160-ADA0-91F568FD6755", 22, NoLead,
        { "Anwesende von Seiten der Firmen", "Attendees of the site of the firms" }, true, "4",
        showChildState },
    { 10226, 10210, 10216, 10220, "73EEE6F6-1CCE-4160-ADA0-91F568FD6756", 22, NoLead,
        { "Weitere Anwesende", "Additional attendees" }, true, "5", showChildState },
    { 10227, 10210, 10217, 10220, "73EEE6F6-1CCE-4160-ADA0-91F568FD6757", 35, NoLead,
        { "E-Mail Verteiler", "E-Mail distributor" }, true, "6", showChildState },
    { 10300, 10001, 0, 0, "CBA74D7F-B1F7-4E4C-BEFB-BFE34F43A702", 10, Snagging, { "Root", nullptr },
        true, "2", showAllNotEmpty },
    { 10301, 10001, 0, 0, "A9FF1A02-434E-4F8A-AC90-E4902C9162F9", 10, Snagging,
        { "Pläne", "Plans" }, true, "1", showHasVisibleChild },
    { 10302, 10001, 0, 0, "6DF36C96-5889-43A7-A3AA-B77F2C711DA5", 10, Snagging,
        { "Mängel", "Defects" }, true, "2", showHasVisibleChild },
};

// The group types after the record classes, in the order they are added.
constexpr std::int32_t GroupOrder[] = { 10008, 10005, 10006, 10007, 10004, 10106, 10150, 10151,
    10152, 10153, 10154, 10155, 10156, 10157, 10158, 10159, 10160, 10161, 10162, 10163, 10164,
    10165, 10221, 10222, 10223, 10224, 10225, 10226, 10227, 10300, 10301, 10302, 10010, 10099 };

// Null for record types and unknown IDs. GetVarnokTypeName relies on that, while the registration
// dereferences the result directly and so needs a row for each ID it uses.
const GroupType *groupType(std::int32_t TypeID)
{
    for (const GroupType &g : GroupTypes)
        if (g.TypeID == TypeID)
            return &g;
    return nullptr;
}

TDataInfoValues groupValues(const GroupType &g)
{
    // CreateDummy takes its arguments in the order of the table's columns. What follows refines
    // these defaults, with the per-type switch last so that it can override the common settings.
    TDataInfoValues v = TDataInfoValues::CreateDummy(g.TypeID, g.HashAt, g.Child, g.Group);
    v.OverrideGuID = fixedGuID(g.GuID);
    v.DataTypeIcon = g.Icon;
    if (g.TypeID == 10222)
        v.DataTypeName = MinutesText.get() + Text { "Bilder", "Images" }.get();
    else if (g.Lead.De)
        v.DataTypeName = g.Lead.get() + QStringLiteral(" - ") + g.Name.get();
    else
        v.DataTypeName = g.Name.get();
    // Unlike the stored name, the function picks the language each time it is called, and it
    // returns the group text without the leading part.
    if (g.NameCallback)
        v.OverrideName = GetVarnokTypeName;
    v.SetSortConstant(QString::fromLatin1(g.SortConstant));
    v.Visibility = g.Visibility;
    // Groups stay when they are empty; the switch turns this back on for 10004 alone.
    v.RemoveOnEmpty = false;
    switch (g.TypeID) {
    case 1000:
        v.AutoExpand = true;
        break;
    case 10004:
        // This group is not treated as a dummy: it can be selected and has a status of its own, so
        // it may also be removed when empty.
        v.IsDummy = false;
        v.IsSelectable = true;
        v.IsStatusable = true;
        v.ButtonVisibility = svHideOnEqual;
        v.RemoveOnEmpty = true;
        break;
    case 10005:
        // The reports group is a sort root in every version, the minutes group 10006 only from the
        // year 2017.
        v.IsSortRootType = true;
        break;
    case 10006:
        v.IsSortRootType = TVersionDependentBoolean::FromYear(2017);
        break;
    case 10099:
        v.ButtonVisibility = svHide;
        v.StatusVisibility = svHide;
        break;
    default:
        // Covers the report rubric groups. TypeIDToBinTypID tests the same range, so a rubric
        // group added outside it needs a change in both places.
        if (g.TypeID >= 10150 && g.TypeID <= 10165)
            v.HasStableIDs = true;
        break;
    }
    return v;
}

// The flag and both tables stand above the loaded constant on purpose: initialisation within a
// file runs from top to bottom, and the initialiser of loaded reads them all.
std::once_flag registered;

// Fills the registry when the library is loaded.
const bool loaded = (RegisterVarnokDataInfos(), true);

} // namespace

// Fills Values for one record type. The lookup comes first, so Values is untouched when an unknown
// type raises the exception. Group types count as unknown here.
void DefineVarnokDataInfo(std::int32_t TypeID, TDataInfoValues &Values)
{
    const RecordType *t = recordType(TypeID);
    if (!t)
        throw platform::rtl::Exception(QStringLiteral("DefineVarnokDataInfo(TypeID: %1) -> no "
                                                      "record class has this type!")
                                           .arg(TypeID));
    fillRecord(*t, Values);
}

void RegisterVarnokDataInfos()
{
    // If the function throws, call_once leaves the flag unset and the next call starts again from
    // the beginning. Nothing called inside may call RegisterVarnokDataInfos, because a nested call
    // on the same flag can deadlock.
    std::call_once(registered, [] {
        // Both initialisers come before the first Add, which needs a prepared registry.
        TDataClassBase::InitialiseDataInfos();
        TDataInfo::Initialise();
        TDataInfo::Add(groupValues(*groupType(1000)));
        for (std::int32_t id : ClassOrder) {
            // A fresh object for each type keeps settings of the previous one from carrying over.
            TDataInfoValues v;
            DefineVarnokDataInfo(id, v);
            TDataInfo::Add(v);
        }
        // Type 10400 is a record type but is absent from ClassOrder, so it is added here, between
        // the record classes and the groups.
        TDataInfoValues book;
        DefineVarnokDataInfo(10400, book);
        TDataInfo::Add(book);
        for (std::int32_t id : GroupOrder)
            TDataInfo::Add(groupValues(*groupType(id)));
    });
    (void)loaded;
}

// Gives the group text without its leading part, so 10151 yields "Witterung" or "Weather". Only
// GroupTypes is searched, and a record type such as 10111 therefore yields a question mark.
QString GetVarnokTypeName(std::int32_t TypeID)
{
    // These types must be caught before the table lookup, which would find them too: for 10300 it
    // would return "Root" instead of the snagging text.
    switch (TypeID) {
    case 10106:
        return QStringLiteral("Externe Dokumente");
    case 10300:
        return Snagging.get();
    case 10004:
    case 10010:
    case 10099:
        return QStringLiteral("?");
    default:
        break;
    }
    if (const GroupType *g = groupType(TypeID))
        return g->Name.get();
    return QStringLiteral("?");
}

// Maps a type ID to a compact number, with 0 for a type that has none. The mapping cannot be
// reversed in general: 10009 and 10107 both give 25, and all report rubric groups give 99.
std::int16_t TypeIDToBinTypID(std::int32_t TypeID)
{
    struct Pair
    {
        std::int32_t TypeID;
        std::int16_t Bin;
    };
    // The numbers do not follow the type IDs: 10114 gives 7, but 10115 gives 15 and 10116 gives 8.
    // Look the value up and do not compute it. The largest, 1805, fits easily into 16 bits.
    static constexpr Pair pairs[] = { { 10098, 1 }, { 10001, 2 }, { 10100, 3 }, { 10111, 4 },
        { 10112, 5 }, { 10113, 6 }, { 10114, 7 }, { 10116, 8 }, { 10117, 9 }, { 10118, 10 },
        { 10119, 11 }, { 10120, 12 }, { 10121, 13 }, { 10122, 14 }, { 10115, 15 }, { 10123, 16 },
        { 10108, 17 }, { 10201, 18 }, { 10202, 19 }, { 10203, 20 }, { 10310, 21 }, { 10311, 22 },
        { 10312, 23 }, { 10313, 24 }, { 10009, 25 }, { 10107, 25 }, { 10210, 26 }, { 10211, 27 },
        { 10212, 28 }, { 10002, 201 }, { 10003, 202 }, { 10004, 203 }, { 10400, 250 },
        { 10401, 251 }, { 10402, 252 }, { 10102, 301 }, { 10103, 302 }, { 10104, 303 },
        { 10101, 304 }, { 10125, 305 }, { 10213, 1801 }, { 10214, 1802 }, { 10215, 1803 },
        { 10216, 1804 }, { 10217, 1805 } };
    if (TypeID >= 10150 && TypeID <= 10165)
        return 99;
    for (const Pair &p : pairs)
        if (p.TypeID == TypeID)
            return p.Bin;
    return 0;
}

// The attribute lets a function with a return value end a branch with this call and no return
// statement. The message names VKTypeIDToRubrikID, so it fits only errors raised on behalf of that
// function.
[[noreturn]] void NoRubrikIDOf(std::int32_t TypeID)
{
    throw platform::rtl::Exception(QStringLiteral("VKTypeIDToRubrikID(TypeID: ")
        + QString::number(TypeID) + QStringLiteral(") -> not implemented for this RubrikID!"));
}

// Returns the registry entry of the record type behind a rubric ID, and throws for an ID that has
// none, such as 0 or 15.
TDataInfo *GetRubrikDataInfos(std::int32_t RubrikID)
{
    // Makes sure the registry is filled even when this is called before the load-time registration
    // has run; later calls cost only the check of the flag.
    RegisterVarnokDataInfos();
    std::int32_t type = 0;
    // Rubrics 1 to 13 lie in a row from 10111 to 10123, so rubric 3 becomes 10113. The others
    // follow no formula and are listed one by one, and 50 and 10000 lead to the same type.
    if (RubrikID >= 1 && RubrikID <= 13)
        type = 10110 + RubrikID;
    else if (RubrikID == 14)
        type = 10108;
    else if (RubrikID == 18)
        type = 10125;
    else if (RubrikID == 50 || RubrikID == 10000)
        type = 10311;
    else if (RubrikID == 116)
        type = 10211;
    else if (RubrikID == 117)
        type = 10210;
    else
        throw platform::rtl::Exception(QStringLiteral("GetRubrikDataInfos(RubrikID: ")
            + QString::number(RubrikID)
            + QStringLiteral(") -> not implemented for this RubrikID!"));
    return TDataInfo::Get(type);
}

} // namespace synchronisation
