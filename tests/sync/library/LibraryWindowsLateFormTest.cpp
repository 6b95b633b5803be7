// The developer window made without its controls, as the library's start makes it: it takes
// entries, switches language and is freed like a window made at once, and once shown it is
// that window.

#include "tests/sync/library/LibraryWindowsLateTest.h"
#include "tests/sync/ui/debug/DebugFormSupport.h"

#include "platform/widgets/Ribbon.h"
#include "platform/widgets/RibbonItem.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/DebugLogModel.h"

#include <QStackedWidget>
#include <QTreeView>

#include <functional>

using namespace synchronisation;
using latewindows::namedWidgets;
using latewindows::viewRows;
using debugtest::DebugFormTest;

namespace {

class LibraryWindowsLateFormTest : public DebugFormTest
{
};

// The captions that the language gives the controls.
QStringList captions(const TDebugForm &Form)
{
    return { Form.windowTitle(), Form.tabLog->Caption(), Form.tabDBs->Caption(),
        Form.btnLogClear->Caption(), Form.FetchDeviceLog->Caption(),
        Form.LogModel()->headerData(0, Qt::Horizontal).toString() };
}

} // namespace

// The same entries and the same way to the first showing, once for a window made at once and
// once for one made on its first showing: the rows, their opened state, the controls, the tab
// shown and the program log's lines agree.
TEST_F(LibraryWindowsLateFormTest, AWindowMadeOnItsFirstShowingShowsWhatAWindowMadeAtOnceShows)
{
    const ESyncException error(QStringLiteral("Gegenstelle antwortet nicht"));
    struct Case
    {
        const char *name;
        // Before the first showing (the window hidden, and for the late one without controls).
        std::function<void(TDebugForm &)> before;
        std::function<void(TDebugForm &)> show;
        bool databasesTab;
    };
    const Case cases[] = {
        { "notes, then shown",
            [](TDebugForm &Form) {
                Form.Log(QStringLiteral("Start"), QStringLiteral("erste Zeile"), syncLogNotes);
                Form.LogNote(QStringLiteral("Weiter"), QString());
            },
            [](TDebugForm &Form) { Form.show(); }, false },
        { "an error's rows, then the log tab",
            [&error](TDebugForm &Form) {
                Form.Log(QStringLiteral("Start"), QString(), syncLogNotes);
                Form.LogEx(QStringLiteral("Verbindung"), &error, syncLogErrors,
                    QStringLiteral("Port 18279"));
                Form.OnLog(syncLogNotes, QStringLiteral("Danach"), QStringLiteral("Zeile"));
            },
            [](TDebugForm &Form) { Form.ShowTab(false); }, false },
        { "an error, then the databases tab",
            [&error](TDebugForm &Form) {
                Form.OnLogEx(syncLogErrors, QStringLiteral("Laden"), error, QString());
            },
            [](TDebugForm &Form) { Form.ShowTab(true); }, true },
        { "nothing logged, then shown", [](TDebugForm &) {},
            [](TDebugForm &Form) { Form.show(); }, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        form = std::make_unique<TDebugForm>();
        const qsizetype eagerStart = ProgramLog().size();
        c.before(*form);
        const qsizetype eagerLines = ProgramLog().mid(eagerStart).count(QLatin1Char('\n'));
        c.show(*form);
        // Rows wait for the log tab to show.
        if (c.databasesTab)
            form->dxRibbon1->SetActiveTab(form->tabLog);
        const QStringList eagerRows = viewRows(*form->DebugLog);
        const QStringList eagerWidgets = namedWidgets(form.get());
        form.reset();

        form = std::make_unique<TDebugForm>(nullptr, TDebugFormBuild::OnFirstShow);
        EXPECT_FALSE(form->IsBuilt());
        const qsizetype lateStart = ProgramLog().size();
        c.before(*form);
        // The entries reach the program log at once, as the other window's did.
        EXPECT_EQ(ProgramLog().mid(lateStart).count(QLatin1Char('\n')), eagerLines);
        EXPECT_FALSE(form->IsBuilt());
        c.show(*form);
        ASSERT_TRUE(form->IsBuilt());
        ASSERT_TRUE(form->isVisible());
        EXPECT_EQ(form->MainPages->currentIndex(), c.databasesTab ? 1 : 0);
        EXPECT_EQ(form->dxRibbon1->ActiveTab(), c.databasesTab ? form->tabDBs : form->tabLog);
        if (c.databasesTab)
            form->dxRibbon1->SetActiveTab(form->tabLog);
        EXPECT_EQ(viewRows(*form->DebugLog).join(QLatin1Char('\n')).toStdString(),
            eagerRows.join(QLatin1Char('\n')).toStdString());
        EXPECT_EQ(namedWidgets(form.get()).join(QLatin1Char('\n')).toStdString(),
            eagerWidgets.join(QLatin1Char('\n')).toStdString());
        form.reset();
    }
}

// A language switch before the first showing gives the controls made later that language; a
// window that never showed is freed without its controls.
TEST_F(LibraryWindowsLateFormTest, TheLanguageSwitchedBeforeTheFirstShowingCaptionsTheControls)
{
    form = std::make_unique<TDebugForm>(nullptr, TDebugFormBuild::OnFirstShow);
    form->Log(QStringLiteral("Start"), QString(), syncLogNotes);
    SetLanguage(SyncLanguageEnglish);
    EXPECT_EQ(form->windowTitle(), SyncText(sDebugCaption));
    form->show();
    ASSERT_TRUE(form->IsBuilt());
    const QStringList late = captions(*form);
    TDebugForm eager;
    EXPECT_EQ(late, captions(eager));
    EXPECT_EQ(form->btnLogClear->Caption(), SyncText(sDebugLogClear));
    SetLanguage(SyncLanguageGerman);
    EXPECT_EQ(captions(*form), captions(eager));
    EXPECT_EQ(form->btnLogClear->Caption(), SyncText(sDebugLogClear));

    // Freed without ever showing, with rows in its model.
    auto unshown = std::make_unique<TDebugForm>(nullptr, TDebugFormBuild::OnFirstShow);
    unshown->Log(QStringLiteral("Ende"), QStringLiteral("Zeile"), syncLogNotes);
    EXPECT_EQ(unshown->LogModel()->TopRowCount(), 1);
    EXPECT_FALSE(unshown->IsBuilt());
    unshown.reset();
}
