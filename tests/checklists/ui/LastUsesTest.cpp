/*
 * Tests the list of last used checklists, which lives in two places: as rows of a tree widget and
 * as the [LastUsed] section of the settings file. Adding or removing a node changes the rows and
 * then writes the section anew from them, while loading goes the other way and checks each entry
 * against the known nodes. The fixture supplies the parts that share state: the global ConfigFile
 * path, the node lookup by ID and the widget. Tests change one side and read the other, often with
 * a hand-written file.
 */
#include "checklists/ui/LastUses.h"

#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/StruktureNode.h"
#include "platform/ini/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace checklists;

namespace {

// Global because a Qt message handler is a plain function and cannot carry a capture. It keeps its
// content until a test clears it.
QStringList capturedWarnings;

void captureWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        capturedWarnings << message;
}

// Structure nodes in memory (no database needed) and a settings file in a temporary folder.
class LastUsesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // ConfigFile is a global path used by the code under test, so each test points it into its
        // own temporary folder.
        ConfigFile = FDir.path() + QStringLiteral("/Configs.ini");
        root = AddStruktureChild(tree.Root(), false);
        root->Load(stProjTree);
        // The entry's text is in column 2, so the widget needs three columns.
        list.setColumnCount(3);
    }
    // The folder is deleted with the fixture, so the global path must not go on pointing into it.
    void TearDown() override { ConfigFile.clear(); }

    // Creates a node under the parent and enters it in the lookup that loading uses. Without a
    // GUID given, ID 7 gets "guid-7". A second node with the same ID takes the first one's place
    // in the lookup but not in the tree.
    TStruktureItemNode *add(TTreeListNode *parent, TStruktureType kind, int64_t id,
        const QString &name, const QString &guid = QString())
    {
        TStruktureItemNode *node = AddStruktureChild(parent, false);
        node->Load(stProjTree, kind, kind == stkFill ? csLink : csItem, 0, 0, 0, name,
            guid.isEmpty() ? QStringLiteral("guid-%1").arg(id) : guid, QString(), id, 0, 0, 0);
        nodes.insert(id, node);
        return node;
    }

    // A missing file reads as an empty string, the same as an empty one; use QFile::exists where
    // the difference matters.
    QString file() const
    {
        QFile f(ConfigFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Replaces the whole file, so no keys from earlier saves remain beside the text given.
    void writeFile(const QString &text)
    {
        QFile f(ConfigFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    QString key(const QString &name) const
    {
        return platform::ini::TIniFile(ConfigFile)
            .ReadString(QStringLiteral("LastUsed"), name, QStringLiteral("<none>"));
    }
    // The IDs of the rows from top to bottom, that is from newest to oldest.
    QStringList ids() const
    {
        QStringList result;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            result << QString::number(LastUsedID(&list, i));
        return result;
    }
    QStringList texts() const
    {
        QStringList result;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            result << list.topLevelItem(i)->text(2);
        return result;
    }

    QTemporaryDir FDir;
    TTreeList tree;
    TStruktureItemNode *root = nullptr;
    QHash<int64_t, TStruktureItemNode *> nodes;
    QTreeWidget list;
};

TEST_F(LastUsesTest, KeepsTheTwentyNewestAndWritesNoKeyBeyondThem)
{
    // Each new entry goes on top. After 21 of them the top row is 21 and row 19, the last, is 2.
    for (int id = 1; id <= 21; ++id)
        AddLastUsed(&list, add(root, stkList, id, QStringLiteral("Liste %1").arg(id)));
    ASSERT_EQ(list.topLevelItemCount(), 20);
    EXPECT_EQ(LastUsedID(&list, 0), 21);
    EXPECT_EQ(LastUsedID(&list, 19), 2); // the oldest, 1, is gone
    EXPECT_EQ(key(QStringLiteral("Count")), QStringLiteral("20"));
    // An entry holds image index, ID, GUID and text with "|" between them. The index is 4 for a
    // list and 5 for a fill, and the key number is padded to two digits.
    EXPECT_EQ(key(QStringLiteral("Item01")), QStringLiteral("4|21|guid-21|Liste 21"));
    EXPECT_EQ(key(QStringLiteral("Item20")), QStringLiteral("4|2|guid-2|Liste 2"));
    EXPECT_EQ(key(QStringLiteral("Item21")), QStringLiteral("<none>"));

    // A file with more than 20 entries loads them all; the next new entry trims to 20.
    QString text = QStringLiteral("[LastUsed]\nCount=25\n");
    // For i = 3 this adds node 103 and the line "Item03=4|103|guid-103|L3". The nodes are needed
    // because loading drops entries it cannot find in the lookup.
    for (int i = 1; i <= 25; ++i) {
        add(root, stkList, 100 + i, QStringLiteral("L%1").arg(i));
        text += QStringLiteral("Item%1=4|%2|guid-%2|L%3\n")
                    .arg(i, 2, 10, QLatin1Char('0'))
                    .arg(100 + i)
                    .arg(i);
    }
    writeFile(text);
    LoadLastUsed(&list, nodes);
    EXPECT_EQ(list.topLevelItemCount(), 25);
    // The new entry makes 26 rows, so the six oldest go in one step, not just one.
    AddLastUsed(&list, add(root, stkFill, 200, QStringLiteral("Neu")));
    EXPECT_EQ(list.topLevelItemCount(), 20);
    EXPECT_EQ(key(QStringLiteral("Count")), QStringLiteral("20"));
    // These keys were in the file before the save, so it has to delete old keys and not just write
    // the new ones over them.
    for (int i = 21; i <= 25; ++i)
        EXPECT_EQ(key(QStringLiteral("Item%1").arg(i)), QStringLiteral("<none>")) << i;
}

TEST_F(LastUsesTest, AddingMovesAnEntryUpAndLeavesTheTopAlone)
{
    TStruktureItemNode *a = add(root, stkList, 1, QStringLiteral("A"));
    TStruktureItemNode *b = add(root, stkList, 2, QStringLiteral("B"));
    AddLastUsed(&list, a);
    AddLastUsed(&list, b);
    const QString before = file();
    // Already on top: the file stays exactly as it was (no save).
    QFile::remove(ConfigFile);
    // With the file deleted, any save would create it again, so its absence afterwards proves that
    // nothing was written.
    AddLastUsed(&list, b);
    EXPECT_FALSE(QFile::exists(ConfigFile));
    // Puts the saved entries back so that the following move starts from a file that matches the
    // rows.
    writeFile(before);

    // Further down: moved to the top with its old text, although the node was renamed.
    a->SetValue(0, QStringLiteral("A renamed"));
    AddLastUsed(&list, a);
    EXPECT_EQ(ids(), (QStringList { "1", "2" }));
    EXPECT_EQ(texts(), (QStringList { "A", "B" }));
    EXPECT_EQ(key(QStringLiteral("Item01")), QStringLiteral("4|1|guid-1|A"));

    // Folders and projects never enter the list.
    AddLastUsed(&list, add(root, stkFolder, 3, QStringLiteral("Ordner")));
    AddLastUsed(&list, add(root, stkProject, 4, QStringLiteral("Projekt")));
    EXPECT_EQ(list.topLevelItemCount(), 2);
}

TEST_F(LastUsesTest, FillsInsideAProjectShowTheProjectName)
{
    TStruktureItemNode *project = add(root, stkProject, 1, QStringLiteral("Baustelle Süd"));
    TStruktureItemNode *folder = add(project, stkFolder, 2, QStringLiteral("Woche 3"));
    TStruktureItemNode *outside = add(root, stkFolder, 3, QStringLiteral("Lose"));
    const struct
    {
        TStruktureItemNode *node;
        const char *text;
    } cases[] = {
        { add(folder, stkFill, 10, QStringLiteral("Brandschutz")), "Brandschutz (Baustelle Süd)" },
        { add(outside, stkFill, 11, QStringLiteral("Rettungswege")), "Rettungswege" },
        { add(project, stkList, 12, QStringLiteral("Entwurf")), "Entwurf" },
    };
    // The project is searched for upwards through the parents: "Brandschutz" lies in a folder
    // inside it and still gets the name. "Entwurf" lies directly in the project but is a list, so
    // it gets none.
    for (const auto &c : cases)
        EXPECT_EQ(LastUsedText(c.node), QString::fromUtf8(c.text));
}

TEST_F(LastUsesTest, RemovingDropsEveryRowOfTheNodeButIgnoresFolders)
{
    TStruktureItemNode *a = add(root, stkList, 1, QStringLiteral("A"));
    TStruktureItemNode *b = add(root, stkList, 2, QStringLiteral("B"));
    // Shares ID 1 with list A, so removal by ID alone would take out A's row. It also replaces A
    // in the lookup, which does no harm as nothing is loaded here.
    TStruktureItemNode *folder = add(root, stkFolder, 1, QStringLiteral("Ordner mit ID 1"));
    AddLastUsed(&list, a);
    AddLastUsed(&list, b);
    // A folder whose ID equals a row's ID changes nothing.
    RemoveLastUsed(&list, folder);
    EXPECT_EQ(ids(), (QStringList { "2", "1" }));
    RemoveLastUsed(&list, b);
    EXPECT_EQ(ids(), QStringList { "1" });
    // Removing saves at once: the count goes down and the freed last key is deleted.
    EXPECT_EQ(key(QStringLiteral("Count")), QStringLiteral("1"));
    EXPECT_EQ(key(QStringLiteral("Item02")), QStringLiteral("<none>"));
}

TEST_F(LastUsesTest, LoadingKeepsOnlyKnownNodesAndSkipsDamagedEntries)
{
    // The GUIDs are given here so that the file below can repeat one in other letter case.
    add(root, stkList, 1, QStringLiteral("A"), QStringLiteral("aaaa-1"));
    add(root, stkList, 2, QStringLiteral("B"), QStringLiteral("bbbb-2"));
    add(root, stkFill, 3, QStringLiteral("C"), QStringLiteral("cccc-3"));
    add(root, stkList, 4, QStringLiteral("D"), QStringLiteral("dddd-4"));
    // Entries 1, 5 and 8 survive. Entry 2 has a known ID but its GUID differs in letter case, so
    // it is dropped like the unknown entry 6, without a warning. Entries 3, 4 and 7 cannot be read
    // and are logged.
    writeFile(QStringLiteral("[LastUsed]\n"
                             "Count=8\n"
                             "Item01=4|1|aaaa-1|Alter Text | mit Strich\n"
                             "Item02=4|2|BBBB-2|B\n" // GUID in another letter case
                             "Item03=x|3|cccc-3|C\n" // damaged image index
                             "Item04=ohne Trennzeichen\n" // no "|" at all
                             "Item05=5|3|cccc-3|C\n"
                             "Item06=4|99|eeee|gone\n" // no such node
                             "Item07=4|4x|dddd-4|D\n" // damaged ID
                             "Item08=4|4|dddd-4|D\n"));
    capturedWarnings.clear();
    // The handler applies to the whole process, so it is put back right after the load. No
    // assertion may stand in between, since a failing one would return with the handler still
    // installed.
    const QtMessageHandler previous = qInstallMessageHandler(captureWarning);
    LoadLastUsed(&list, nodes);
    qInstallMessageHandler(previous);
    // One log line per damaged entry, naming it; unknown nodes are dropped silently.
    ASSERT_EQ(capturedWarnings.size(), 3) << capturedWarnings.join(u'\n').toStdString();
    // The warnings come in the order of the entries in the file, so they can be compared by
    // position.
    const char *damaged[] = { "Item03", "Item04", "Item07" };
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(capturedWarnings[i].contains(QLatin1String(damaged[i])))
            << capturedWarnings[i].toStdString();
    EXPECT_EQ(ids(), (QStringList { "1", "3", "4" }));
    // The stored text is kept, "|" included.
    EXPECT_EQ(texts().first(), QStringLiteral("Alter Text | mit Strich"));
    // Loading does not rewrite the file; the next save rewrites the section from the rows.
    EXPECT_EQ(key(QStringLiteral("Count")), QStringLiteral("8"));
    SaveLastUsed(&list);
    EXPECT_EQ(key(QStringLiteral("Count")), QStringLiteral("3"));
    // Saving numbers the rows anew without gaps, so the former Item05 is now Item02.
    EXPECT_EQ(key(QStringLiteral("Item02")), QStringLiteral("5|3|cccc-3|C"));
    for (int i = 4; i <= 8; ++i)
        EXPECT_EQ(key(QStringLiteral("Item%1").arg(i, 2, 10, QLatin1Char('0'))), "<none>") << i;
}

// A damaged count far beyond the entries does not walk through keys that are not there.
TEST_F(LastUsesTest, HugeCountLoadsTheEntriesThereAre)
{
    add(root, stkList, 1, QStringLiteral("A"));
    add(root, stkList, 2, QStringLiteral("B"));
    // Item02 is left out on purpose: loading must go on past a gap and still find Item03.
    writeFile(QStringLiteral("[LastUsed]\nCount=2000000000\nItem01=3|2|guid-2|B\n"
                             "Item03=3|1|guid-1|A\n"));
    LoadLastUsed(&list, nodes);
    EXPECT_EQ(ids(), (QStringList { "2", "1" }));
    // The next open saves: it removes the entries there are (not two billion keys) and
    // writes the rows back.
    AddLastUsed(&list, nodes.value(1));
    EXPECT_EQ(key(QStringLiteral("Count")), QStringLiteral("2"));
    // Node 1 was the second row, so adding it moves it up and saves. Loaded rows keep their stored
    // index 3, although a list added afresh is written with 4.
    EXPECT_EQ(key(QStringLiteral("Item01")), QStringLiteral("3|1|guid-1|A"));
    EXPECT_EQ(key(QStringLiteral("Item02")), QStringLiteral("3|2|guid-2|B"));
    EXPECT_EQ(key(QStringLiteral("Item03")), "<none>");
}

// Saving removes every entry key there is, also those beyond a count that is too small.
TEST_F(LastUsesTest, SavingRemovesEntriesBeyondADamagedCount)
{
    add(root, stkList, 1, QStringLiteral("A"));
    // Item05 lies beyond the count, and item7 is an entry key in small letters without the leading
    // zero. ItemNote merely starts like an entry and has no number.
    writeFile(QStringLiteral("[LastUsed]\nCount=1\nItem01=3|1|guid-1|A\nItem05=3|9|guid-9|X\n"
                             "item7=3|8|guid-8|Y\nItemNote=kept\n"));
    LoadLastUsed(&list, nodes);
    SaveLastUsed(&list);
    EXPECT_EQ(key(QStringLiteral("Count")), QStringLiteral("1"));
    EXPECT_EQ(key(QStringLiteral("Item01")), QStringLiteral("3|1|guid-1|A"));
    EXPECT_EQ(key(QStringLiteral("Item05")), "<none>");
    EXPECT_EQ(key(QStringLiteral("Item7")), "<none>");
    // A key that is no entry stays.
    EXPECT_EQ(key(QStringLiteral("ItemNote")), QStringLiteral("kept"));
}

TEST_F(LastUsesTest, CaptionsWithLineBreaksAreWrittenWithBlanks)
{
    TStruktureItemNode *node
        = add(root, stkFill, 7, QStringLiteral("Prüfung\r\nvom Gerät\tneu\x01"));
    AddLastUsed(&list, node);
    // Carriage return and line feed become one blank each, hence the two blanks, and the tab
    // becomes one. The control character at the end leaves nothing behind. A line break written as
    // it is would split the entry over two lines of the file.
    EXPECT_EQ(key(QStringLiteral("Item01")), QStringLiteral("5|7|guid-7|Prüfung  vom Gerät neu"));
    EXPECT_EQ(key(QStringLiteral("Count")), QStringLiteral("1"));
    // The file still holds one well-formed entry that loads again.
    QTreeWidget again;
    again.setColumnCount(3);
    LoadLastUsed(&again, nodes);
    ASSERT_EQ(again.topLevelItemCount(), 1);
    EXPECT_EQ(LastUsedID(&again, 0), 7);
}

TEST_F(LastUsesTest, AMissingFileGivesAnEmptyListAndTheFirstSaveCreatesIt)
{
    // SetUp just sets the path, so there is no file yet and loading has to cope with that.
    LoadLastUsed(&list, nodes);
    EXPECT_EQ(list.topLevelItemCount(), 0);
    AddLastUsed(&list, add(root, stkList, 1, QStringLiteral("A")));
    EXPECT_TRUE(file().contains(QStringLiteral("[LastUsed]")));
}

} // namespace
