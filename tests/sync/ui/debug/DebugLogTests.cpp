#include "DebugFormSupport.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exception.h"
#include "platform/widgets/Ribbon.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncTypes.h"
#include "sync/ui/DebugLogExport.h"
#include "sync/ui/DebugLogModel.h"
#include "sync/utils/SyncUtiles.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QFile>
#include <QScrollBar>
#include <QTreeView>

#include <stdexcept>

using namespace synchronisation;
using debugtest::DebugFormTest;
using platform::dialogs::TDialogCall;

namespace {

const QString Now = QStringLiteral("19.12.2026 05:30:15");
const QString NowTime = QStringLiteral("05:30:15");

// An error with a stack trace whose cause had a cause of its own: the chain the loaders
// raise when a record fails deep inside a database call.
ESyncException chainedError()
{
    ESyncException outer(QStringLiteral("Außen"));
    outer.SetStackTrace(QStringLiteral("at Outer\rat Caller"));
    try {
        platform::rtl::Exception middle(QStringLiteral("Mitte"));
        try {
            throw std::runtime_error("Innen");
        } catch (...) {
            middle.SetInnerException(std::current_exception());
        }
        throw middle;
    } catch (...) {
        outer.SetInnerException(std::current_exception());
    }
    return outer;
}

TEST_F(DebugFormTest, PlainEntriesShowCaptionTextOrPlaceholder)
{
    struct Case
    {
        const char *name;
        QString caption;
        QString text;
        QStringList rows;
        bool expanded;
    };
    const Case cases[] = {
        { "neither", {}, {}, { "0|3|" + Now + "|< keine Beschreibung >" }, false },
        { "caption only", "Kopf", {}, { "0|3|" + Now + "|Kopf" }, false },
        { "text only", {}, "Zeile", { "0|3|" + Now + "|Zeile" }, false },
        { "both", "Kopf", "Zeile", { "0|3|" + Now + "|Kopf", "1|5|Text|Zeile" }, true },
    };
    form->show();
    for (const Case &c : cases) {
        form->LogModel()->Clear();
        form->LogNote(c.caption, c.text);
        EXPECT_EQ(Rows(), c.rows) << c.name;
        const QModelIndex top = form->LogModel()->index(0, 0);
        EXPECT_EQ(form->DebugLog->isExpanded(top), c.expanded) << c.name;
    }
}

// The last row an entry made: the deepest last row below the newest top row.
QModelIndex lastRowMade(const TDebugLogModel &Model)
{
    QModelIndex at = Model.index(0, 0);
    while (Model.rowCount(at) > 0)
        at = Model.index(Model.rowCount(at) - 1, 0, at);
    return at;
}

// The row and every row above it are open, and the row lies in the view.
void expectInView(const QTreeView &View, const QModelIndex &Row, const char *Name)
{
    for (QModelIndex above = Row.parent(); above.isValid(); above = above.parent())
        EXPECT_TRUE(View.isExpanded(above))
            << Name << ": " << above.data().toString().toStdString();
    const QRect rect = View.visualRect(Row);
    EXPECT_TRUE(rect.isValid() && View.viewport()->rect().intersects(rect))
        << Name << ": " << rect.y() << " in " << View.viewport()->height();
}

// The view scrolls and opens rows only while it shows: what was logged while it was hidden
// stands as if it had shown all along once it shows.
TEST_F(DebugFormTest, EntriesLoggedWhileHiddenShowTheirLastRowOnShow)
{
    const ESyncException error = chainedError();
    form->resize(640, 300);
    form->show();
    for (int i = 0; i < 100; ++i)
        form->Log(
            QStringLiteral("Eintrag %1").arg(i), QStringLiteral("Zeile %1").arg(i), syncLogNotes);
    // The user reads the oldest rows at the bottom, then closes the window.
    form->DebugLog->scrollToBottom();
    QCoreApplication::processEvents();
    ASSERT_GT(form->DebugLog->verticalScrollBar()->value(), 0);
    form->hide();

    form->LogNote(QStringLiteral("Kopf"), QStringLiteral("Zeile"));
    form->LogEx(QStringLiteral("Laden"), &error, syncLogErrors, QStringLiteral("Zusatz"));
    form->show();
    const TDebugLogModel &model = *form->LogModel();
    EXPECT_TRUE(form->DebugLog->isExpanded(model.index(1, 0)));
    expectInView(*form->DebugLog, lastRowMade(model), "after the show");
    form->grab().save(testsupport::artifactsDir(QStringLiteral("sync"))
        + QStringLiteral("/DebugForm_log_after_show.png"));

    // Shown on the databases tab the log view is hidden too: its rows wait for the log tab.
    form->ShowTab(true);
    form->LogEx(QStringLiteral("Speichern"), &error, syncLogErrors, QString());
    form->dxRibbon1->SetActiveTab(form->tabLog);
    ASSERT_TRUE(form->DebugLog->isVisible());
    EXPECT_EQ(model.TopRow(0)->Text, QStringLiteral("Speichern"));
    expectInView(*form->DebugLog, lastRowMade(model), "on the log tab");
}

// Every shown row at or below Parent, in the view's order.
void shownRows(const QTreeView &View, const QModelIndex &Parent, QList<QModelIndex> &Out)
{
    const QAbstractItemModel &model = *View.model();
    for (int row = 0; row < model.rowCount(Parent); ++row) {
        const QModelIndex index = model.index(row, 1, Parent);
        Out << index;
        if (View.isExpanded(index.siblingAtColumn(0)))
            shownRows(View, index.siblingAtColumn(0), Out);
    }
}

// Each row is as high as its text's lines in the text column's width, and no row reaches
// into the next one.
void expectRowsHoldTheirLines(const QTreeView &View, const char *When)
{
    QList<QModelIndex> rows;
    shownRows(View, {}, rows);
    ASSERT_GE(rows.size(), 4) << When;
    const int lineHeight = View.fontMetrics().lineSpacing();
    const int width = View.header()->sectionSize(1);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString text = rows[i].data().toString();
        const QRect rect = View.visualRect(rows[i]);
        const QRect needed = View.fontMetrics().boundingRect(
            QRect(0, 0, width - 8, 100000), Qt::TextWordWrap, text);
        EXPECT_GE(rect.height(), needed.height()) << When << ": " << text.toStdString();
        if (text.contains(QLatin1Char('\n'))) {
            EXPECT_GE(rect.height(), 2 * lineHeight) << When << ": " << text.toStdString();
        }
        if (i + 1 < rows.size()) {
            EXPECT_LT(rect.bottom(), View.visualRect(rows[i + 1]).top())
                << When << ": " << text.toStdString();
        }
    }
}

// Rows of more than one line, logged while the window was hidden: each shows all its lines at
// the window's own size and after the window was made narrower.
TEST_F(DebugFormTest, RowsOfSeveralLinesShowEveryLineAboveTheNextRow)
{
    form->Log(QString(), QStringLiteral("Zeile eins\rZeile zwei"), syncLogErrors);
    form->LogNote(QStringLiteral("Kopf"), QStringLiteral("Text eins\r\nText zwei"));
    form->Log(QStringLiteral("Eine lange Meldung, die in einem schmalen Fenster auf mehr als eine "
                             "Zeile umbrechen muss, damit sie ganz zu lesen ist"),
        QString(), syncLogWarnings);
    form->Log(QStringLiteral("Danach"), QString(), syncLogNotes);
    form->show();
    QCoreApplication::processEvents();
    expectRowsHoldTheirLines(*form->DebugLog, "at the window's own size");
    form->grab().save(testsupport::artifactsDir(QStringLiteral("sync"))
        + QStringLiteral("/DebugForm_two_line_rows.png"));
    form->resize(420, form->height());
    QCoreApplication::processEvents();
    expectRowsHoldTheirLines(*form->DebugLog, "narrower");
}

// Rows cleared before the view showed them are gone for it too.
TEST_F(DebugFormTest, ClearWhileHiddenDropsTheWaitingRows)
{
    const ESyncException error = chainedError();
    form->LogEx(QStringLiteral("Laden"), &error, syncLogErrors, QString());
    form->LogNote(QStringLiteral("Kopf"), QStringLiteral("Zeile"));
    form->LogModel()->Clear();
    form->LogNote(QStringLiteral("Danach"), QString());
    form->show();
    EXPECT_EQ(Rows(), QStringList({ "0|3|" + Now + "|Danach" }));
    expectInView(*form->DebugLog, form->LogModel()->index(0, 0), "after the clear");
}

// The ribbon's pictures are painted for the first show.
TEST_F(DebugFormTest, TheShownRibbonCarriesItsPictures)
{
    form->show();
    const struct
    {
        platform::widgets::RibbonItem *item;
        int image;
    } cases[] = { { form->FetchDeviceLog, dliNote }, { form->ToggleExtraLog, dliDebug },
        { form->btnLogSave, dliText }, { form->btnLogClear, dliError },
        { form->ApplyParents, dliStepDone }, { form->btnSortData, dliStack },
        { form->btnCopyAdds, dliStack }, { form->btnDBOptions, dliStepHead } };
    for (const auto &c : cases)
        EXPECT_EQ(c.item->Icon().pixmap(16).toImage(), DebugLogIcon(c.image).pixmap(16).toImage())
            << c.item->objectName().toStdString();
}

TEST_F(DebugFormTest, NewestEntryIsTheFirstRowAtItsLevel)
{
    form->Log(QStringLiteral("erst"), QString(), syncLogErrors);
    form->Log(QStringLiteral("dann"), QString(), syncLogDebug);
    form->OnLog(syncLogWarnings, QStringLiteral("zuletzt"), QString());
    EXPECT_EQ(Rows(),
        QStringList({ "0|2|" + Now + "|zuletzt", "0|4|" + Now + "|dann", "0|1|" + Now + "|erst" }));
}

TEST_F(DebugFormTest, ExceptionChainGivesNestedRowsPerInnerException)
{
    const ESyncException error = chainedError();
    form->OnLogEx(syncLogErrors, QStringLiteral("Laden"), error, QStringLiteral("Zusatz"));
    EXPECT_EQ(Rows(),
        QStringList({ "0|1|" + NowTime + "|Laden", "1|4|Typ|ESyncException",
            "1|5|Text|Außen\r\rZusatz", "1|6|Stack|at Outer\rat Caller", "1|1||Mitte",
            "2|4|Typ|Exception", "2|5|Text|Mitte\r\rZusatz", "2|1||Innen", "3|4|Typ|runtime_error",
            "3|5|Text|Innen\r\rZusatz" }));

    // Without a caption the top row shows the message; without an exception it is a note.
    form->LogModel()->Clear();
    form->LogEx(QString(), &error, syncLogCritical, QString());
    EXPECT_EQ(Rows().first(), "0|0|" + NowTime + "|Außen");
    form->LogModel()->Clear();
    form->LogEx(QStringLiteral("Ohne Fehler"), nullptr, syncLogCritical, QStringLiteral("x"));
    EXPECT_EQ(Rows(), QStringList({ "0|3|" + Now + "|Ohne Fehler" }));
}

TEST_F(DebugFormTest, EveryEntryAlsoReachesTheProgramLog)
{
    const ESyncException error = chainedError();
    form->Log(QStringLiteral("Eintrag Eins"), QStringLiteral("mit Text"), syncLogErrors);
    form->LogEx(QStringLiteral("Eintrag Zwei"), &error, syncLogErrors, QString());
    form->Log(QString(), QString(), syncLogErrors);
    const QString log = ProgramLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Eintrag Eins"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("mit Text")));
    EXPECT_TRUE(log.contains(QStringLiteral("Eintrag Zwei")));
    // The exception writer adds the chain.
    EXPECT_TRUE(log.contains(QStringLiteral("Innen"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("< keine Beschreibung >")));
    EXPECT_EQ(form->LogModel()->TopRowCount(), 3);
}

TEST_F(DebugFormTest, ClearRemovesEveryRow)
{
    form->LogNote(QStringLiteral("a"), QStringLiteral("b"));
    form->btnLogClear->Press();
    EXPECT_EQ(form->LogModel()->TopRowCount(), 0);
}

TEST_F(DebugFormTest, SavingAnEmptyLogWritesNothing)
{
    form->btnLogSave->Press();
    EXPECT_EQ(Messages(), QStringList({ QStringLiteral("Das Log ist leer.") }));
    for (const TDialogCall &call : dialogs->Calls())
        EXPECT_NE(call.operation, TDialogCall::ChooseSaveFile);
}

// Every level, a plain entry with text, and an exception two levels deep, saved through the
// button, compared with the kept file byte for byte.
TEST_F(DebugFormTest, ExportMatchesTheKeptFile)
{
    TAppContext::YearVersion = 2026;
    const ESyncException error = chainedError();
    form->Log(QStringLiteral("Kritisch"), QString(), syncLogCritical);
    form->Log(QStringLiteral("Fehler"), QStringLiteral("Zeile 1\rZeile 2"), syncLogErrors);
    form->Log(QStringLiteral("Warnung"), QString(), syncLogWarnings);
    form->Log(QString(), QStringLiteral("Notiz ohne Kopf"), syncLogNotes);
    form->Log(QStringLiteral("Debug"), QString(), syncLogDebug);
    form->LogEx(
        QStringLiteral("Fehler mit Ursache"), &error, syncLogErrors, QStringLiteral("Satz 7"));
    const QString target = dir.filePath(QStringLiteral("log.txt"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("a longer file that was there before and must be replaced entirely\r\n");
    old.close();
    dialogs->AddPath(target);
    form->btnLogSave->Press();

    const QList<TDialogCall> calls = dialogs->Calls();
    ASSERT_EQ(calls.size(), 1);
    // The library's short date is month/day/year: its slashes cannot be in a file name.
    EXPECT_EQ(calls.first().dir, QStringLiteral("Varnok_2026_SyncLog_12-19-2026.txt"));
    EXPECT_EQ(calls.first().filter, QStringLiteral("Textdatei|*.txt"));
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    QFile kept(QStringLiteral(DEBUG_FORM_FIXTURES "/DebugLogExport.txt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), kept.readAll());
}

// The export and the program log hold the same entry in the same code page: umlauts and the
// euro sign as single bytes of Windows-1252.
TEST_F(DebugFormTest, ExportAndProgramLogShareTheirCodePage)
{
    const QString entry = QStringLiteral("Prüfung für 12 € bestätigt");
    form->Log(entry, QString(), syncLogWarnings);
    const QByteArray expected = platform::rtl::StringToCp1252(entry);
    ASSERT_EQ(expected.size(), entry.size());
    const QString target = dir.filePath(QStringLiteral("export.txt"));
    dialogs->AddPath(target);
    form->btnLogSave->Press();
    QFile exported(target);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QByteArray exportBytes = exported.readAll();
    EXPECT_TRUE(exportBytes.contains(expected + "\r\n")) << exportBytes.toStdString();
    EXPECT_FALSE(exportBytes.contains(entry.toUtf8()));
    QFile log(ProgramLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(expected));
}

TEST(DebugLogFileName, CharactersAFileNameCannotHoldBecomeDashes)
{
    struct Case
    {
        QString pattern;
        QChar separator;
        QString expected;
    };
    const Case cases[] = {
        { QStringLiteral("dd.mm.yyyy"), QLatin1Char('.'), "Varnok_2015_SyncLog_19.12.2026.txt" },
        { QStringLiteral("mm/dd/yyyy"), QLatin1Char('/'), "Varnok_2015_SyncLog_12-19-2026.txt" },
        { QStringLiteral("yyyy/mm/dd"), QLatin1Char('\\'), "Varnok_2015_SyncLog_2026-12-19.txt" },
        { QStringLiteral("dd/mm/yyyy"), QLatin1Char(':'), "Varnok_2015_SyncLog_19-12-2026.txt" },
    };
    for (const Case &c : cases) {
        platform::rtl::TFormatSettings settings = platform::rtl::TFormatSettings::English();
        settings.ShortDateFormat = c.pattern;
        settings.DateSeparator = c.separator;
        EXPECT_EQ(DebugLogFileName(2015, debugtest::FixedNow(), settings), c.expected)
            << c.pattern.toStdString();
    }
}

} // namespace
