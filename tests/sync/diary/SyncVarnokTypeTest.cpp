/*
 * Pins the registry of diary types to literal tables: which types exist and in which order, the
 * host and device tables of the record types, and the icons, names, sort texts and fixed GUIDs.
 * Before each test the fixture has the registry filled, and the tests then look entries up by type
 * ID through static calls and compare their getters with a table row. Further tests call the free
 * functions that turn a type ID into a name, a binary type or a rubric number, and a rubric number
 * back into an entry. Some answers depend on the program year or the interface language, which are
 * shared state, so tests change them only through scope objects.
 */
#include "VarnokTestDatabases.h"

#include "platform/rtl/Exception.h"
#include "sync/core/DataInfo.h"
#include "sync/diary/SyncFullKontakt.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace synchronisation;
using varnoktest::YearScope;

namespace {

// Switches the interface language for one block and puts the previous one back at its end. Scopes
// can be nested, because each restores the language it found and not a fixed default.
struct LanguageScope
{
    // The initialiser reads the current language before the body sets the new one. Reading it
    // after SetLanguage would save the new language and make the restore useless.
    explicit LanguageScope(int id)
        : old(GetLanguage())
    {
        SetLanguage(id);
    }
    // Runs on every way out of the block, including the early return of a failed ASSERT, so that a
    // failing test does not leave its language to the tests after it.
    ~LanguageScope() { SetLanguage(old); }
    int old;
};

// Keeps entries of other type families out of the list comparison. 1000 lies outside the block of
// numbers and is therefore named separately; the block itself is half open, so 10999 passes and
// 11000 does not.
bool isDiaryType(std::int32_t id)
{
    return id == 1000 || (id >= 10000 && id < 11000);
}

// GoogleTest builds a new fixture object per test, but the entries are reached through static
// calls and outlive it. SetUp therefore repeats the registration within one process, and the exact
// ID list below can only hold after other tests if a repeat adds no second entry.
class VarnokTypeTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterVarnokDataInfos(); }
};

// List equality compares position by position, so a missing, additional, doubled or moved type
// fails. A new diary type must be entered at the place where it is registered, not in numerical
// order: 10003 and 10009, for instance, come before 10001.
TEST_F(VarnokTypeTest, RegistryHoldsTheClassTypesAndTheGroupTypesInOrder)
{
    QList<std::int32_t> ids;
    for (TDataInfo *info : TDataInfo::GetTypeInfo())
        if (isDiaryType(info->TypeID()))
            ids << info->TypeID();
    const QList<std::int32_t> expected = { 1000, 10003, 10009, 10001, 10125, 10102, 10103, 10104,
        10101, 10107, 10108, 10100, 10111, 10112, 10113, 10114, 10115, 10116, 10117, 10118, 10119,
        10120, 10121, 10122, 10123, 10201, 10202, 10203, 10210, 10211, 10212, 10213, 10214, 10215,
        10216, 10217, 10310, 10311, 10312, 10313, 10098, 10401, 10402, 10400, 10008, 10005, 10006,
        10007, 10004, 10106, 10150, 10151, 10152, 10153, 10154, 10155, 10156, 10157, 10158, 10159,
        10160, 10161, 10162, 10163, 10164, 10165, 10221, 10222, 10223, 10224, 10225, 10226, 10227,
        10300, 10301, 10302, 10010, 10099 };
    EXPECT_EQ(ids, expected);
    // Already implied by the list comparison, but it reports a wrong number directly. It has to be
    // raised together with the list when a type is added.
    EXPECT_EQ(ids.size(), 78);
    // The class's own registration answers the entry already registered.
    EXPECT_EQ(TDataClassBase::DataInfoOf<TSyncFullKontakt>(), TDataInfo::Get(10098));
}

// Covers every record type of the registry list; the group types, such as 10005 or 10150, have
// their own test.
TEST_F(VarnokTypeTest, RecordTypesNameTheirHostAndDeviceTables)
{
    struct Case
    {
        std::int32_t id;
        const char *host, *parent;
        // First year in which the host's parent column is expected; before it the name must be
        // empty. 0 means that it is expected in both tested years.
        int parentYear;
        const char *guid;
        // Works like parentYear, but for the GUID column, and is independent of it: 10102 has its
        // parent column "BerichtID" in both years and its GUID column only from 2015.
        int guidYear;
        const char *sort;
        bool inBook;
        const char *device;
        // Both hold type numbers, but a group need not be an entry of its own: 10000, 10199 and
        // 10299 are used as groups here and are absent from the registry list. A hashAt such as
        // 10100 for 10102 does name a registered type.
        std::int32_t group, hashAt;
    };
    const Case cases[] = {
        { 10001, "Tagebuch", "", 0, "SyncID", 0, "", false, "diarys", 10000, 1 },
        { 10003, "Tagebuch", "", 0, "SyncID", 0, "", false, "bauvorhaben", 0, 10001 },
        { 10009, "ExterneDokumente", "", 0, "UniqueID", 0, "", true, "extfiles", 0, 1 },
        { 10098, "Firmen", "TagebuchID", 2015, "UniqueID", 2015, "", true, "kontakte", 0, 1 },
        { 10100, "Baubericht", "TagebuchID", 0, "UniqueID", 0, "Reihenfolge", false, "berichte", 0,
            1 },
        { 10101, "Baubericht", "TagebuchID", 0, "UniqueID", 0, "", false, "berichte", 0, 10100 },
        { 10102, "Bauherr", "BerichtID", 0, "UniqueID", 2015, "", true, "kontakte", 0, 10100 },
        { 10103, "Bauleiter", "BerichtID", 0, "UniqueID", 2015, "", true, "kontakte", 0, 10100 },
        { 10104, "Sige", "BerichtID", 0, "UniqueID", 2015, "", true, "kontakte", 0, 10100 },
        { 10107, "ExterneDokumente", "", 0, "UniqueID", 0, "", true, "extfiles", 0, 1 },
        { 10108, "RubrikBilder", "", 0, "Guid", 0, "Reihenfolge", true, "bilder", 0, 1 },
        { 10111, "Witterung", "BerichtID", 0, "UniqueID", 0, "Reihenfolge", true, "witterung",
            10199, 1 },
        { 10112, "Beteiligte", "BerichtID", 0, "UniqueID", 0, "Reihenfolge", true, "begehung",
            10199, 1 },
        { 10113, "Baustellenbesetzung", "BerichtID", 0, "UniqueID", 0, "Reihenfolge", true,
            "anwesende", 10199, 1 },
        { 10114, "Tagesleistung", "BerichtID", 0, "UniqueID", 0, "Reihenfolge", true,
            "tagesleistung", 10199, 1 },
        { 10115, "Bautenstand", "BerichtID", 0, "UniqueID", 0, "", true, "bautenstand", 10199,
            10100 },
        { 10116, "Abnahmen", "BerichtID", 0, "UniqueID", 0, "Reihenfolge", true, "abnahmen", 10199,
            1 },
        { 10117, "Abweichungen", "BerichtID", 0, "UniqueID", 0, "Reihenfolge", true, "abweichungen",
            10199, 1 },
        { 10118, "Mangel", "BerichtID", 0, "UniqueID", 0, "Reihenfolge", true, "maengel", 10199,
            1 },
        { 10119, "Weisungen", "BerichtID", 0, "UniqueID", 0, "Reihenfolge", true, "weisungen",
            10199, 1 },
        { 10120, "Plan", "BerichtID", 0, "UniqueID", 0, "Reihenfolge", true, "plaene", 10199, 1 },
        { 10121, "Baustoffe", "BerichtID", 0, "UniqueID", 0, "Reihenfolge", true, "baustoffe",
            10199, 1 },
        { 10122, "Grossgeraete", "BerichtID", 0, "UniqueID", 0, "Reihenfolge", true, "grossgeraete",
            10199, 1 },
        { 10123, "Sonstige", "BerichtID", 0, "UniqueID", 0, "", true, "sonstiges", 10199, 10100 },
        { 10125, "WeitereProjektBeteiligte", "BerichtID", 0, "UniqueID", 0, "Reihenfolge", true,
            "projektbeteiligte", 10199, 1 },
        { 10201, "BesprechungsProtokoll", "TagebuchID", 0, "UniqueID", 0, "Reihenfolge", false,
            "protokolle", 0, 1 },
        { 10202, "BesprechungsProtokollDaten", "ProtokollID", 0, "UniqueID", 0, "Reihenfolge", true,
            "protokolldetails", 10299, 1 },
        { 10203, "BesprechungsProtokollBilder", "", 0, "Guid", 0, "Reihenfolge", true, "bilder", 0,
            1 },
        { 10210, "BesprechungsProtokoll", "TagebuchID", 0, "UniqueID", 0, "Reihenfolge", false,
            "talk2017", 0, 1 },
        { 10211, "ProtokollBesprechungsDetails", "ProtokollID", 0, "UniqueID", 0, "Reihenfolge",
            true, "talkdata2017", 10299, 1 },
        { 10212, "BesprechungsProtokollBilder", "", 0, "Guid", 0, "Reihenfolge", true, "bilder", 0,
            1 },
        { 10213, "ProtokollAnwesendeBauherr", "ProtokollID", 0, "UniqueID", 0, "Reihenfolge", true,
            "kontakte", 10299, 1 },
        { 10214, "ProtokollAnwesendeBauleitung", "ProtokollID", 0, "UniqueID", 0, "Reihenfolge",
            true, "kontakte", 10299, 1 },
        { 10215, "ProtokollAnwesendeFirmen", "ProtokollID", 0, "UniqueID", 0, "Reihenfolge", true,
            "kontakte", 10299, 1 },
        { 10216, "ProtokollAnwesendeWeitere", "ProtokollID", 0, "UniqueID", 0, "Reihenfolge", true,
            "kontakte", 10299, 1 },
        { 10217, "ProtokollVerteiler", "ProtokollID", 0, "UniqueID", 0, "Reihenfolge", true,
            "kontakte", 10299, 1 },
        { 10310, "Mangel_Plan", "TagebuchID", 0, "UniqueID", 0, "Reihenfolge", true, "mangel_plan",
            0, 1 },
        { 10311, "Mangel_Erfassung", "TagebuchID", 0, "UniqueID", 0, "Reihenfolge", true,
            "mangel_verfolgung", 0, 1 },
        { 10312, "Mangel_Marker", "MangelID", 0, "MarkerName", 0, "", true, "mangel_marker", 0, 1 },
        { 10313, "RubrikBilder", "", 0, "Guid", 0, "Reihenfolge", true, "bilder", 0, 1 },
        { 10400, "Tagebuch", "", 0, "SyncID", 0, "", false, "diarys", 10000, 1 },
        { 10401, "Baubericht", "TagebuchID", 0, "UniqueID", 0, "Reihenfolge", false,
            "vhb411_berichte", 0, 1 },
        { 10402, "Inhalt411", "BerichtID", 0, "UniqueID", 0, "Reihenfolge", true, "vhb411_content",
            0, 1 },
    };
    // The two years lie on either side of the column switch. For 10098 the test expects empty
    // parent and GUID names in 2014, and "TagebuchID" and "UniqueID" in 2015; rows with 0 must
    // give the same answer twice.
    for (int year : { 2014, 2015 }) {
        YearScope scope(year);
        for (const Case &c : cases) {
            // Adds type and year to the failure messages of this pass; without it a failed row
            // could not be told from the others, since all share the same lines.
            SCOPED_TRACE(testing::Message() << c.id << " in " << year);
            TDataInfo *info = TDataInfo::Get(c.id);
            // Must be an ASSERT, because the following lines dereference the pointer. A failure
            // leaves the whole test, so the remaining rows and years are not checked either.
            ASSERT_NE(info, nullptr);
            EXPECT_FALSE(info->IsDummy());
            const TDatabaseInfo *host = info->LocalDatabase();
            EXPECT_EQ(host->TableName(), QString::fromLatin1(c.host));
            // An empty column name may come as a null or as an empty QString; Qt treats the two as
            // equal, so the rows with "" match either form.
            EXPECT_EQ(host->ParentIDFieldName(),
                year >= c.parentYear ? QString::fromLatin1(c.parent) : QString());
            EXPECT_EQ(host->GuIDFieldName(),
                year >= c.guidYear ? QString::fromLatin1(c.guid) : QString());
            EXPECT_EQ(host->SortFieldName(), QString::fromLatin1(c.sort));
            EXPECT_EQ(host->InSeparate(), c.inBook);
            const TDatabaseInfo *device = info->OtherDatabase();
            EXPECT_EQ(device->TableName(), QString::fromLatin1(c.device));
            // The device side uses the same GUID and parent column names for every record type,
            // which is why they stand here and not in the table.
            EXPECT_EQ(device->GuIDFieldName(), QStringLiteral("guID"));
            EXPECT_EQ(device->ParentIDFieldName(), QStringLiteral("parentID"));
            EXPECT_TRUE(device->CheckLowerCaseGuID());
            EXPECT_EQ(info->GroupID(), c.group);
            EXPECT_EQ(info->HashAtTypeID(), c.hashAt);
        }
    }
}

// The table holds both languages, but one run checks only the column of the language in force.
TEST_F(VarnokTypeTest, RecordTypesShowTheirIconsAndNames)
{
    struct Case
    {
        std::int32_t id, icon;
        const char *de, *en;
    };
    const Case cases[] = {
        { 10001, 7, "Varnok", "Varnok" },
        { 10003, 10, "Bauvorhaben", "Construction project" },
        { 10009, 39, "Externes Dokument", "Externes Dokument" },
        { 10107, 39, "Externes Dokument", "Externes Dokument" },
        { 10098, 14, "Kontakt", "Contakt" },
        { 10100, 8, "Baubericht", "Building report" },
        { 10101, 13, "Erfasser & Zeitraum", "Creator & Acquisition Period" },
        { 10102, 14, "Bauherr", "Client" },
        { 10103, 15, "Bauleiter", "Construction manager" },
        { 10104, 16, "Koordinator", "Coordinator" },
        { 10108, 11, "Bild", "Image" },
        { 10313, 11, "Bild", "Image" },
        { 10111, 9, "Witterung", "Weather" },
        { 10112, 9, "Begehungsbeteiligte", "Inspection Attendees" },
        { 10113, 9, "Anwesende", "Attendees" },
        { 10114, 9, "Tagesleistung", "Daily output" },
        { 10115, 9, "Bautenstand", "Construction progress" },
        { 10116, 9, "Abnahmen", "Approvals" },
        { 10117, 9, "Abweichungen", "Deviations" },
        { 10118, 9, "Mängel", "Defects" },
        { 10119, 9, "Weisungen", "Instructions" },
        { 10120, 9, "Pläne", "Plans" },
        { 10121, 9, "Baustoffe", "Construction materials" },
        { 10122, 9, "Großgeräteeinsatz", "Use of large equipment" },
        { 10123, 9, "Sonstiges", "Miscellaneous" },
        { 10125, 22, "Weitere Projektbeteiligte", "Other project participants" },
        { 10201, 18, "Besprechungsprotokoll", "Besprechungsprotokoll" },
        { 10202, 9, "Besprechungsdetail", "Meeting detail" },
        { 10203, 11, "Bild", "Image" },
        { 10210, 18, "Besprechungsprotokoll", "Besprechungsprotokoll" },
        { 10211, 9, "Besprechungsdetail", "Meeting detail" },
        { 10212, 11, "Bild", "Image" },
        { 10213, 14, "Anwesende von Seiten des Bauherren",
            "Attendees of the site of the builder-owner" },
        { 10214, 15, "Anwesende von Seiten der Bauleitung",
            "Attendees of the site of the construction management" },
        { 10215, 15, "Anwesende von Seiten der Firmen", "Attendees of the site of the firms" },
        { 10216, 14, "Weitere Anwesende", "Additional attendees" },
        { 10217, 35, "E-Mail Verteiler", "E-Mail distributor" },
        { 10310, 39, "Plan", "Plan" },
        { 10311, 9, "Mangel", "Defect" },
        { 10312, 9, "Marker", "Marker" },
        { 10400, 58, "Varnok nach VHB-Formular 411", "Varnok based on VHB-form 411" },
        { 10401, 59, "Baubericht nach VHB-Formular 411", "Building report based on VHB-form 411" },
        { 10402, 9, "Datensatz", "Record" },
    };
    // The names are built when the registry is filled, in the language of that moment.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        TDataInfo *info = TDataInfo::Get(c.id);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->DataTypeIcon(), c.icon);
        // Taking the language at the time of the check is right only as long as it is still the
        // one the registry was filled in. A test that left another language behind would make this
        // compare German names with the English column, or the reverse.
        const bool english = GetLanguage() == SyncLanguageEnglish;
        // The names contain umlauts, which take two bytes each in UTF-8. With fromLatin1, which
        // suffices for the plain table names, "Mängel" would become seven characters instead of
        // six and not match.
        EXPECT_EQ(info->DataTypeName(), QString::fromUtf8(english ? c.en : c.de));
    }
}

// Samples the fields that are not the same for all record types. The year is fixed at 2015 for the
// whole test because IsStatusable of 10003 depends on it.
TEST_F(VarnokTypeTest, RecordTypesKeepTheirDeviatingFields)
{
    YearScope scope(2015);
    TDataInfo *book = TDataInfo::Get(10001);
    EXPECT_FALSE(book->DirectionOnButton());
    // The flags are joined in one expectation, so a failure tells only that at least one of them
    // is false.
    EXPECT_TRUE(book->IsSyncParent() && book->IsSelectionRoot() && book->PerformDataStatCheck()
        && book->PerformReadOnlyCheck() && book->IdenticalIfChildNone());
    EXPECT_FALSE(book->IsSelectable());
    EXPECT_FALSE(book->IsStatusable());
    // The book's sort text is a fixed prefix and the name, so books sort by name; the number
    // passed as 0 does not show up in it.
    EXPECT_EQ(book->GetSortText(0, QStringLiteral("Haus")), QStringLiteral("1-Haus"));
    // 10400 differs from 10001 only in type ID, icon and name.
    TDataInfo *form = TDataInfo::Get(10400);
    // Compared with the book's own values instead of literals, so a change made to 10001 must be
    // made to 10400 as well to keep this passing.
    EXPECT_EQ(form->LocalDatabase()->TableName(), book->LocalDatabase()->TableName());
    EXPECT_EQ(form->OtherDatabase()->TableName(), book->OtherDatabase()->TableName());
    EXPECT_EQ(form->GroupID(), book->GroupID());
    EXPECT_EQ(form->IsSelectionRoot(), book->IsSelectionRoot());

    TDataInfo *text = TDataInfo::Get(10003);
    EXPECT_FALSE(text->NeedGuID());
    EXPECT_TRUE(text->IsSingleValue() && text->EqualiseOnParentNew() && text->IsComparable());
    EXPECT_FALSE(text->IsStatusable()); // from 2016
    {
        // The entry was fetched under 2015 and is asked again under 2016 without a new lookup. Its
        // answer changes, so the year is evaluated on the call and not stored at registration.
        YearScope later(2016);
        EXPECT_TRUE(text->IsStatusable());
    }
    // A single value per parent needs no order among siblings: the 5 passed in is dropped and the
    // text stays "1".
    EXPECT_EQ(text->GetSortText(5, QString()), QStringLiteral("1"));

    TDataInfo *file = TDataInfo::Get(10107);
    EXPECT_TRUE(file->IsFileDataType());
    EXPECT_FALSE(file->IsBildDataType());
    EXPECT_EQ(file->PathOnDevice(), QStringLiteral("/Files/"));
    TDataInfo *picture = TDataInfo::Get(10108);
    // A picture counts as a file too, while the file type 10107 is no picture. Code that treats
    // the two differently has to ask IsBildDataType, since IsFileDataType is true for both.
    EXPECT_TRUE(picture->IsFileDataType() && picture->IsBildDataType());
    EXPECT_EQ(picture->PathOnDevice(), QStringLiteral("/Images/"));
    // A report's parts sort ahead of its pictures.
    EXPECT_EQ(picture->GetSortText(1, QString()), QStringLiteral("2-0000000001"));
    // The number is padded to ten digits so that comparing text gives numerical order:
    // "1-0000000003" comes before "1-0000000010", whereas unpadded "1-10" would come before "1-3".
    EXPECT_EQ(TDataInfo::Get(10111)->GetSortText(3, QString()), QStringLiteral("1-0000000003"));
    EXPECT_EQ(TDataInfo::Get(10310)->PathOnDevice(), QStringLiteral("/Plaene/"));
    EXPECT_TRUE(TDataInfo::Get(10100)->IsSortDataType());
    EXPECT_TRUE(TDataInfo::Get(10112)->HasPersonData());
    EXPECT_FALSE(TDataInfo::Get(10113)->HasPersonData());
    // Agrees with the fixed GUIDs tested further down: 10102 carries one and needs none from the
    // record, while 10098 carries none and does need its own.
    EXPECT_FALSE(TDataInfo::Get(10102)->NeedGuID());
    EXPECT_TRUE(TDataInfo::Get(10098)->NeedGuID());
}

// Checks a selection of the group types, not all of them: of the rubric groups 10150 to 10165,
// five rows stand for the rest.
TEST_F(VarnokTypeTest, GroupTypesCarryTheirFixedGuIDsAndLevels)
{
    struct Case
    {
        // child is the record type named by the group, such as 10111 for 10151 or 10217 for 10227.
        // It is 0 where no such type is set, as for 10150 and 10164.
        std::int32_t id, hashAt, child, group;
        const char *guid;
        std::int32_t icon;
        const char *sort;
        // True if the entry has a name callback. 10004, 10010 and 10099 are the rows without one.
        bool callback;
        TDataVisibility visibility;
    };
    // For the groups 10150 to 10165 the sort text equals the rubric number that VKTypeIDToRubrikID
    // returns. It does not always follow from the type ID: 10164 has 14, but 10165 has 18.
    const Case cases[] = {
        { 1000, 1, 0, 100, "DE38D231-0B43-4B73-9408-F88328319E1E", 0, "0", true, showAlways },
        { 10004, 10001, 0, 0, "9FAA57E4-E3E8-8D47-94A6-30C99C48ABB1", 10, "0", false,
            showChildState },
        { 10005, 10001, 0, 0, "9D04258B-7068-4439-9DE1-7C778A9F9168", 8, "0", true,
            showAllNotEmpty },
        { 10006, 10001, 0, 0, "F5B22541-A90E-4654-8E47-365040688541", 18, "1", true,
            showAllNotEmpty },
        { 10007, 10001, 0, 0, "E9D57C99-0C1F-44C1-BD9C-D944FE519597", 7, "3", true,
            showAllOrSelectable },
        { 10008, 10001, 0, 0, "FD1A7D28-3896-354F-B03E-D6F66E562A23", 55, "2", true,
            showHasVisibleChild },
        { 10010, 10001, 0, 0, "33C6ED98-2274-461A-BD6E-43EDB9DA9754", 22, "2", false,
            showChildState },
        { 10099, 0, 0, 0, "33C6ED98-2274-461A-BD6E-43EDB9DA9755", 22, "0", false, showAlways },
        { 10106, 10110, 0, 0, "277F58BF-E0C1-4C68-88EC-20AED9034AFB", 55, "0", true,
            showHasVisibleChild },
        { 10150, 10100, 0, 10110, "277F58BF-E0C1-4C68-88EC-000000000000", 9, "0", true,
            showAllNotEmpty },
        { 10151, 10100, 10111, 10110, "277F58BF-E0C1-4C68-88EC-000000000001", 20, "1", true,
            showAllNotEmpty },
        { 10160, 10100, 10120, 10110, "277F58BF-E0C1-4C68-88EC-000000000010", 34, "10", true,
            showAllNotEmpty },
        { 10164, 10100, 0, 10110, "277F58BF-E0C1-4C68-88EC-000000000014", 33, "14", true,
            showAllNotEmpty },
        { 10165, 10100, 10125, 10110, "277F58BF-E0C1-4C68-88EC-000000000018", 22, "18", true,
            showAllNotEmpty },
        { 10221, 10210, 10211, 10220, "73EEE6F6-1CCE-4160-ADA0-91F568FD6751", 55, "0", true,
            showChildState },
        { 10227, 10210, 10217, 10220, "73EEE6F6-1CCE-4160-ADA0-91F568FD6757", 35, "6", true,
            showChildState },
        { 10300, 10001, 0, 0, "CBA74D7F-B1F7-4E4C-BEFB-BFE34F43A702", 10, "2", true,
            showAllNotEmpty },
        { 10301, 10001, 0, 0, "A9FF1A02-434E-4F8A-AC90-E4902C9162F9", 10, "1", true,
            showHasVisibleChild },
        { 10302, 10001, 0, 0, "6DF36C96-5889-43A7-A3AA-B77F2C711DA5", 10, "2", true,
            showHasVisibleChild },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        TDataInfo *info = TDataInfo::Get(c.id);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->HashAtTypeID(), c.hashAt);
        EXPECT_EQ(info->ChildTypeID(), c.child);
        EXPECT_EQ(info->GroupID(), c.group);
        // QUuid parses the text in its braced form, while the table leaves the braces out. A
        // mistyped GUID would parse to a null QUuid and so fail against an entry that has a fixed
        // one.
        EXPECT_EQ(info->OverrideGuID(), QUuid(QLatin1Char('{') + QLatin1String(c.guid) + '}'));
        EXPECT_EQ(info->DataTypeIcon(), c.icon);
        // The arguments 7 and "x" are arbitrary and must not appear in the result, because a
        // group's place is fixed and depends on neither number nor name.
        EXPECT_EQ(info->GetSortText(7, QStringLiteral("x")), QLatin1String(c.sort));
        // Converting to bool only asks whether a callback is set; it is not called, so the names
        // themselves are left to the test of GetVarnokTypeName.
        EXPECT_EQ(bool(info->OverrideName()), c.callback);
        EXPECT_EQ(info->Visibility(), c.visibility);
        // Among these rows 10004 is the exception: it is no dummy, and it is the one that is
        // removed when empty.
        EXPECT_EQ(info->IsDummy(), c.id != 10004);
        EXPECT_EQ(info->RemoveOnEmpty(), c.id == 10004);
        EXPECT_EQ(info->HasStableIDs(), c.id >= 10150 && c.id <= 10165);
    }
    EXPECT_TRUE(TDataInfo::Get(10004)->IsSelectable());
    EXPECT_EQ(TDataInfo::Get(10004)->ButtonVisibility(), svHideOnEqual);
    EXPECT_EQ(TDataInfo::Get(10099)->StatusVisibility(), svHide);
    EXPECT_TRUE(TDataInfo::Get(1000)->AutoExpand());
    EXPECT_TRUE(TDataInfo::Get(10005)->IsSortRootType());
    {
        // 10006 becomes a sort root in 2017, so both sides of the change are checked. This inner
        // scope ends before the next one begins, and the 2017 scope then lasts to the end of the
        // test.
        YearScope scope(2016);
        EXPECT_FALSE(TDataInfo::Get(10006)->IsSortRootType());
    }
    YearScope scope(2017);
    EXPECT_TRUE(TDataInfo::Get(10006)->IsSortRootType());
}

// A record type that occurs once per parent pairs under its fixed GUID; every other record
// type pairs under its own.
TEST_F(VarnokTypeTest, RecordTypesOnceUnderTheirParentCarryFixedGuIDs)
{
    // These are exactly the record types whose hashAt in the table of host and device tables is
    // not 1: 10003 at 10001, the others at 10100. A new type that occurs once per parent belongs
    // in both places.
    const std::pair<std::int32_t, const char *> fixed[] = {
        { 10003, "9142C8BE-848E-46F3-B72A-4BA83E5C7510" },
        { 10101, "ED7D50CD-31E2-409A-821E-E1352C4AEA03" },
        { 10102, "A7F1E6C3-4462-4F5D-9228-2776B4B2DF3C" },
        { 10103, "61546A96-46A2-49C7-B598-EC31734997E4" },
        { 10104, "E15C615C-F852-49A8-85C3-99470AE98545" },
        { 10115, "B7D6EC55-0B75-A946-9B95-EEC58B649BD4" },
        { 10123, "87789BF4-2EA5-BD4E-90C3-CFA64BE4C66A" },
    };
    for (const auto &[id, guid] : fixed) {
        SCOPED_TRACE(id);
        ASSERT_NE(TDataInfo::Get(id), nullptr);
        EXPECT_EQ(TDataInfo::Get(id)->OverrideGuID(),
            QUuid(QLatin1Char('{') + QLatin1String(guid) + QLatin1Char('}')));
    }
    // A sample of types that can occur several times under a parent. A shared fixed GUID would
    // make their records indistinguishable, so the override must be null.
    for (const std::int32_t id : { 10001, 10098, 10100, 10125, 10400 }) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(TDataInfo::Get(id)->OverrideGuID().isNull());
    }
}

// Unlike the names stored in the entries, these are looked up in the language of the moment, so
// both columns can be checked in one run without filling the registry again.
TEST_F(VarnokTypeTest, TypeNamesInBothLanguages)
{
    struct Case
    {
        std::int32_t id;
        const char *de, *en;
    };
    // "?" is the answer for an ID without a name here, whether it is registered, as 10001 and
    // 10004 are, or not, as 10999.
    const Case cases[] = {
        { 1000, "Varnoks", "Varnoks" },
        { 10005, "Bauberichte", "Building reports" },
        { 10006, "Besprechungsprotokolle", "site meeting minutes" },
        { 10007, "Weiteres", "Other" },
        { 10008, "Externe Dokumente", "Externe Dokumente" },
        { 10106, "Externe Dokumente", "Externe Dokumente" },
        { 10150, "Allgemein", "General" },
        { 10162, "Großgeräteeinsatz", "Use of large equipment" },
        { 10222, "Bilder", "Images" },
        { 10227, "E-Mail Verteiler", "E-Mail distributor" },
        { 10300, "Mängelmanagement", "Snagging" },
        { 10301, "Pläne", "Plans" },
        { 10302, "Mängel", "Defects" },
        { 10001, "?", "?" },
        { 10004, "?", "?" },
        { 10999, "?", "?" },
    };
    for (int language : { SyncLanguageGerman, SyncLanguageEnglish }) {
        // Lives for one pass of the loop, so the original language is back before the next pass
        // sets its own.
        LanguageScope scope(language);
        for (const Case &c : cases)
            EXPECT_EQ(GetVarnokTypeName(c.id),
                QString::fromUtf8(language == SyncLanguageGerman ? c.de : c.en))
                << c.id;
    }
}

TEST_F(VarnokTypeTest, BinaryTypesAndRubricNumbers)
{
    // The mapping cannot be reversed: 10009 and 10107 share 25, and the groups 10150 and 10165
    // share 99. It also answers for IDs outside the registry list, such as 10002 with 201, and
    // gives 0 for an ID it has no number for.
    const std::pair<std::int32_t, std::int16_t> bins[] = { { 10098, 1 }, { 10001, 2 }, { 10100, 3 },
        { 10111, 4 }, { 10112, 5 }, { 10113, 6 }, { 10114, 7 }, { 10116, 8 }, { 10117, 9 },
        { 10118, 10 }, { 10119, 11 }, { 10120, 12 }, { 10121, 13 }, { 10122, 14 }, { 10115, 15 },
        { 10123, 16 }, { 10108, 17 }, { 10201, 18 }, { 10202, 19 }, { 10203, 20 }, { 10310, 21 },
        { 10311, 22 }, { 10312, 23 }, { 10313, 24 }, { 10009, 25 }, { 10107, 25 }, { 10210, 26 },
        { 10211, 27 }, { 10212, 28 }, { 10150, 99 }, { 10165, 99 }, { 10002, 201 }, { 10003, 202 },
        { 10004, 203 }, { 10400, 250 }, { 10401, 251 }, { 10402, 252 }, { 10102, 301 },
        { 10103, 302 }, { 10104, 303 }, { 10101, 304 }, { 10125, 305 }, { 10213, 1801 },
        { 10217, 1805 }, { 10999, 0 }, { 1000, 0 } };
    for (const auto &[id, bin] : bins)
        EXPECT_EQ(TypeIDToBinTypID(id), bin) << id;

    // A rubric's group and its record type give the same number, as 10151 and 10111 both give 1. 0
    // is a valid result, here for 10101, 10104 and 10150, and not a sign of failure; an ID without
    // a rubric throws instead.
    const std::pair<std::int32_t, int> rubrics[] = { { 10101, 0 }, { 10104, 0 }, { 10150, 0 },
        { 10111, 1 }, { 10151, 1 }, { 10117, 7 }, { 10123, 13 }, { 10163, 13 }, { 10108, 14 },
        { 10164, 14 }, { 10125, 18 }, { 10165, 18 } };
    for (const auto &[id, rubric] : rubrics)
        EXPECT_EQ(VKTypeIDToRubrikID(id), rubric) << id;
    // Written out instead of using EXPECT_THROW because the message is compared too. ADD_FAILURE
    // is reached only when nothing was thrown, and it does not throw itself, so the handler cannot
    // hide it.
    try {
        VKTypeIDToRubrikID(10100);
        ADD_FAILURE() << "no exception";
    } catch (const platform::rtl::Exception &e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral(
                "VKTypeIDToRubrikID(TypeID: 10100) -> not implemented for this RubrikID!"));
    }

    // The way back leads to the record type and not to the group: 1 gives 10111, never 10151.
    // Several numbers may share a type, as 50 and 10000 both give 10311.
    const std::pair<int, std::int32_t> holders[]
        = { { 1, 10111 }, { 5, 10115 }, { 13, 10123 }, { 14, 10108 }, { 18, 10125 }, { 50, 10311 },
              { 10000, 10311 }, { 116, 10211 }, { 117, 10210 } };
    // Compares pointers, so the function has to return the registered entry itself; a copy with
    // equal fields would fail.
    for (const auto &[rubric, id] : holders)
        EXPECT_EQ(GetRubrikDataInfos(rubric), TDataInfo::Get(id)) << rubric;
    try {
        // 15 lies in the gap between the known rubrics 14 and 18 and must be refused by an
        // exception, not answered with a neighbouring type or a null pointer.
        GetRubrikDataInfos(15);
        ADD_FAILURE() << "no exception";
    } catch (const platform::rtl::Exception &e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral(
                "GetRubrikDataInfos(RubrikID: 15) -> not implemented for this RubrikID!"));
    }
}

} // namespace
