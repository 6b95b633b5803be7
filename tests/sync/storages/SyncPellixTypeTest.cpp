/*
 * Pins down the type table that RegisterPellixProduct adds to the shared TDataInfo registry, along
 * with the free functions and the TSynContextPX answers that go with it. The tests hold expected
 * values in local Case arrays, look the entries up by type ID and compare getter by getter. The
 * registry and the current library language are state that outlives a single test, so the fixture
 * registers before each test and LanguageScope puts the language back. A change to a registered
 * type therefore usually needs the matching row changed in more than one array.
 */
#include "sync/storages/SyncPellixType.h"
#include "sync/core/DataInfo.h"
#include "sync/storages/SynContextPX.h"
#include "sync/texts/SyncLanguage.h"

#include <gtest/gtest.h>

using namespace synchronisation;

namespace {

// Switches the library language for one test and back.
struct LanguageScope
{
    // The initialiser reads the current language before the body replaces it; saving it inside the
    // body after SetLanguage would store the new ID and restore nothing.
    explicit LanguageScope(int id)
        : old(GetLanguage())
    {
        SetLanguage(id);
    }
    // Runs however the scope is left, including the early return of a failed ASSERT, so later
    // tests don't inherit the language.
    ~LanguageScope() { SetLanguage(old); }
    int old;
};

class PellixTypeTest : public ::testing::Test
{
protected:
    // GoogleTest calls this before each test of the fixture, so registration is repeated within
    // one process. The count of 17 in the first test relies on repeats adding no second entry.
    void SetUp() override { RegisterPellixProduct(); }
};

TEST_F(PellixTypeTest, EntriesInOrderWithTheirTablesAndIcons)
{
    struct Case
    {
        std::int32_t id;
        const char *name;
        // hashAt is 1 for most types, 0 for 29001 and 29002, and 20203 for the two link types
        // 20304 and 20305.
        std::int32_t group, hashAt;
        const char *table, *sortField;
        // expanded is 61 for the five folder types, whose normal icon is 60, and -1 for the
        // others.
        std::int32_t icon, expanded;
    };
    const Case cases[] = {
        { 20101, "Root (Templates)", 100, 1, "[Strukture]", "", 63, -1 },
        { 20102, "Root (Data)", 100, 1, "[Strukture]", "", 63, -1 },
        { 20105, "Folder (Templates)", 20001, 1, "[Strukture]", "", 60, 61 },
        { 20103, "Folder", 20001, 1, "[Strukture]", "", 60, 61 },
        { 20104, "Folder (Project)", 20001, 1, "[Strukture]", "", 60, 61 },
        { 20201, "Project", 20003, 1, "[Strukture]", "", 62, -1 },
        { 20202, "List (Template)", 20002, 1, "[Strukture]", "", 65, -1 },
        { 20203, "List (Project, Link)", 20002, 1, "[Strukture]", "", 66, -1 },
        { 20204, "List (Project, Copy)", 20002, 1, "[Strukture]", "", 67, -1 },
        { 20205, "List (Project, Lock)", 20002, 1, "[Strukture]", "", 68, -1 },
        { 29001, "Folder (Layouts)", 0, 0, "", "", 60, 61 },
        { 29002, "Folder (Sonstiges)", 0, 0, "", "", 60, 61 },
        { 20301, "List-Item (Template)", 0, 1, "[Checklists]", "Sort", 9, -1 },
        { 20302, "List-Item (Project)", 0, 1, "[Checklists]", "Sort", 9, -1 },
        { 20303, "List-Image (Project)", 0, 1, "[Images]", "Sort", 11, -1 },
        { 20304, "List-Item (Link)", 0, 20203, "[Checklists]", "Sort", 9, -1 },
        { 20305, "List-Image (Link)", 0, 20203, "[Images]", "Sort", 11, -1 },
    };
    // The product's entries follow the generic ones in the registration order.
    QList<std::int32_t> order;
    for (TDataInfo *info : TDataInfo::GetTypeInfo())
        if (info->TypeID() > 20000)
            order << info->TypeID();
    // Must be fatal: the loop below indexes order once per row, and the 17 rows stay in range only
    // if the list has 17 elements too.
    ASSERT_EQ(order.size(), 17);
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(order[i++], c.id);
        TDataInfo *info = TDataInfo::Get(c.id);
        // Stops the whole test on a missing type, because the checks below dereference the
        // pointer.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->DataTypeName(), QString::fromUtf8(c.name));
        EXPECT_EQ(info->GroupID(), c.group);
        EXPECT_EQ(info->HashAtTypeID(), c.hashAt);
        EXPECT_EQ(info->DataTypeIcon(), c.icon);
        EXPECT_EQ(info->ExpandedIcon(), c.expanded);
        // Both sides are held to the same expectations, so a table or sort field changed for one
        // database alone fails here.
        for (TDatabaseInfo *db : { info->LocalDatabase(), info->OtherDatabase() }) {
            ASSERT_NE(db, nullptr);
            EXPECT_EQ(db->TableName(), QString::fromUtf8(c.table));
            EXPECT_EQ(db->SortFieldName(), QString::fromUtf8(c.sortField));
            // Tests the first character of the name. 29001 and 29002 have no table, so their
            // database objects must exist but their field names are not checked.
            if (*c.table) {
                EXPECT_EQ(db->ParentIDFieldName(), "ParentID");
                EXPECT_EQ(db->GuIDFieldName(), "UniqueID");
                EXPECT_TRUE(db->CheckLowerCaseGuID());
                EXPECT_FALSE(db->InSeparate());
            }
        }
    }
}

TEST_F(PellixTypeTest, BehaviourFields)
{
    struct Case
    {
        std::int32_t id;
        TDataVisibility vis;
        TSyncVisibility button, status;
        TSyncLoadingVisibility loading, logging;
        // The rows fill these flags by position with 0 or 1. For 20303 the tail 1, 1, 1, 0 means
        // selectable, statusable, picture and not dummy. Brace initialisation rejects any other
        // integer constant, but two swapped flags still compile.
        bool actAsDir, removeOnEmpty, stableIDs, syncParent, autoExpand, selectable, statusable,
            picture, dummy;
    };
    const Case cases[] = {
        { 20101, showAlways, svHide, svHide, lvAlways, lvAlways, 0, 0, 1, 0, 1, 0, 0, 0, 0 },
        { 20102, showAlways, svHide, svHide, lvAlways, lvAlways, 0, 0, 1, 0, 1, 0, 0, 0, 0 },
        { 20105, showHasVisibleChild, svHideOnNotNewAndNoChildChanges, svShow, lvAlways, lvAlways,
            1, 1, 0, 0, 0, 1, 0, 0, 0 },
        { 20103, showHasVisibleChild, svHideOnNotNewAndNoChildChanges, svShow, lvAlways, lvAlways,
            1, 1, 0, 0, 0, 1, 0, 0, 0 },
        { 20104, showHasVisibleChild, svHideOnNotNewAndNoChildChanges, svShow, lvAlways, lvAlways,
            1, 1, 0, 0, 0, 1, 0, 0, 0 },
        { 20201, showAlways, svShow, svShow, lvAlways, lvAlways, 0, 1, 0, 1, 0, 1, 1, 0, 0 },
        { 20202, showAlways, svShow, svShow, lvShowAll, lvAlways, 0, 1, 0, 1, 0, 1, 1, 0, 0 },
        { 20203, showAlways, svShow, svShow, lvNever, lvAlways, 0, 1, 0, 1, 0, 1, 1, 0, 0 },
        { 20204, showAlways, svShow, svShow, lvShowAll, lvAlways, 0, 1, 0, 1, 0, 1, 1, 0, 0 },
        { 20205, showAlways, svShow, svShow, lvShowAll, lvAlways, 0, 1, 0, 1, 0, 1, 1, 0, 0 },
        { 29001, showAllNotEmpty, svHide, svShow, lvAlways, lvNever, 0, 0, 0, 1, 0, 0, 0, 0, 1 },
        { 29002, showAllNotEmpty, svHide, svShow, lvAlways, lvNever, 0, 0, 0, 1, 0, 0, 0, 0, 1 },
        { 20301, showAll, svHideOrConflict, svShow, lvAlways, lvNever, 0, 1, 0, 0, 0, 1, 1, 0, 0 },
        { 20302, showAll, svHideOrConflict, svShow, lvAlways, lvNever, 0, 1, 0, 0, 0, 1, 1, 0, 0 },
        { 20303, showAll, svHideOrConflict, svShow, lvAlways, lvAlways, 0, 1, 0, 0, 0, 1, 1, 1, 0 },
        { 20304, showNot, svHideOrConflict, svShow, lvAlways, lvNever, 0, 1, 0, 0, 0, 1, 1, 0, 0 },
        { 20305, showNot, svHideOrConflict, svShow, lvAlways, lvAlways, 0, 1, 0, 0, 0, 1, 1, 1, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const TDataInfo *info = TDataInfo::Get(c.id);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->Visibility(), c.vis);
        EXPECT_EQ(info->ButtonVisibility(), c.button);
        EXPECT_EQ(info->StatusVisibility(), c.status);
        EXPECT_EQ(info->LoadingVisibility(), c.loading);
        EXPECT_EQ(info->LoggingVisibility(), c.logging);
        EXPECT_EQ(info->ActAsDirectory(), c.actAsDir);
        EXPECT_EQ(info->RemoveOnEmpty(), c.removeOnEmpty);
        EXPECT_EQ(info->HasStableIDs(), c.stableIDs);
        EXPECT_EQ(info->IsSyncParent(), c.syncParent);
        EXPECT_EQ(info->AutoExpand(), c.autoExpand);
        EXPECT_EQ(info->IsSelectable(), c.selectable);
        EXPECT_EQ(info->IsStatusable(), c.statusable);
        // One flag drives three checks: 20303 and 20305 must be both file and picture types and
        // have the "/Images/" path, while the others have an empty path.
        EXPECT_EQ(info->IsFileDataType(), c.picture);
        EXPECT_EQ(info->IsBildDataType(), c.picture);
        EXPECT_EQ(info->PathOnDevice(), c.picture ? "/Images/" : "");
        EXPECT_EQ(info->IsDummy(), c.dummy);
        // Needing a GUID is the exact opposite of being a dummy, so 29001 and 29002 are the two
        // types that don't.
        EXPECT_EQ(info->NeedGuID(), !c.dummy);
        // From here on the values are the same for all 17 types, so they have no column; a type
        // that differs would need one.
        EXPECT_TRUE(info->DirectionOnButton());
        EXPECT_FALSE(info->EqualiseOnParentNew());
        EXPECT_FALSE(info->HasPersonData());
        EXPECT_FALSE(info->IsSortDataType());
        EXPECT_FALSE(info->IsComparable());
        EXPECT_FALSE(info->IdenticalIfChildNone());
        EXPECT_EQ(info->ChildTypeID(), 0);
    }
}

TEST_F(PellixTypeTest, OverrideGuIDsNamesAndSortTexts)
{
    struct Case
    {
        std::int32_t id;
        const char *guid;
        // Shows which input a type sorts by. 20103 returns the text, the roots and dummies return
        // a constant, and 20301 turns 5 into "I0000000005". The padding to ten digits keeps text
        // order equal to number order, so 5 comes before 10.
        const char *sortOf5AndText; // sort text of Sort 5, Text "abc"
    };
    const Case cases[] = {
        { 20101, "{95c89c60-e8c8-4e79-8cd4-461260bf0853}", "2" },
        { 20102, "{8463bcaf-eb06-4b3a-879f-8f6827aaf2e8}", "1" },
        { 29001, "{3219e66f-2f8b-4b6b-a4ff-735c8f62b9da}", "#A" },
        { 29002, "{f64ad00f-82d3-4450-b457-c9879819fa14}", "#B" },
        { 20103, nullptr, "abc" },
        { 20201, nullptr, "abc" },
        { 20301, nullptr, "I0000000005" },
        { 20305, nullptr, "B0000000005" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const TDataInfo *info = TDataInfo::Get(c.id);
        // A null guid in the row expects a null QUuid, meaning the type has no fixed GUID.
        EXPECT_EQ(info->OverrideGuID(), c.guid ? QUuid(QString::fromLatin1(c.guid)) : QUuid());
        // A name override must be present for exactly the types that have a fixed GUID.
        EXPECT_EQ(bool(info->OverrideName()), c.guid != nullptr);
        EXPECT_EQ(info->GetSortText(5, QStringLiteral("abc")), QString::fromUtf8(c.sortOf5AndText));
    }
}

TEST_F(PellixTypeTest, TypeNamesByLanguage)
{
    struct Case
    {
        int language;
        std::int32_t id;
        const char *text;
    };
    // Language 1036 has no texts of its own here and yields the English "Projects". An ID without
    // a name, such as 20301 or 4, yields "?".
    const Case cases[] = {
        { 1031, 20101, "Listen (Entwürfe)" },
        { 1031, 20102, "Projekte" },
        { 1031, 29001, "Layouts" },
        { 1031, 29002, "Sonstiges / Bemerkungen" },
        { 1031, 20301, "?" },
        { 1033, 20101, "Lists (drafts)" },
        { 1033, 20102, "Projects" },
        { 1033, 29001, "Layouts" },
        { 1033, 29002, "Miscellaneous / Remarks" },
        { 1036, 20102, "Projects" },
        { 1033, 4, "?" },
    };
    for (const Case &c : cases) {
        // Lives for one pass of the loop, so the previous language is back before the next row
        // sets its own.
        LanguageScope lang(c.language);
        EXPECT_EQ(GetPellixTypeName(c.id), QString::fromUtf8(c.text)) << c.language << " " << c.id;
    }
    LanguageScope lang(1031);
    // The display text follows the current language, unlike DataTypeName, which is "Root (Data)"
    // for this type.
    EXPECT_EQ(TDataInfo::Get(20102)->DisplayText(), "Projekte");
}

TEST_F(PellixTypeTest, SpecialRowTexts)
{
    struct Case
    {
        std::int32_t type;
        const char *de, *en; // nullptr: not a special row
    };
    const Case cases[] = {
        { 6, "[Textblock]", "[Text-Block]" },
        { 100, "[Seitenkopf]", "[Page-Header]" },
        { 101, "[Eingangstext]", "[File-Header]" },
        { 102, "[Tabellenkopf]", "[Table-Header]" },
        { 200, "[Seitenfuß]", "[Page-Footer]" },
        { 201, "[Abschlußtext]", "[File-Footer]" },
        { 202, "[Seitenumbruch]", "[Page-Break]" },
        { 1, nullptr, nullptr },
        { 2, nullptr, nullptr },
        { 3, nullptr, nullptr },
        { 4, nullptr, nullptr },
        { 5, nullptr, nullptr },
        { 7, nullptr, nullptr },
    };
    for (int language : { 1031, 1033 }) {
        LanguageScope lang(language);
        for (const Case &c : cases) {
            // Preset with a marker, so the check below can tell an untouched string from a
            // replaced one.
            QString text = QStringLiteral("own");
            const bool special = GetSpecialRowText(c.type, text);
            EXPECT_EQ(special, c.de != nullptr) << c.type;
            // A null de expects "own": for an ordinary row the function returns false and must
            // leave the caller's text alone.
            const char *expected = c.de ? (language == 1031 ? c.de : c.en) : "own";
            EXPECT_EQ(text, QString::fromUtf8(expected)) << c.type << " " << language;
        }
    }
}

TEST_F(PellixTypeTest, RowMappings)
{
    struct Case
    {
        std::int32_t type;
        bool inTemplates, inProjects;
        std::int32_t expected;
    };
    // The flags matter for type 0: in projects gives 20104 even if also in templates, templates
    // alone gives 20105, and neither gives 20103. Type 7 falls back to the plain folder 20103, and
    // type 3 gives 20203 with both flags set or both clear.
    const Case cases[] = {
        { 0, true, true, 20104 },
        { 0, false, true, 20104 },
        { 0, true, false, 20105 },
        { 0, false, false, 20103 },
        { 7, false, false, 20103 },
        { 1, false, false, 20201 },
        { 2, true, false, 20202 },
        { 3, true, true, 20203 },
        { 3, false, false, 20203 },
        { 4, false, true, 20204 },
        { 5, false, true, 20205 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(TreeTypeToTypeID(c.type, c.inTemplates, c.inProjects), c.expected)
            << c.type << " " << c.inTemplates << c.inProjects;
    // Runs past the list types to 6 and 7, so that other row types are also shown to have neither
    // children nor pictures.
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(HasChildRows(t), t == 2) << t;
        EXPECT_EQ(CanHavePictures(t), t == 3 || t == 5) << t;
    }
}

TEST_F(PellixTypeTest, SecondRegistrationKeepsTheFirstEntry)
{
    TDataInfo *first = TDataInfo::Get(20303);
    RegisterPellixDataInfos();
    // Reuses the registered ID 20303 with a different table and name, so that any overwrite would
    // show in the checks below.
    TDataInfoValues again = TDataInfoValues::Create(20303, 1, 0);
    again.LocalDatabase = new TDatabaseInfo(QStringLiteral("[Other]"), false);
    again.OtherDatabase = new TDatabaseInfo(QStringLiteral("[Other]"), false);
    again.DataTypeName = QStringLiteral("late");
    // Compares pointers: Add must hand back the entry already registered, which keeps pointers
    // obtained earlier usable.
    EXPECT_EQ(TDataInfo::Add(again), first);
    EXPECT_EQ(TDataInfo::Get(20303)->DataTypeName(), "List-Image (Project)");
    EXPECT_EQ(TDataInfo::Get(20303)->LocalDatabase()->TableName(), "[Images]");
}

TEST_F(PellixTypeTest, SwitchAnswers)
{
    TSynContextPX px;
    EXPECT_FALSE(px.UsesProjectRegister());
    // The selection starts at the data root 20102, not at the template root 20101.
    EXPECT_EQ(px.GetSelectRootType(), 20102);
    {
        // The inner block ends this scope before the next one begins, so the second scope saves
        // the original language and not 1031.
        LanguageScope lang(1031);
        EXPECT_EQ(px.GetSelectRootText(), "Alle Projekte");
    }
    LanguageScope lang(1033);
    EXPECT_EQ(px.GetSelectRootText(), "All projects");
    // A root and a dummy type stand for the types that get no empty data object, so callers must
    // expect null.
    EXPECT_EQ(px.CreateEmptyData(20101), nullptr);
    EXPECT_EQ(px.CreateEmptyData(29001), nullptr);
}

} // namespace
