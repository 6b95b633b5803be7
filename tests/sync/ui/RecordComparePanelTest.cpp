// The record compare on the diary's own databases: the host's main database and an app
// database in a backup folder, loaded into one comparison tree. A report's time part (author
// and times) is compared, the choice saved, and both databases and a fresh comparison read back.
#include "DiaryRunComparison.h"
#include "VarnokPictures.h"

#include "platform/rtl/DateTime.h"
#include "sync/core/AsyncTask.h"
#include "sync/core/SyncHddIOHandler.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncSQLiteStorageVK.h"
#include "sync/ui/CompareView.h"
#include "sync/ui/RecordCompare.h"
#include "sync/ui/SyncTreeLock.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// Identifies the one report that SetUp adds to the host. The tests that edit the app's report pass
// the same id to appEdit.
const QUuid Report(QStringLiteral("{7a000000-0000-4000-8000-0000000000c1}"));
// The row type that timeRow() searches for below the book row.
constexpr std::int32_t TimePart = 10101;
// The lines of the time part: date, from, till, author.
constexpr int AuthorLine = 3;
constexpr int FromLine = 1;

// The callbacks of ShowCompare and SaveCompare are waited for here by running the event loop in
// slices of at most 10 ms. The condition is asked once more on return, so an answer that arrives
// in the last slice before the timeout still counts as success.
bool serveUntil(const std::function<bool()> &Done, int TimeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!Done() && timer.elapsed() < TimeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return Done();
}

// Searches depth first and returns the first row of the type: a row is tested before its children,
// and its children before its next sibling. Parent itself is not tested. A null Parent gives
// nullptr, so the result of a book lookup can be passed on unchecked.
TSyncTreeData *findRow(TSyncTreeData *Parent, std::int32_t Type)
{
    for (int i = 0; Parent && i < Parent->ItemCount(); ++i) {
        TSyncTreeData *row = Parent->Items(i);
        if (row->TypeID() == Type)
            return row;
        if (TSyncTreeData *found = findRow(row, Type))
            return found;
    }
    return nullptr;
}

// Wraps a storage in a shared_ptr whose deleter does nothing, because the comparison object c
// stays its owner. The pointer keeps nothing alive: the storage must outlast whoever holds it.
std::shared_ptr<TSyncStorage> held(TSyncStorage *Storage)
{
    return std::shared_ptr<TSyncStorage>(Storage, [](TSyncStorage *) { });
}

class RecordComparePanel : public ::testing::Test
{
protected:
    // The order matters. The host's data must be complete before the load, and the run must have
    // copied the selected rows before the app database is reopened. Only then is the panel built,
    // on a view that is already sized and shown.
    void SetUp() override
    {
        // A report the run has copied to the app, so that both sides hold its time part.
        c.addHostReport(Report, 0, QStringLiteral("B 1"), 1);
        c.dbs.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name]"));
        // Derived fixtures add their host rows here. Because this comes before the first load and
        // run, those rows are copied to the app with the report, and a test then finds them on
        // both sides.
        beforeFirstLoad();
        c.load();
        c.autoSelect(c.bookRow(QStringLiteral("Haus 1")));
        c.run();
        c.reopenApp();
        view.resize(900, 600);
        view.show();
        TRecordCompareHost host;
        // The callbacks read c.local, c.other and c.root when they are called, not when they are
        // set. A test can therefore replace the storages or the tree after SetUp, and the panel
        // gets the new ones.
        host.Storages = [this](TSyncTreeData *) {
            return TRecordCompareHost::TStorages(held(c.local.get()), held(otherSide()));
        };
        host.TreeRoot = [this] { return c.root.get(); };
        host.BeginUse = [this] { ++uses; };
        // The count goes down before the hook runs, so a hook sees the use as already ended. Tests
        // expect uses to be 0 afterwards, on failure as well as on success, which means every
        // BeginUse had its EndUse.
        host.EndUse = [this] {
            --uses;
            if (onEndUse)
                onEndUse();
        };
        host.SetHeader = [this](const QString &Text) { header = Text; };
        host.SetReadOnlyNote = [this](bool Visible) { readOnlyNote = Visible; };
        compare = std::make_unique<TRecordCompare>(&view, std::move(host));
    }
    void TearDown() override
    {
        // The panel goes first and the wait follows, while the view and the databases in c still
        // exist. A task that is still running therefore finishes before the members it may use are
        // destroyed.
        compare.reset();
        WaitForAsyncTasks();
    }
    virtual TSyncStorage *otherSide() { return c.other.get(); }
    virtual void beforeFirstLoad() { }

    // Searched anew on every call, since a load can replace the rows. Gives nullptr if the book or
    // its time part is not in the tree.
    TSyncTreeData *timeRow() { return findRow(c.bookRow(QStringLiteral("Haus 1")), TimePart); }

    // Loads the time part's two records into the view; the callback's answer.
    bool show()
    {
        TSyncTreeData *row = timeRow();
        return row && showRow(row);
    }
    bool showRow(TSyncTreeData *Row)
    {
        // -1 means no answer yet, 0 failure and 1 success. A timeout leaves -1, which fails the
        // expectation below and also makes the function return false.
        int answer = -1;
        compare->ShowCompare(Row, [&answer](bool Success) { answer = Success ? 1 : 0; });
        EXPECT_TRUE(serveUntil([&answer] { return answer >= 0; }));
        return answer == 1;
    }
    bool save()
    {
        int answer = -1;
        compare->SaveCompare([&answer](bool Success) { answer = Success ? 1 : 0; });
        EXPECT_TRUE(serveUntil([&answer] { return answer >= 0; }));
        // The comparison is cleared whether or not the save succeeded, so the next show starts
        // without a current row. Tests read LastErrorText() after this point and rely on the text
        // outliving the clearing.
        compare->ClearCompare();
        return answer == 1;
    }
    QString shown(int Line, bool Other)
    {
        TCompareLine *line = view.GetLine(Line);
        // findChild looks only at descendants, so it finds an edit inside a container widget but
        // not a widget that is itself the QLineEdit. The cast below covers that second case. A
        // line with neither gives an empty string.
        auto *edit = (Other ? line->OtherEdit() : line->LocalEdit())->findChild<QLineEdit *>();
        if (!edit)
            edit = qobject_cast<QLineEdit *>(Other ? line->OtherEdit() : line->LocalEdit());
        return edit ? edit->text() : QString();
    }
    QString hostAuthor()
    {
        // value(0) gives an empty string when there is no row, so a missing report shows up as a
        // wrong author instead of an index error.
        return c.dbs.MainRows(QStringLiteral("SELECT [Ersteller] FROM [Baubericht]")).value(0);
    }
    QString appAuthor()
    {
        return c.appRows(QStringLiteral("SELECT [ersteller] FROM [berichte]")).value(0);
    }
    // Rows of the host's book file as it is now, each column as text.
    QStringList bookRows(const QString &Sql) const
    {
        // Opens its own connection to the book file, so what it reads is what has reached the
        // file, not what a storage object may still hold in memory.
        TSQLite3Database book;
        book.Open(c.dbs.BookPath(1));
        std::unique_ptr<TSQLite3Statement> read(book.Prepare(Sql));
        QStringList rows;
        // The loop takes one row for each time Step() answers 100 and ends on any other answer.
        // Columns are joined with a bar, so a contact reads as "Firma Zwei|Mustermann|Max|0711 9".
        while (read->Step() == 100) {
            QStringList columns;
            for (int i = 0; i < read->ColumnCount(); ++i)
                columns << read->ColumnAsText(i);
            rows << columns.join(QLatin1Char('|'));
        }
        return rows;
    }
    // An app edit as the app writes it: the column and the row's stamp, days ahead.
    void appTableEdit(const QString &Table, const QString &Column, const QString &Value, double Days = 1)
    {
        // On the file a save wrote back.
        c.reopenApp();
        // Table and column names cannot be bound as parameters, so they are put into the text,
        // while value and stamp are bound. There is no WHERE: all rows of the table change, which
        // suits tests that have a single row in it.
        auto statement = c.dbs.AppContext().Prepare(
            QStringLiteral("UPDATE [%1] SET [%2]=?1, [myChanged]=?2").arg(Table, Column));
        statement->BindText(1, Value);
        // Adding 1 to a TDateTime is one day. A stamp in the future is later than anything the
        // host was given before, so the comparison preselects the app's side.
        statement->BindDateTime(2, TrimMilliseconds(platform::rtl::Now()) + Days);
        statement->StepAndReset();
    }
    // After a reload: the time part's status, then again after a host edit of the author.
    std::pair<int, int> statusAfterReloadAndHostEdit()
    {
        c.load();
        TSyncTreeData *row = timeRow();
        // -1 stands for a row that is not in the tree. The pointer is fetched again after the
        // second load instead of being reused.
        const int reloaded = row ? int(row->ItmStatus()) : -1;
        // Later than the app's edit of a day ahead.
        c.dbs.Main().ExecSQL(
            QStringLiteral("UPDATE [Baubericht] SET [Ersteller]=?1, [LastChange]=?2"),
            { QStringLiteral("Später"), db::VarFromDateTime(TrimMilliseconds(platform::rtl::Now()) + 2) });
        c.load();
        row = timeRow();
        return { reloaded, row ? int(row->ItmStatus()) : -1 };
    }

    // Declared before the view and the panel, hence destroyed after them: the panel's callbacks
    // reach into this object.
    DiaryComparison c;
    TCompareView view { nullptr, 96 };
    std::unique_ptr<TRecordCompare> compare;
    QString header;
    // Starts as true so that a later false proves the panel really reported a writable side,
    // rather than never having called the host.
    bool readOnlyNote = true;
    int uses = 0;
    std::function<void()> onEndUse;
};

// After the run both sides hold the same record with the same stamp, and a tie preselects the
// local side.
TEST_F(RecordComparePanel, EqualStampsChooseTheLocalSideAndTheLinesStayForTheSameType)
{
    ASSERT_TRUE(show()) << compare->LastErrorText().toStdString() << '\n'
                        << c.log->lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(uses, 0);
    EXPECT_EQ(header, QStringLiteral("Vergleichen: Erfasser & Zeitraum"));
    EXPECT_FALSE(readOnlyNote);
    ASSERT_EQ(view.LineCount(), 4);
    EXPECT_EQ(shown(AuthorLine, false), QStringLiteral("Schulze"));
    EXPECT_EQ(shown(AuthorLine, true), QStringLiteral("Schulze"));
    EXPECT_EQ(view.SelectedSides(), compAllLocal);
    EXPECT_EQ(view.LocalEditLabel()->text(), view.OtherEditLabel()->text());
    // Matches a stamp with date and seconds, such as 01.03.2022 09:00:00. The labels were compared
    // with each other above; this rules out that both are merely empty.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                    .match(view.LocalEditLabel()->text())
                    .hasMatch())
        << view.LocalEditLabel()->text().toStdString();
    EXPECT_EQ(compare->CompareRow(), timeRow());

    // The same type again: the same line objects, the header not set anew.
    TCompareLine *first = view.GetLine(0);
    compare->ClearCompare();
    EXPECT_EQ(compare->CompareRow(), nullptr);
    header.clear();
    ASSERT_TRUE(show());
    EXPECT_EQ(view.GetLine(0), first);
    EXPECT_TRUE(header.isEmpty());

    // Saving all-local against a writable side changes nothing the next comparison sees.
    ASSERT_TRUE(save()) << compare->LastErrorText().toStdString();
    EXPECT_EQ(hostAuthor(), QStringLiteral("Schulze"));
    EXPECT_EQ(appAuthor(), QStringLiteral("Schulze"));
}

// Uses the EndUse hook to get between the worker's loading and the panel's handling of the result.
// The tree passed on by the TreeRoot callback is by then a new one without the row, so the panel
// must report an error and keep no current row.
TEST_F(RecordComparePanel, ARowGoneWhileTheRecordsLoadedFailsTheLoadWithItsText)
{
    // The comparison is made anew while the worker runs: the row it loaded is gone.
    onEndUse = [this] {
        c.root = std::make_unique<TSyncTreeRoot>(&c.rootNode);
    };
    EXPECT_FALSE(show());
    EXPECT_EQ(compare->LastErrorText(), QStringLiteral("Der Eintrag ist nicht mehr auf beiden Seiten vorhanden."));
    EXPECT_EQ(compare->CompareRow(), nullptr);
    EXPECT_EQ(uses, 0);
    EXPECT_TRUE(c.log->lines.join(QLatin1Char('\n')).contains(QStringLiteral("ShowCompare(Baubericht)")))
        << c.log->lines.join(QLatin1Char('\n')).toStdString();
}

// The app edit has to come before the trigger, which would refuse it too. The app's later stamp
// preselects its side on all lines, so moving the single "from" line to position 0, the local
// side, is enough to make the choice mixed.
TEST_F(RecordComparePanel, AMergedSaveThatFailsOnTheOtherSideKeepsTheLocalSaveAndMarksTheRow)
{
    c.appEdit(Report, QStringLiteral("ersteller"), QStringLiteral("Wagner"));
    c.load();
    ASSERT_TRUE(show()) << compare->LastErrorText().toStdString();
    // The other side's author with the local "from" time: a merged record.
    view.GetLine(FromLine)->SetTogglePosition(0);
    ASSERT_EQ(view.SelectedSides(), compMixed);
    // RAISE(ABORT) makes any UPDATE of the table fail while reading still works. The records can
    // thus be loaded, and only the write to the app is refused.
    c.dbs.AppContext().Prepare(QStringLiteral("CREATE TRIGGER [refuse] BEFORE UPDATE ON [berichte] "
                                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"))
        ->Step();
    c.reopenApp();
    // Kept across the save to show that a failed save marks the existing row instead of replacing
    // it. No load may come between this line and the checks.
    TSyncTreeData *row = timeRow();
    EXPECT_FALSE(save());
    EXPECT_FALSE(compare->LastErrorText().isEmpty());
    // Nothing is undone: the host holds the merged record, the app what it had.
    EXPECT_EQ(hostAuthor(), QStringLiteral("Wagner"));
    // The app already had this author from its own edit, so the value shows that it was left as it
    // was, not that the save reached it. The host's author above was "Schulze" before and does
    // prove the local write.
    EXPECT_EQ(appAuthor(), QStringLiteral("Wagner"));
    ASSERT_EQ(timeRow(), row);
    EXPECT_TRUE(row->IsFailed());
    EXPECT_EQ(row->FailedMsg(), compare->LastErrorText());
    // The lock must be given back on the failure path as well, or the tree would stay blocked
    // after the error.
    EXPECT_FALSE(synchronisation::IsTreeLocked(false));
    EXPECT_EQ(uses, 0);
    EXPECT_TRUE(c.log->lines.join(QLatin1Char('\n')).contains(QStringLiteral("SaveCompare(..)")));
}

// A picture of the report's weather rubric on both sides.
class RecordComparePicture : public RecordComparePanel
{
protected:
    void beforeFirstLoad() override
    {
        // The host's picture table with every column its year has.
        c.dbs.BookData().ExecSQL(QStringLiteral("DROP TABLE IF EXISTS [RubrikBilder]"));
        c.dbs.BookData().ExecSQL(QStringLiteral(
            "CREATE TABLE [RubrikBilder] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [Guid] TEXT, "
            "[LastChange] DATETIME, [Reihenfolge] INTEGER, [Caption] TEXT, [Pfad] TEXT, "
            "[Beschreibung] TEXT, [RubrikID] INTEGER, [Fotos] BLOB, [Vorschaubild] BLOB, "
            "[TagebuchID] INTEGER, [BerichtID] INTEGER, [ProtokollID] INTEGER, [DS_ID] INTEGER, "
            "[Bilddatum] DATETIME)"));
        // BerichtID and TagebuchID 1 tie the picture to the report and book of the base fixture.
        // The stamp lies in 2022, so an app edit stamped from the current time onward is the later
        // one.
        InsertRow(c.dbs.BookData(), QStringLiteral("RubrikBilder"),
            { { QStringLiteral("Guid"), GuIDToString(Picture) }, { QStringLiteral("BerichtID"), 1 },
                { QStringLiteral("TagebuchID"), 1 }, { QStringLiteral("RubrikID"), 1 },
                { QStringLiteral("DS_ID"), 0 }, { QStringLiteral("Reihenfolge"), 0 },
                { QStringLiteral("LastChange"), db::VarFromDateTime(dateTime(2022, 3, 1, 9, 0, 0)) },
                { QStringLiteral("Caption"), QStringLiteral("Himmel") },
                { QStringLiteral("Beschreibung"), QStringLiteral("Wolkenlos") },
                { QStringLiteral("Fotos"), photo } });
    }
    // Returns the first picture row below the book, which is unambiguous because the fixture
    // inserts one picture.
    TSyncTreeData *pictureRow() { return findRow(c.bookRow(QStringLiteral("Haus 1")), 10108); }
    // The app's picture files, each with its bytes.
    QMap<QString, QByteArray> appPictures() const
    {
        // Walks the folder of the app database with its subfolders and maps path to content.
        // Comparing two such maps finds added, removed, renamed and changed files at once.
        QMap<QString, QByteArray> files;
        QDirIterator it(QFileInfo(c.dbs.AppPath()).absolutePath(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // A save is expected to change the database file, so it would spoil the comparison of
            // the maps.
            if (path.endsWith(QStringLiteral(".db3")))
                continue;
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                files.insert(path, file.readAll());
        }
        return files;
    }

    // This member and photo are initialised when the fixture is constructed, before SetUp runs, so
    // beforeFirstLoad can already use both.
    const QUuid Picture { QStringLiteral("{7a000000-0000-4000-8000-0000000000e1}") };
    // The host's picture row: its content, and caption and description.
    QByteArray hostPhoto() { return hostColumn(QStringLiteral("[Fotos]"), true).toByteArray(); }
    // Both texts come back as one column. In SQLite joining with NULL gives NULL, so a lost
    // caption or description cannot pass as the expected pair.
    QString hostTexts() { return hostColumn(QStringLiteral("[Caption] || '|' || [Beschreibung]"), false).toString(); }
    QVariant hostColumn(const QString &Column, bool Blob)
    {
        TSQLite3Database book;
        book.Open(c.dbs.BookPath(1));
        std::unique_ptr<TSQLite3Statement> read(
            book.Prepare(QStringLiteral("SELECT ") + Column + QStringLiteral(" FROM [RubrikBilder]")));
        // Without a row the result is an invalid QVariant, which becomes an empty byte array or
        // string in the callers and so fails their comparison.
        if (read->Step() != 100)
            return QVariant();
        return Blob ? QVariant(read->ColumnAsBlobBytes(0)) : QVariant(read->ColumnAsText(0));
    }

    const QByteArray photo = TestJpeg(64, 48, 0);
    PictureScope pictures;
};

TEST_F(RecordComparePicture, OnlyNameAndDescriptionAreWrittenAndTheFilesStayByteForByte)
{
    TSyncTreeData *row = pictureRow();
    ASSERT_NE(row, nullptr) << c.differences().join(QLatin1Char(',')).toStdString() << '\n'
                            << c.log->lines.join(QLatin1Char('\n')).toStdString();
    const QMap<QString, QByteArray> files = appPictures();
    // Exactly one file shows that the run brought the picture over. Without this the later
    // comparison could pass on two empty maps.
    ASSERT_EQ(files.size(), 1) << c.log->lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(hostPhoto(), photo);
    ASSERT_TRUE(showRow(row)) << compare->LastErrorText().toStdString();
    EXPECT_EQ(header, QStringLiteral("Vergleichen: Bilder"));
    ASSERT_EQ(view.LineCount(), 3);
    view.grab().save(testsupport::artifactsDir(QStringLiteral("sync")) + QStringLiteral("/compare-picture-de.png"));
    // The name typed anew on the local side, the description the app's: a merged record.
    QLineEdit *name = qobject_cast<QLineEdit *>(view.GetLine(0)->LocalEdit());
    ASSERT_NE(name, nullptr);
    view.GetLine(0)->SetTogglePosition(0);
    // Selecting the old text first makes the typed keys replace "Himmel". Otherwise they would be
    // added to it, and the saved name would not be "Sonne".
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Sonne"));
    ASSERT_EQ(view.SelectedSides(), compMixed);
    ASSERT_TRUE(save()) << compare->LastErrorText().toStdString() << '\n'
                        << c.log->lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(hostTexts(), QStringLiteral("Sonne|Wolkenlos"));
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [name], [beschreibung] FROM [bilder]")),
        QStringList({ "Sonne|Wolkenlos" }));
    EXPECT_EQ(hostPhoto(), photo);
    EXPECT_EQ(appPictures(), files);

    // Once more in English, for its picture.
    SetLanguage(SyncLanguageEnglish);
    ASSERT_TRUE(showRow(pictureRow())) << compare->LastErrorText().toStdString();
    // The picture type was already shown in German, yet the header must be set again: a change of
    // language counts as well as a change of type.
    EXPECT_EQ(header, QStringLiteral("Compare: Images"));
    view.grab().save(testsupport::artifactsDir(QStringLiteral("sync")) + QStringLiteral("/compare-picture-en.png"));
    // The language applies beyond this test, and other tests expect German headers and error
    // texts.
    SetLanguage(SyncLanguageGerman);
}

TEST_F(RecordComparePicture, AMissingPictureFileFailsTheLoadWithItsText)
{
    TSyncTreeData *row = pictureRow();
    ASSERT_NE(row, nullptr);
    const QMap<QString, QByteArray> files = appPictures();
    ASSERT_EQ(files.size(), 1);
    // Only the file goes; the app's database row and the tree row remain. The failure must
    // therefore come from reading the content while the records load.
    ASSERT_TRUE(QFile::remove(files.firstKey()));
    EXPECT_FALSE(showRow(row));
    EXPECT_EQ(compare->LastErrorText(), QStringLiteral("Die Daten von der externen Datenquelle konnten nicht gelesen werden."));
    EXPECT_EQ(compare->CompareRow(), nullptr);
    EXPECT_TRUE(c.log->lines.join(QLatin1Char('\n')).contains(QStringLiteral("ShowCompare(RubrikBilder)")))
        << c.log->lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(RecordComparePicture, EitherWholeSideIsSavedWithThePictureShownAndTheFilesUnchanged)
{
    ASSERT_NE(pictureRow(), nullptr);
    const QMap<QString, QByteArray> files = appPictures();
    ASSERT_EQ(files.size(), 1);
    struct Step
    {
        const char *column;
        const char *value;
        TCompareSide choice;
        // The caption and description expected in both databases after the save, joined with a
        // bar.
        const char *both;
        double days;
    };
    // The steps build on each other. The first turns "Himmel" into "Wolke" on the host; the second
    // sets "Regen" in the app, and choosing the local side writes "Wolkenlos" back over it. Its
    // stamp is two days ahead, so it is later than the first edit's one day and the app's side is
    // preselected again.
    const Step steps[] = {
        // The app's new name taken by the host.
        { "name", "Wolke", compAllOther, "Wolke|Wolkenlos", 1 },
        // The app's later description refused: the host's record goes back to the app.
        { "beschreibung", "Regen", compAllLocal, "Wolke|Wolkenlos", 2 },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.column);
        appTableEdit(QStringLiteral("bilder"), QString::fromUtf8(step.column), QString::fromUtf8(step.value),
            step.days);
        c.load();
        ASSERT_TRUE(showRow(pictureRow())) << compare->LastErrorText().toStdString();
        EXPECT_EQ(view.SelectedSides(), compAllOther);
        // Each side shows the 64 x 48 picture (red left, blue right), scaled into its line.
        TCompareLine *line = view.GetLine(2);
        for (QWidget *side : { line->LocalEdit(), line->OtherEdit() }) {
            auto *label = qobject_cast<QLabel *>(side);
            ASSERT_NE(label, nullptr);
            const QPixmap shownPicture = label->pixmap();
            ASSERT_FALSE(shownPicture.isNull());
            EXPECT_GT(shownPicture.width(), 64);
            // The cast avoids integer division: 128 / 96 would give 1 instead of 1.33. The
            // tolerance allows for sizes rounded to whole pixels.
            EXPECT_NEAR(double(shownPicture.width()) / shownPicture.height(), 64.0 / 48.0, 0.05);
            const QImage image = shownPicture.toImage();
            // Samples at a quarter and three quarters of the width keep clear of the border
            // between red and blue. The colour limits are loose because JPEG and scaling shift the
            // values a little.
            const QColor left = image.pixelColor(image.width() / 4, image.height() / 2);
            const QColor right = image.pixelColor(image.width() * 3 / 4, image.height() / 2);
            EXPECT_TRUE(left.red() > 200 && left.blue() < 60) << left.name().toStdString();
            EXPECT_TRUE(right.blue() > 200 && right.red() < 60) << right.name().toStdString();
        }
        view.ToggleAll(step.choice);
        ASSERT_TRUE(save()) << compare->LastErrorText().toStdString();
        EXPECT_EQ(hostTexts(), QString::fromUtf8(step.both));
        EXPECT_EQ(c.appRows(QStringLiteral("SELECT [name], [beschreibung] FROM [bilder]")),
            QStringList({ QString::fromUtf8(step.both) }));
        EXPECT_EQ(hostPhoto(), photo);
        EXPECT_EQ(appPictures(), files);
    }
}

// A contact of the book on both sides, all eleven of its fields.
class RecordCompareContact : public RecordComparePanel
{
protected:
    void beforeFirstLoad() override
    {
        // Added to the host before the first load, so the run copies the contact and the test
        // needs no app row of its own.
        c.dbs.AddHostKontakt(QStringLiteral("Firma"), QStringLiteral("Zwei"), QStringLiteral("Muster"),
            QStringLiteral("Max"), QStringLiteral("Elektro"));
    }
    TSyncTreeData *contactRow() { return findRow(c.bookRow(QStringLiteral("Haus 1")), 10098); }
};

TEST_F(RecordCompareContact, EveryFieldIsShownAndTheMergedContactReachesBothSides)
{
    // Confirms that the run brought the contact over; the UPDATE that follows would otherwise
    // change nothing and go unnoticed.
    ASSERT_EQ(c.appRows(QStringLiteral("SELECT [name] FROM [kontakte]")), QStringList({ "Muster" }));
    appTableEdit(QStringLiteral("kontakte"), QStringLiteral("tel"), QStringLiteral("0711 9"));
    c.load();
    ASSERT_NE(contactRow(), nullptr) << c.differences().join(QLatin1Char(',')).toStdString();
    ASSERT_TRUE(showRow(contactRow())) << compare->LastErrorText().toStdString();
    EXPECT_EQ(header, QStringLiteral("Vergleichen: Kontakte"));
    // The order is that of the lines in the view: index 2 is the name, index 8 the phone number.
    // The phone number is the only field that differs, "0711 1" against "0711 9".
    const struct
    {
        const char *caption;
        const char *local;
        const char *other;
    } lines[] = { { "Branche", "Elektro", "Elektro" }, { "Firma", "Firma Zwei", "Firma Zwei" },
        { "Name", "Muster", "Muster" }, { "Vorname", "Max", "Max" }, { "PLZ", "70173", "70173" },
        { "Ort", "Stuttgart", "Stuttgart" }, { "Straße", "Hauptstr. 1", "Hauptstr. 1" },
        { "E-Mail", "a@b.de", "a@b.de" }, { "Telefon", "0711 1", "0711 9" },
        { "Funk", "0171 2", "0171 2" }, { "Fax", "0711 3", "0711 3" } };
    // Must hold before the loop, which uses the view's line count as the index into the table.
    ASSERT_EQ(view.LineCount(), int(std::size(lines)));
    for (int i = 0; i < view.LineCount(); ++i) {
        SCOPED_TRACE(lines[i].caption);
        EXPECT_EQ(view.GetLine(i)->Caption(), QString::fromUtf8(lines[i].caption));
        EXPECT_EQ(shown(i, false), QString::fromUtf8(lines[i].local));
        EXPECT_EQ(shown(i, true), QString::fromUtf8(lines[i].other));
    }
    // The app's phone number is the later edit; the name is typed anew on the host's side.
    EXPECT_EQ(view.SelectedSides(), compAllOther);
    view.GetLine(2)->SetTogglePosition(0);
    auto *name = qobject_cast<QLineEdit *>(view.GetLine(2)->LocalEdit());
    ASSERT_NE(name, nullptr);
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Mustermann"));
    ASSERT_EQ(view.SelectedSides(), compMixed);
    view.grab().save(testsupport::artifactsDir(QStringLiteral("sync")) + QStringLiteral("/compare-contact-de.png"));
    ASSERT_TRUE(save()) << compare->LastErrorText().toStdString() << '\n'
                        << c.log->lines.join(QLatin1Char('\n')).toStdString();
    // The name comes from the host's side and the phone number from the app's, so neither original
    // record would pass here. The same row is expected in the app.
    EXPECT_EQ(bookRows(QStringLiteral("SELECT [Firma], [Name], [Vorname], [Telefon] FROM [Firmen]")),
        QStringList({ "Firma Zwei|Mustermann|Max|0711 9" }));
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [firma], [name], [vorname], [tel] FROM [kontakte]")),
        QStringList({ "Firma Zwei|Mustermann|Max|0711 9" }));
    c.load();
    ASSERT_NE(contactRow(), nullptr);
    // After a fresh load the row counts as identical, so the save left content and stamps that the
    // comparison takes as agreeing.
    EXPECT_EQ(int(contactRow()->ItmStatus()), int(syncItmStat_Identical));

    // In English, for its picture.
    SetLanguage(SyncLanguageEnglish);
    ASSERT_TRUE(showRow(contactRow())) << compare->LastErrorText().toStdString();
    EXPECT_EQ(header, QStringLiteral("Compare: Contakts"));
    EXPECT_EQ(shown(2, true), QStringLiteral("Mustermann"));
    view.grab().save(testsupport::artifactsDir(QStringLiteral("sync")) + QStringLiteral("/compare-contact-en.png"));
    SetLanguage(SyncLanguageGerman);
}

// The three ways of saving, each after an app edit of the author: the database of each side
// holds the chosen author, a reload shows the row identical, and a later host edit is a plain
// local change, not a conflict.
struct SavePath
{
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores
    // and must be unique within a suite.
    const char *name;
    TCompareSide choice;
    // For the mixed choice this is the app's author, because only the "from" line is moved to the
    // host's side.
    const char *expectedAuthor;
};

// The base fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RecordCompareSave : public RecordComparePanel, public ::testing::WithParamInterface<SavePath>
{
};

TEST_P(RecordCompareSave, BothSidesHoldTheChoiceAndAgreeAfterwards)
{
    const SavePath &path = GetParam();
    c.appEdit(Report, QStringLiteral("ersteller"), QStringLiteral("Wagner"));
    c.load();
    ASSERT_NE(timeRow(), nullptr);
    ASSERT_TRUE(show()) << compare->LastErrorText().toStdString();
    // The app's stamp is the later one.
    EXPECT_EQ(view.SelectedSides(), compAllOther);
    EXPECT_EQ(shown(AuthorLine, true), QStringLiteral("Wagner"));
    // The mixed choice also starts from all lines on the app's side and is made mixed by the
    // single line below.
    view.ToggleAll(path.choice == compAllLocal ? compAllLocal : compAllOther);
    if (path.choice == compMixed) {
        // The app's author, the host's "from" time typed anew.
        TCompareLine *from = view.GetLine(FromLine);
        from->SetTogglePosition(0);
        auto *edit = qobject_cast<QLineEdit *>(from->LocalEdit());
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("06:45"));
        EXPECT_EQ(view.SelectedSides(), compMixed);
    }
    // Cut to whole seconds like the stored stamps. A save within the same second as 10:00:00.700
    // is stored as 10:00:00 and would otherwise seem to be earlier than this.
    const platform::rtl::TDateTime before = TrimMilliseconds(platform::rtl::Now());
    ASSERT_TRUE(save()) << compare->LastErrorText().toStdString() << '\n'
                        << c.log->lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(hostAuthor(), QString::fromUtf8(path.expectedAuthor));
    EXPECT_EQ(appAuthor(), QString::fromUtf8(path.expectedAuthor));
    if (path.choice == compMixed) {
        // A time without a date reads back with 30.12.1899, the day zero of TDateTime.
        EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT [ZeitVon] FROM [Baubericht]")),
            QStringList({ "30.12.1899 06:45:00" }));
        // Both stamps are the save's time, to the second.
        const QDateTime host = QDateTime::fromString(
            c.dbs.MainRows(QStringLiteral("SELECT [LastChange] FROM [Baubericht]")).value(0),
            QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        // The two databases give their stamps as text in different formats, so both are parsed
        // before they are compared.
        const QString appText = c.appRows(QStringLiteral("SELECT [myChangedErf] FROM [berichte]")).value(0);
        const QDateTime app = QDateTime::fromString(appText, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        EXPECT_TRUE(host.isValid() && app.isValid()) << appText.toStdString();
        EXPECT_EQ(host, app);
        EXPECT_GE(host, platform::rtl::ToQDateTime(before));
        EXPECT_LE(host, platform::rtl::ToQDateTime(TrimMilliseconds(platform::rtl::Now())));
    }
    const auto [reloaded, afterHostEdit] = statusAfterReloadAndHostEdit();
    EXPECT_EQ(reloaded, int(syncItmStat_Identical)) << c.differences().join(QLatin1Char(',')).toStdString();
    // The host edit is stamped two days ahead, later than the app's stamp of one day. A conflict
    // here would mean that the save had not left the two sides agreeing.
    EXPECT_EQ(afterHostEdit, int(syncItmStat_ChangedLocal));
}

// The app database as a side that cannot be written, as a synchronisation file is.
class ReadOnlyApp : public TSyncSQLiteStorageVK
{
public:
    explicit ReadOnlyApp(const QString &Path)
        : TSyncSQLiteStorageVK(std::make_unique<TSyncHddIOHandler>(Path, QStringLiteral("BackupFolder")),
              syncBackup, false)
    {
    }
    // The only difference from the base class. The file itself can still be written, so an
    // unchanged table shows that the panel heeded this answer.
    bool IsReadOnly() override { return true; }
};

class RecordCompareReadOnly : public RecordComparePanel,
                              public ::testing::WithParamInterface<SavePath>
{
protected:
    // The comparison made anew with the read-only side.
    void loadReadOnly()
    {
        c.free();
        c.local = TAppContext::GetLocalStorage();
        c.other = std::make_unique<ReadOnlyApp>(c.dbs.AppPath());
        c.root = std::make_unique<TSyncTreeRoot>(&c.rootNode);
        // The tree gets plain pointers, while c keeps both storages. Both must be set before the
        // loaded data is bound to the tree below.
        c.root->SetLocalStorage(c.local.get());
        c.root->SetOtherStorage(c.other.get());
        for (TSyncStorage *storage : { c.local.get(), c.other.get() }) {
            TSyncMetaItem *meta = LoadStorageMeta(storage);
            // A failed ASSERT leaves only this helper, not the calling test, which therefore
            // checks for the time row itself afterwards.
            ASSERT_TRUE(meta) << c.log->lines.join(QLatin1Char('\n')).toStdString();
            BindLoadedStorage(storage, meta, c.root.get());
        }
    }
};

TEST_P(RecordCompareReadOnly, OnlyTheLocalSideIsWrittenAndTheRowIsUnselected)
{
    const SavePath &path = GetParam();
    c.appEdit(Report, QStringLiteral("ersteller"), QStringLiteral("Wagner"));
    loadReadOnly();
    ASSERT_NE(timeRow(), nullptr);
    // The row must be selected beforehand, or its being unselected after the save would prove
    // nothing.
    c.autoSelect(c.bookRow(QStringLiteral("Haus 1")));
    ASSERT_TRUE(timeRow()->IsSelected());
    ASSERT_TRUE(show()) << compare->LastErrorText().toStdString();
    EXPECT_TRUE(readOnlyNote);
    view.ToggleAll(path.choice == compAllLocal ? compAllLocal : compAllOther);
    if (path.choice == compMixed)
        view.GetLine(FromLine)->SetTogglePosition(0);
    ASSERT_EQ(view.SelectedSides(), path.choice);
    // Both tables are read in full after the app edit and just before the save, so any column the
    // save touches, stamps included, would show.
    const QStringList app = c.appRows(QStringLiteral("SELECT * FROM [berichte]"));
    const QStringList host = c.dbs.MainRows(QStringLiteral("SELECT * FROM [Baubericht]"));
    TSyncTreeData *row = timeRow();
    ASSERT_TRUE(save()) << compare->LastErrorText().toStdString();
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT * FROM [berichte]")), app);
    EXPECT_EQ(hostAuthor(), QString::fromUtf8(path.expectedAuthor));
    // With the host's own record chosen and the other side closed to writing, there is nothing to
    // store, and even the host's stamp must stay.
    if (path.choice == compAllLocal) {
        EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT * FROM [Baubericht]")), host);
    }
    // The row pointer from before the save is still valid, as nothing is loaded in between.
    EXPECT_FALSE(row->IsSelected());
    EXPECT_FALSE(row->IsFailed());
}

// The same three choices as for the writable side, with the same authors expected, but here only
// on the host.
INSTANTIATE_TEST_SUITE_P(Paths, RecordCompareReadOnly,
    ::testing::Values(SavePath { "allLocal", compAllLocal, "Schulze" },
        SavePath { "allOther", compAllOther, "Wagner" },
        SavePath { "mixed", compMixed, "Wagner" }),
    [](const ::testing::TestParamInfo<SavePath> &Info) { return std::string(Info.param.name); });

INSTANTIATE_TEST_SUITE_P(Paths, RecordCompareSave,
    ::testing::Values(SavePath { "allLocal", compAllLocal, "Schulze" },
        SavePath { "allOther", compAllOther, "Wagner" },
        SavePath { "mixed", compMixed, "Wagner" }),
    [](const ::testing::TestParamInfo<SavePath> &Info) { return std::string(Info.param.name); });

} // namespace
