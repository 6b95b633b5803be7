// The synchronisation windows as the checklist program shows them with the shipped library:
// the product's name in every window and language, the note of the data page, the
// information window's "show" buttons, the window's keys wherever the focus is, the duplicate
// GUID repair of the program's own tables, the developer window's rows of more than one line,
// and pictures of the windows at their own size in both languages.

#include "NetworkTestFixture.h"
#include "PellixHostSupport.h"

#include "checklists/texts/Language.h"
#include "checklists/ui/MainForm.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

using pellixhost::ClickRibbonItem;
using pellixhost::Deep;
using pellixhost::ServeUntil;
using pellixhost::TopLevel;

namespace {

struct LanguageCase
{
    int language;
    const char *code;
    const char *inlineHelpCaption;
    const char *infoCaption;
    const char *wantsSync;
    const char *deleteNote;
    const char *show;
};

const LanguageCase German { 1031, "DE", "Pellix - Synchronisation - Kurzhilfe",
    "Pellix - Synchronisation", "möchte sich mit Pellix 2022 synchronisieren.",
    "Löschen (in der App oder beim Synchronisieren) wirkt sich NICHT auf die Daten der "
    "Desktop-Anwendung aus!",
    "Anzeigen" };
const LanguageCase English { 1033, "EN", "Pellix - Synchronization \u2013 Short help",
    "Pellix - Synchronization", "wants to synchronize with Pellix 2022.",
    "Deleting (in the app or while synchronizing) does NOT affect the data of the desktop "
    "application!",
    "Show" };

QString text(const char *Utf8)
{
    return QString::fromUtf8(Utf8);
}

QString picturePath(const QString &Name, const LanguageCase &Case)
{
    return testsupport::artifactsDir(QStringLiteral("sync")) + QLatin1Char('/') + Name
        + QLatin1Char('_') + QLatin1String(Case.code) + QStringLiteral(".png");
}

// The window's name texts: the ribbon's document name, the inline help's and the
// information window's captions.
struct NameTexts
{
    QString documentName;
    QString inlineHelp;
    QString info;
};

NameTexts nameTexts(QWidget *Window)
{
    NameTexts texts;
    if (auto *name = Window->findChild<QLabel *>(QStringLiteral("RibbonDocumentName")))
        texts.documentName = Deep(name->text());
    if (QWidget *help = TopLevel(QStringLiteral("SyncInlineHelp")))
        texts.inlineHelp = Deep(help->windowTitle());
    if (QWidget *info = TopLevel(QStringLiteral("SyncInfoForm")))
        texts.info = Deep(info->windowTitle());
    return texts;
}

void expectNames(const NameTexts &Seen, const LanguageCase &Case, const char *When)
{
    EXPECT_EQ(Seen.documentName, QStringLiteral("Pellix 2022")) << When;
    EXPECT_EQ(Seen.inlineHelp, text(Case.inlineHelpCaption)) << When;
    EXPECT_EQ(Seen.info, text(Case.infoCaption)) << When;
}

// The tree's index of the row whose name column is Name, depth first; invalid when none.
QModelIndex rowNamed(const QAbstractItemModel &Model, const QString &Name, const QModelIndex &Parent = {})
{
    for (int row = 0; row < Model.rowCount(Parent); ++row) {
        const QModelIndex index = Model.index(row, 0, Parent);
        if (index.data().toString() == Name)
            return index;
        if (const QModelIndex below = rowNamed(Model, Name, index); below.isValid())
            return below;
    }
    return {};
}

// Gives the widget the keyboard focus in its active window.
bool focus(QWidget *Widget)
{
    QWidget *window = Widget->window();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    Widget->setFocus(Qt::OtherFocusReason);
    return ServeUntil([Widget] { return Widget->hasFocus(); });
}

void keyToFocus(Qt::Key Key, Qt::KeyboardModifiers Modifiers)
{
    QWidget *to = QApplication::focusWidget();
    ASSERT_TRUE(to);
    QTest::keyClick(to, Key, Modifiers);
}

// The developer window, shown.
QWidget *shownDeveloperWindow()
{
    QWidget *debug = nullptr;
    ServeUntil([&] {
        debug = TopLevel(QStringLiteral("DebugForm"));
        return debug && debug->isVisible();
    });
    return debug && debug->isVisible() ? debug : nullptr;
}

class PellixLibraryWindowsTest : public ::testing::TestWithParam<LanguageCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nettest::InPrivateNetworkNamespace())
            << "the library's network handler starts only inside scripts/lib/netns-run";
    }
};

// The same for the tests that run in one language.
class PellixLibraryWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nettest::InPrivateNetworkNamespace())
            << "the library's network handler starts only inside scripts/lib/netns-run";
    }
};

void PrintTo(const LanguageCase &Case, std::ostream *Out)
{
    *Out << Case.code;
}

INSTANTIATE_TEST_SUITE_P(Languages, PellixLibraryWindowsTest, ::testing::Values(German, English),
    [](const ::testing::TestParamInfo<LanguageCase> &Info) {
        return std::string(Info.param.code);
    });

} // namespace

// The program starts the library for its checklists: every text with the product's name
// names the checklist program, in the language of the show and after a switch of the
// program's language; the data page's note comes in that language too.
TEST_P(PellixLibraryWindowsTest, ProductNameAndNotesFollowTheProgramAndItsLanguage)
{
    const LanguageCase &lang = GetParam();
    NameTexts atShow;
    NameTexts afterSwitch;
    QString note;
    QString noteAfterSwitch;
    QString wantsSync;
    bool noteShown = false;
    pellixhost::GrantedShow show;
    show.FormLanguage = lang.language;
    show.Shown = [&](QWidget *Window) {
        Window->grab().save(picturePath(QStringLiteral("SyncForm_first_steps"), lang));
        atShow = nameTexts(Window);
    };
    show.Asked = [&](QWidget *Ask) {
        if (auto *label = Ask->findChild<QLabel *>(QStringLiteral("Label3")))
            wantsSync = Deep(label->text());
        Ask->grab().save(picturePath(QStringLiteral("SyncAskForm"), lang));
    };
    show.Granted = [&](QWidget *Window, QTreeView *) {
        auto *label = Window->findChild<QLabel *>(QStringLiteral("cxLabel11"));
        ASSERT_TRUE(label);
        note = Deep(label->text());
        noteShown = label->isVisible();
        Window->grab().save(picturePath(QStringLiteral("SyncForm_data_tree"), lang));
    };
    // The other language's show from the same start.
    const LanguageCase &other = lang.language == German.language ? English : German;
    show.Ended = [&](checklists::TMainForm *Form) {
        checklists::ChangeFormLanguage(other.language);
        pellixhost::ShowAgain(Form, [&](QWidget *Window) {
            afterSwitch = nameTexts(Window);
            if (auto *label = Window->findChild<QLabel *>(QStringLiteral("cxLabel11")))
                noteAfterSwitch = Deep(label->text());
        });
    };
    pellixhost::RunGranted(show);

    expectNames(atShow, lang, "at the show");
    expectNames(afterSwitch, other, "after the switch");
    EXPECT_EQ(wantsSync, text(lang.wantsSync));
    EXPECT_EQ(note, text(lang.deleteNote));
    EXPECT_TRUE(noteShown);
    EXPECT_EQ(noteAfterSwitch, text(other.deleteNote));
}

// The information window of a row, opened from the ribbon: its "show" buttons close it and
// open the find page with that row's records.
TEST_P(PellixLibraryWindowsTest, InfoWindowsShowButtonOpensTheFindPage)
{
    const LanguageCase &lang = GetParam();
    QString caption;
    QString pressed;
    bool findPageShown = false;
    int foundRows = -1;
    pellixhost::GrantedShow show;
    show.FormLanguage = lang.language;
    show.Granted = [&](QWidget *Window, QTreeView *Tree) {
        // "Automatisch auswählen" for all projects: the projects' row counts its chosen rows.
        ASSERT_TRUE(ClickRibbonItem(Window->findChild<QObject *>(QStringLiteral("btnSelAll"))));
        ASSERT_TRUE(ServeUntil([Tree] { return Tree->updatesEnabled(); }));
        const QModelIndex project = rowNamed(*Tree->model(), QStringLiteral("Neubau Halle 3"));
        ASSERT_TRUE(project.isValid());
        const QModelIndex projects = project.parent();
        ASSERT_TRUE(projects.isValid());
        Tree->setCurrentIndex(projects);
        QTimer::singleShot(0, Window, [&] {
            QWidget *info = nullptr;
            ASSERT_TRUE(ServeUntil([&] {
                info = TopLevel(QStringLiteral("SyncInfoForm"));
                return info && info->isVisible();
            }));
            // A failed step closes the window, so that the show goes on.
            const std::unique_ptr<QWidget, void (*)(QWidget *)> closing(
                info, [](QWidget *Info) {
                    if (Info->isVisible())
                        static_cast<QDialog *>(Info)->reject();
                });
            caption = Deep(info->windowTitle());
            info->grab().save(picturePath(QStringLiteral("SyncInfoForm"), lang));
            for (const char *name : { "Button2", "Button3", "Button4", "Button5", "Button6" }) {
                auto *button = info->findChild<QPushButton *>(QLatin1String(name));
                if (button && button->isVisible()) {
                    pressed = Deep(button->text());
                    button->click();
                    return;
                }
            }
            ADD_FAILURE() << "no count button shows";
        });
        ASSERT_TRUE(ClickRibbonItem(Window->findChild<QObject *>(QStringLiteral("btnInfoToggle"))));
        QWidget *page = Window->findChild<QWidget *>(QStringLiteral("findPage"));
        ASSERT_TRUE(page);
        ServeUntil([&] { return page->isVisible(); });
        findPageShown = page->isVisible();
        if (auto *list = Window->findChild<QTreeView *>(QStringLiteral("SyncFindTree")))
            foundRows = list->model() ? list->model()->rowCount() : 0;
        Window->grab().save(picturePath(QStringLiteral("SyncForm_find_page"), lang));
    };
    pellixhost::RunGranted(show);

    EXPECT_EQ(caption, text(lang.infoCaption));
    EXPECT_EQ(pressed, text(lang.show));
    EXPECT_TRUE(findPageShown);
    EXPECT_GT(foundRows, 0);
}

// The window's keys reach it wherever the focus is inside it: Ctrl+A (with or without Alt)
// turns the simple view over also while the tree has the focus, which would otherwise take
// it as "select all"; Ctrl+Alt+D and Ctrl+Alt+S open the developer window on its log and its
// databases tab.
TEST_F(PellixLibraryWindowTest, WindowKeysWorkWhereverTheFocusIs)
{
    struct Seen
    {
        bool easyBefore = false;
        QList<bool> easyAfter;
        qsizetype selectedAfterCtrlA = -1;
        qsizetype rows = 0;
        QString logTab;
        QString databasesTab;
    } seen;
    pellixhost::GrantedShow show;
    show.Granted = [&](QWidget *Window, QTreeView *Tree) {
        auto *easyView = Window->findChild<QCheckBox *>(QStringLiteral("EasyView"));
        ASSERT_TRUE(easyView);
        seen.easyBefore = easyView->isChecked();
        for (const Qt::KeyboardModifiers held :
            { Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::AltModifier }) {
            ASSERT_TRUE(focus(Tree));
            keyToFocus(Qt::Key_A, held);
            seen.easyAfter << easyView->isChecked();
            if (seen.selectedAfterCtrlA < 0 && Tree->selectionModel()) {
                seen.selectedAfterCtrlA = Tree->selectionModel()->selectedRows().size();
                QStringList rows;
                pellixhost::RowsOf(*Tree->model(), {}, rows);
                seen.rows = rows.size();
            }
            // The simple view's refresh of every row's status ends before the next key.
            ASSERT_TRUE(ServeUntil([&] { return Tree->updatesEnabled(); }));
        }
        const auto pageAfter = [&](Qt::Key Key) -> QString {
            if (!focus(Tree))
                return QStringLiteral("no focus");
            keyToFocus(Key, Qt::ControlModifier | Qt::AltModifier);
            QWidget *debug = shownDeveloperWindow();
            if (!debug)
                return QStringLiteral("not shown");
            const auto *pages = debug->findChild<QStackedWidget *>(QStringLiteral("MainPages"));
            // A copy: the name may lie in the library's data, which goes with the library.
            const QString page = pages && pages->currentWidget()
                ? Deep(pages->currentWidget()->objectName())
                : QString();
            debug->hide();
            return page;
        };
        seen.logTab = pageAfter(Qt::Key_D);
        seen.databasesTab = pageAfter(Qt::Key_S);
    };
    pellixhost::RunGranted(show);

    EXPECT_EQ(seen.easyAfter, QList<bool>({ !seen.easyBefore, seen.easyBefore }));
    // At most the row that had the focus stays selected.
    EXPECT_LE(seen.selectedAfterCtrlA, 1) << "of " << seen.rows;
    EXPECT_EQ(seen.logTab, QStringLiteral("pageLog"));
    EXPECT_EQ(seen.databasesTab, QStringLiteral("pageDBs"));
}

// The developer window's repair of duplicate GUIDs on a table of the program's own database:
// the checklist types name their tables in brackets, the database tree without.
TEST_F(PellixLibraryWindowTest, DuplicateGuidRepairTakesTheProgramsTables)
{
    QStringList messages;
    QStringList tables;
    pellixhost::GrantedShow show;
    show.Granted = [&](QWidget *, QTreeView *Tree) {
        ASSERT_TRUE(focus(Tree));
        keyToFocus(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        QWidget *debug = shownDeveloperWindow();
        ASSERT_TRUE(debug);
        auto *structure = debug->findChild<QTreeWidget *>(QStringLiteral("DB_Structure"));
        ASSERT_TRUE(structure);
        QObject *fix = debug->findChild<QObject *>(QStringLiteral("FixGuIDButton"));
        ASSERT_TRUE(fix);
        for (const char *table : { "Checklists", "Images", "Strukture" }) {
            // The program's database, not the app's copy beside it.
            QList<QTreeWidgetItem *> found = structure->findItems(
                QLatin1String(table), Qt::MatchFixedString | Qt::MatchRecursive, 2);
            found.removeIf([](const QTreeWidgetItem *Item) {
                return Item->text(0) != QStringLiteral("local");
            });
            if (found.isEmpty()) {
                ADD_FAILURE() << "no table " << table;
                continue;
            }
            tables << QLatin1String(table);
            structure->setCurrentItem(found.first());
            // The result comes in a message box of the library's own.
            QTimer::singleShot(0, debug, [&] {
                QMessageBox *box = nullptr;
                ASSERT_TRUE(ServeUntil([&] {
                    for (QWidget *top : QApplication::topLevelWidgets())
                        if ((box = qobject_cast<QMessageBox *>(top)) && box->isVisible())
                            return true;
                    return false;
                }));
                messages << Deep(box->text());
                box->accept();
            });
            ASSERT_TRUE(ClickRibbonItem(fix));
        }
        debug->grab().save(picturePath(QStringLiteral("DebugForm_databases"), German));
        debug->hide();
    };
    pellixhost::RunGranted(show);

    EXPECT_EQ(tables.size(), 3);
    EXPECT_EQ(messages,
        QStringList(tables.size(), QStringLiteral("Es wurden keine doppelten GUID gefunden.")));
}

// The developer window's rows as the library logs them, and a device log of two lines
// fetched there: each row is as high as its text's lines (wrapped in the text column's width)
// and stays above the next row.
TEST_P(PellixLibraryWindowsTest, DeveloperWindowRowsShowAllTheirLines)
{
    const LanguageCase &lang = GetParam();
    QString logText;
    QStringList cut;
    int shownRows = 0;
    pellixhost::GrantedShow show;
    show.FormLanguage = lang.language;
    show.AppFiles = { { QStringLiteral("errorlog.txt"),
        QByteArray("Verbindung verloren\r\nNeuer Versuch um 05:31") } };
    show.Granted = [&](QWidget *, QTreeView *Tree) {
        ASSERT_TRUE(focus(Tree));
        keyToFocus(Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
        QWidget *debug = shownDeveloperWindow();
        ASSERT_TRUE(debug);
        auto *log = debug->findChild<QTreeView *>(QStringLiteral("DebugLog"));
        ASSERT_TRUE(log && log->model());
        ASSERT_TRUE(ClickRibbonItem(debug->findChild<QObject *>(QStringLiteral("FetchDeviceLog"))));
        const QAbstractItemModel &model = *log->model();
        ASSERT_TRUE(ServeUntil([&] {
            const QModelIndex top = model.index(0, 1);
            if (!top.data().toString().endsWith(QStringLiteral("Log-Datei"))
                || model.rowCount(top.siblingAtColumn(0)) == 0)
                return false;
            logText = Deep(model.index(0, 1, top.siblingAtColumn(0)).data().toString());
            return true;
        }));
        QCoreApplication::processEvents();
        const int width = log->header()->sectionSize(1);
        for (QModelIndex row = model.index(0, 0); row.isValid(); row = log->indexBelow(row)) {
            const QModelIndex cell = row.siblingAtColumn(1);
            const QString text = cell.data().toString();
            const QRect rect = log->visualRect(cell);
            const QRect needed = log->fontMetrics().boundingRect(
                QRect(0, 0, width - 8, 100000), Qt::TextWordWrap, text);
            const QModelIndex next = log->indexBelow(row);
            if (rect.height() < needed.height()
                || (next.isValid() && log->visualRect(next).top() <= rect.bottom()))
                cut << Deep(text);
            ++shownRows;
        }
        debug->grab().save(picturePath(QStringLiteral("DebugForm_device_log"), lang));
        debug->hide();
    };
    pellixhost::RunGranted(show);

    EXPECT_EQ(logText, QStringLiteral("Verbindung verloren\nNeuer Versuch um 05:31"));
    EXPECT_GE(shownRows, 4);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
}
