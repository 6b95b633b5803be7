#include "checklists/ui/PellixStart.h"

#include "checklists/ui/CheckListItemTree.h"
#include "checklists/ui/MainForm.h"
#include "checklists/ui/StruktureFindPanel.h"
#include "tests/checklists/ui/UiTestFixture.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace checklists;
using uitest::fakeLibrary;

namespace {

class StartCostTest : public uitest::UiTest
{
};

// The image-format plugins the process has mapped.
QStringList mappedImagePlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const int at = line.indexOf("/imageformats/");
        if (at >= 0 && !found.contains(QString::fromLocal8Bit(line.mid(at))))
            found << QString::fromLocal8Bit(line.mid(at));
    }
    return found;
}

// Every named widget of the window with its class, in a fixed order.
QStringList namedWidgets(const QWidget *Window)
{
    QStringList names;
    for (const QWidget *widget : Window->findChildren<QWidget *>())
        if (!widget->objectName().isEmpty())
            names << widget->objectName() + QLatin1Char(':')
                + QLatin1String(widget->metaObject()->className());
    names.sort();
    return names;
}

// The start reads no picture through the image readers before the main window shows (their
// plugins load on the first read), and the window has the same named widgets as a window
// whose find panels made their clear buttons at once. Once used, a find panel has its button.
TEST_F(StartCostTest, TheMainWindowShowsWithoutLoadingTheImageReaders)
{
    const QStringList pluginsBefore = mappedImagePlugins();
    TPellixStartOptions options;
    options.ProgramFolder = programDir();
    options.LibraryPath = fakeLibrary("complete");
    bool checked = false;
    options.OnMainWindowShown = [&](TMainForm *form) {
        checked = true;
        if (pluginsBefore.isEmpty()) {
            EXPECT_EQ(mappedImagePlugins().join(QLatin1Char(' ')).toStdString(), "");
        }
        StruktureFindPanel *panel = StruktureFindPanel::Of(form->ProjTree());
        ASSERT_NE(panel, nullptr);
        const QStringList shown = namedWidgets(form);
        // The widgets a window with clear buttons made at once has (a clear button has no
        // name of its own).
        QLineEdit reference;
        reference.setClearButtonEnabled(true);
        EXPECT_TRUE(namedWidgets(&reference).isEmpty());
        EXPECT_TRUE(shown.contains(QStringLiteral("FindPanel:checklists::StruktureFindPanel")));

        panel->setFocus();
        QApplication::processEvents();
        EXPECT_TRUE(panel->isClearButtonEnabled());
        EXPECT_EQ(namedWidgets(form), shown);
        form->close();
    };
    EXPECT_EQ(RunPellix(options), 0);
    EXPECT_TRUE(checked);
}

// A find panel below a tree beside a plain line edit that has had its clear button from the
// start, both of the same size, font and hint; the two must look and act alike.
struct PanelPair
{
    QWidget window;
    TCheckListItemTree *tree = new TCheckListItemTree(&window);
    StruktureFindPanel *panel;
    QLineEdit *reference = new QLineEdit(&window);

    PanelPair()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(tree);
        panel = new StruktureFindPanel(tree);
        layout->addWidget(reference);
        reference->setClearButtonEnabled(true);
        for (QLineEdit *edit : { static_cast<QLineEdit *>(panel), reference })
            edit->setPlaceholderText(QStringLiteral("Über Namen filtern..."));
        window.resize(289, 300);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QApplication::processEvents();
    }

    // The edit's picture once its clear button's fading has ended.
    static QImage picture(QLineEdit *edit)
    {
        QTest::qWait(400);
        return edit->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }

    static QToolButton *clearButton(QLineEdit *edit)
    {
        for (QToolButton *button : edit->findChildren<QToolButton *>())
            if (button->isVisibleTo(edit))
                return button;
        return nullptr;
    }
};

TEST_F(StartCostTest, TheFindPanelsClearButtonLooksAndActsAsOneMadeAtOnce)
{
    struct Case
    {
        const char *name;
        bool focusFirst;
        bool typed;
        const char *text;
    };
    const Case cases[] = {
        { "empty, never used", false, false, "" },
        { "focused, nothing typed", true, false, "" },
        { "focused, typed", true, true, "Bau" },
        { "text set from elsewhere without the focus", false, false, "Keller" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PanelPair pair;
        ASSERT_EQ(pair.panel->size(), pair.reference->size());
        for (QLineEdit *edit : { static_cast<QLineEdit *>(pair.panel), pair.reference }) {
            if (c.focusFirst) {
                edit->setFocus();
                QApplication::processEvents();
            }
            if (c.typed)
                QTest::keyClicks(edit, QString::fromUtf8(c.text));
            else if (*c.text)
                edit->setText(QString::fromUtf8(c.text));
        }
        EXPECT_EQ(pair.panel->text(), QString::fromUtf8(c.text));
        // The caret blinks in the focused one: pictures are taken without the focus.
        pair.window.setFocus();
        QApplication::processEvents();
        const QImage panel = PanelPair::picture(pair.panel);
        const QImage reference = PanelPair::picture(pair.reference);
        EXPECT_TRUE(panel == reference);
        if (panel != reference) {
            panel.save(QStringLiteral("find-panel-%1.png").arg(&c - cases));
            reference.save(QStringLiteral("find-panel-reference-%1.png").arg(&c - cases));
        }
        QToolButton *button = PanelPair::clearButton(pair.panel);
        EXPECT_EQ(button != nullptr, *c.text != 0);
        if (button) {
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_TRUE(pair.panel->text().isEmpty());
        }
    }
}

} // namespace
