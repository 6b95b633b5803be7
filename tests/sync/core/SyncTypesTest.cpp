/*
 * Pins down the parts of the sync types that other code relies on as plain numbers or texts:
 * enumerator values, the one-byte form of the change set, the mapping from side to tree, and the
 * exception messages with their class tree. The message test depends on shared state, the language
 * set through SetLanguage, so the order of its checks matters. It first expects the German
 * default, then switches through both languages and sets German again before the checks that
 * follow.
 */
#include "sync/core/SyncTypes.h"

#include "sync/texts/SyncLanguage.h"

#include <gtest/gtest.h>

using namespace synchronisation;

namespace {

TEST(SyncTypesTest, OrdinalsFollowTheDeclarationOrder)
{
    // The name is kept beside the number because a failed comparison of two integers would not
    // tell which enumerator has moved.
    const struct
    {
        const char *name;
        int ordinal, expected;
    } cases[] = {
        { "syncSideOther", syncSideOther, 1 },
        { "syncTreeAll", syncTreeAll, 2 },
        { "syncBackup", syncBackup, 5 },
        { "syncFile", syncFile, 6 },
        { "atSynchronous", atSynchronous, 2 },
        { "syncFindNone", syncFindNone, 7 },
        { "editBoth", editBoth, 2 },
        { "syncLoadDefault", syncLoadDefault, 3 },
        { "sbTwo", sbTwo, 2 },
        { "bhInUse", bhInUse, 1 },
        { "syncSRSError", syncSRSError, 4 },
        { "syncDeleteOther", syncDeleteOther, 4 },
        { "syncSelIcoBoth", syncSelIcoBoth, 3 },
        { "syncOnOther", syncOnOther, 2 },
        { "syncToOther", syncToOther, 2 },
        { "lsFailed", lsFailed, 3 },
        { "syncInitObjCiTunes", syncInitObjCiTunes, 8 },
        { "syncInitAppToOld", syncInitAppToOld, 12 },
        { "syncUnsupported_InUse", syncUnsupported_InUse, 7 },
        { "syncUnsupported_Vers", syncUnsupported_Vers, 11 },
        { "syncItmStat_OnlyLocal", syncItmStat_OnlyLocal, 9 },
        { "syncItmStat_Ignored", syncItmStat_Ignored, 13 },
        { "syncCldStat_None", syncCldStat_None, 5 },
        { "syncItm_DataChange", syncItm_DataChange, 4 },
        { "syncItm_FileChange", syncItm_FileChange, 7 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.ordinal, c.expected) << c.name;
}

TEST(SyncTypesTest, ChangeSetIsOneByte)
{
    static_assert(sizeof(TSyncItmChanges) == 1);
    EXPECT_EQ(TSyncItmChanges::All().Byte(), 255);
    // An enumerator's ordinal is its bit position: 5 is 1 + 4, so these two members hold bits 0
    // and 2. syncItm_FileChange has ordinal 7 and gives 1 << 7 = 128, the highest bit that fits in
    // the byte.
    EXPECT_EQ(TSyncItmChanges({ syncItm_EditChange, syncItm_NameChange }).Byte(), 5);
    EXPECT_EQ(TSyncItmChanges({ syncItm_FileChange }).Byte(), 128);
    TSyncItmChanges set = TSyncItmChanges::FromByte(255);
    set.Exclude(syncItm_MetaChange);
    // Excluding a member clears its own bit alone: 255 - 64 = 191 leaves the other seven set.
    EXPECT_EQ(set.Byte(), 255 - 64);
    EXPECT_FALSE(set.Contains(syncItm_MetaChange));
    EXPECT_TRUE(set.Contains(syncItm_FileChange));
    EXPECT_TRUE(TSyncItmChanges().IsEmpty());
}

TEST(SyncTypesTest, SideToTree)
{
    EXPECT_EQ(SideToTree(syncSideLocal), syncTreeLocal);
    EXPECT_EQ(SideToTree(syncSideOther), syncTreeOther);
}

TEST(SyncTypesTest, ExceptionTextsInBothLanguages)
{
    const struct
    {
        int language;
        QString load, save;
    } cases[] = {
        { 1031, "Die Datei \"/a/b.db3\" wurde nicht gefunden oder konnte nicht geöffnet werden.",
            "Die Datei \"/a/b.db3\" konnte nicht geschrieben werden." },
        { 1033, "The file \"/a/b.db3\" couldn't be found or couldn't be opened.",
            "The file \"/a/b.db3\" couldn't be written." },
    };
    // Before any language is picked the German rows are used.
    EXPECT_EQ(ELoadFileException("/a/b.db3").Message(), cases[0].load);
    for (const auto &c : cases) {
        // The language has to be set before the exceptions are built and asked for their text.
        SetLanguage(c.language);
        const ELoadFileException load("/a/b.db3");
        const ESaveFileException save("/a/b.db3");
        EXPECT_EQ(load.Message(), c.load) << c.language;
        EXPECT_EQ(save.Message(), c.save) << c.language;
        EXPECT_EQ(load.FilePath(), "/a/b.db3");
    }
    // The loop ends on 1033, so without this call the German text expected next would not be
    // produced.
    SetLanguage(SyncLanguageGerman);
    // A path holding the pattern's own marker is taken as it is.
    EXPECT_EQ(ESaveFileException("/%s/x").Message(),
        "Die Datei \"/%s/x\" konnte nicht geschrieben werden.");

    // The language is German at this point, yet the expected text is English: this message does
    // not follow SetLanguage. The expected version comes first, the found one second.
    const EMinAppVersionException tooOld(12, 9);
    EXPECT_EQ(tooOld.Message(),
        "A app having a database-version of 12 was expected but a version of 9 was found.");
    EXPECT_EQ(tooOld.ExpectedVersion(), 12);
    EXPECT_EQ(tooOld.FoundVersion(), 9);

    // The classes callers catch by their bases.
    try {
        // Thrown as the derived class and caught by a base reference, so the handler is entered
        // only if EFatalException derives publicly from ETextException. The cast then checks for
        // ESyncException at run time.
        throw EFatalException("stop", "TSyncFullProcess.Execute(..)");
    } catch (const ETextException &e) {
        EXPECT_EQ(e.FunktionName(), "TSyncFullProcess.Execute(..)");
        EXPECT_NE(dynamic_cast<const ESyncException *>(&e), nullptr);
    }
    EXPECT_THROW(throw EMaxAppVersionException(1, 2), EAppVersionException);
    EXPECT_THROW(throw ESaveFileException("x"), EFileException);
}

} // namespace
