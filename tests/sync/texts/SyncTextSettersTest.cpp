/*
 * Puts texts on Qt labels, buttons, boxes, tab pages, tree headers and actions and checks what
 * they show afterwards. A table holds one function per control kind that builds the control, sets
 * the text and returns the result, so one loop can send the same empty, plain and multi-line texts
 * through all of them. Other tests cover targets that are null or don't fit, and a small window
 * whose handler follows the language unit. That unit is global, so the window test resets it at
 * its start and at its end.
 */
#include "sync/texts/SyncTextSetters.h"
#include "sync/texts/SyncLanguage.h"

#include "tests/support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

using namespace synchronisation;
using namespace Qt::StringLiterals;

namespace {

// One control kind: how to build it with a design-time caption, put a text on it and read
// back what it shows.
struct ControlCase
{
    // Printed with a failed check, because the loop runs the same checks for every kind.
    const char *kind;
    // Builds a new control on each call, so no text from an earlier call can carry over. The
    // control belongs to the parent, which deletes it.
    std::function<QString(QWidget *parent, const QString &text)> setAndRead;
};

const QString designText = u"Design"_s;

const ControlCase controlCases[] = {
    { "label",
        [](QWidget *parent, const QString &text) {
            auto *label = new QLabel(designText, parent);
            SetControlText(label, text);
            return label->text();
        } },
    { "push button",
        [](QWidget *parent, const QString &text) {
            auto *button = new QPushButton(designText, parent);
            SetControlText(button, text);
            return button->text();
        } },
    { "check box",
        [](QWidget *parent, const QString &text) {
            auto *box = new QCheckBox(designText, parent);
            SetControlText(box, text);
            return box->text();
        } },
    { "radio button",
        [](QWidget *parent, const QString &text) {
            auto *button = new QRadioButton(designText, parent);
            SetControlText(button, text);
            return button->text();
        } },
    { "group box",
        [](QWidget *parent, const QString &text) {
            auto *box = new QGroupBox(designText, parent);
            SetControlText(box, text);
            return box->title();
        } },
    { "tab page",
        [](QWidget *parent, const QString &text) {
            // The page under test is the second one while the first stays current. The setter
            // therefore has to look the page up by its pointer; taking the first or the current
            // tab would change "First".
            auto *tabs = new QTabWidget(parent);
            tabs->addTab(new QWidget, u"First"_s);
            auto *page = new QWidget;
            tabs->addTab(page, designText);
            SetControlText(tabs, page, text);
            EXPECT_EQ(tabs->tabText(0), u"First");
            return tabs->tabText(1);
        } },
    { "tree widget header",
        [](QWidget *parent, const QString &text) {
            auto *tree = new QTreeWidget(parent);
            tree->setHeaderLabels({ u"Name"_s, designText });
            SetControlText(tree, 1, text);
            EXPECT_EQ(tree->headerItem()->text(0), u"Name");
            return tree->headerItem()->text(1);
        } },
    { "tree view header",
        [](QWidget *parent, const QString &text) {
            auto *tree = new QTreeView(parent);
            // A view doesn't own its model, so the tree is made the model's parent to have it
            // deleted along with the view.
            auto *model = new QStandardItemModel(0, 2, tree);
            model->setHorizontalHeaderLabels({ u"Name"_s, designText });
            tree->setModel(model);
            SetControlText(tree, 1, text);
            // Read from the model, because a tree view has no header item of its own: the setter
            // has to write the model's header data.
            return model->headerData(1, Qt::Horizontal).toString();
        } },
    { "action",
        [](QWidget *parent, const QString &text) {
            auto *action = new QAction(designText, parent);
            // Set explicitly because an action without a tool tip derives one from its text, and
            // the check below would then say nothing about the setter.
            action->setToolTip(designText);
            SetControlText(action, text);
            EXPECT_EQ(action->toolTip(), action->text()); // caption and hint alike
            return action->text();
        } },
};

} // namespace

TEST(SyncTextSetters, EveryControlKeepsItsCaptionForAnEmptyText)
{
    for (const ControlCase &c : controlCases) {
        QWidget form;
        EXPECT_EQ(c.setAndRead(&form, QString()), designText) << c.kind;
        EXPECT_EQ(c.setAndRead(&form, u"Synchronisation starten"_s), u"Synchronisation starten")
            << c.kind;
        // Each carriage return becomes one line feed, with none merged: the pair before
        // "Prüfdatum:" stays a blank line.
        EXPECT_EQ(c.setAndRead(&form, u"lokal:\rextern:\r\rPrüfdatum:"_s),
            u"lokal:\nextern:\n\nPrüfdatum:")
            << c.kind;
    }
}

TEST(SyncTextSetters, NullControlsAreIgnored)
{
    // The casts choose the overload. These calls have no result to compare; they only have to
    // return.
    SetControlText(static_cast<QLabel *>(nullptr), u"x"_s);
    SetControlText(static_cast<QAction *>(nullptr), u"x"_s);
    SetControlText(static_cast<QTabWidget *>(nullptr), nullptr, u"x"_s);
    QTabWidget tabs;
    QWidget stranger;
    SetControlText(&tabs, &stranger, u"x"_s); // not a page of these tabs
    EXPECT_EQ(tabs.count(), 0);
    QTreeView withoutModel;
    // No model was set, so there is no header data to write to and the call has to do nothing.
    SetControlText(&withoutModel, 0, u"x"_s);
}

TEST(SyncTextSetters, AWindowsHandlerFollowsTheLanguageAndEmptyRowsKeepItsCaptions)
{
    InitializeLanguageUnit();
    TSyncAppData::SetDataType(syncVarnokData);

    QWidget form;
    form.setObjectName(u"InfoForm"_s);
    auto *layout = new QVBoxLayout(&form);
    auto *dates = new QLabel(u"Datumsangaben"_s);
    dates->setObjectName(u"lblDates"_s);
    auto *unnamed = new QLabel(u"Feld 4"_s);
    unnamed->setObjectName(u"lblUnnamed"_s);
    auto *show = new QPushButton(u"Button1"_s);
    show->setObjectName(u"btnShow"_s);
    // Adding the widgets to the layout makes them children of the form, which deletes them when
    // the test ends.
    layout->addWidget(dates);
    layout->addWidget(unnamed);
    layout->addWidget(show);

    const auto handler = MakeTranslateHandler([&] {
        SetControlText(dates, SyncText(sInfoDateLabels));
        SetControlText(unnamed, SyncText(sFieldUnnamed));
        SetControlText(show, SyncText(sInfoShow));
        // Set directly and not through a setter, so an empty row empties the title, while the
        // controls above keep their captions.
        form.setWindowTitle(SyncText(sWindowCaption));
    });
    RegisterTranslateHandler(handler); // before the first switch: design texts stay
    EXPECT_EQ(dates->text(), u"Datumsangaben");
    EXPECT_EQ(show->text(), u"Button1");

    SetLanguage(1031);
    // The table row holds "\r" between the three words; the label shows "\n" because the setter
    // converts it.
    EXPECT_EQ(dates->text(), u"lokal:\nextern:\nPrüfdatum:");
    EXPECT_EQ(show->text(), u"Anzeigen");
    form.show();
    form.grab().save(testsupport::artifactsDir(u"sync"_s) + u"/texts_info_de.png"_s);

    SetLanguage(1033);
    EXPECT_EQ(dates->text(), u"local:\nexternal:\ntesting date:");
    EXPECT_EQ(show->text(), u"Show");
    // Neither language has a text for this row, so the design caption outlasts both switches.
    EXPECT_EQ(unnamed->text(), u"Feld 4");
    EXPECT_EQ(form.windowTitle(), u"Varnok - Synchronization");
    form.grab().save(testsupport::artifactsDir(u"sync"_s) + u"/texts_info_en.png"_s);

    // The handler holds references to the local widgets, so it is taken off the list before they
    // go away.
    UnregisterTranslateHandler(handler);
    InitializeLanguageUnit();
}
