/*
 * Switches the German component texts on and off while widgets exist and checks what they show
 * before, during and after. Lookups go through ComponentText, Qt's own translate call and the
 * default QLocale, so the tests cover labels, dialog buttons and dates. The switch changes state
 * shared by the whole process, which is why the fixture puts the built-in texts back after each
 * test. The expected German texts come from the table file included below.
 */
#include "checklists/texts/ComponentTexts.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace checklists;

namespace {

// One row of the text table; both texts are UTF-8 and are read with QString::fromUtf8 when
// compared.
struct TableEntry
{
    const char *context;
    const char *builtIn;
    const char *german;
};

// The include expands each COMPONENT_TEXT line of the table file into one row here. The macro is
// undefined afterwards so that it cannot reach later code.
const TableEntry GermanTable[] = {
#define COMPONENT_TEXT(context, builtIn, german) { context, builtIn, german },
#include "checklists/texts/GermanComponentTexts.inc"
#undef COMPONENT_TEXT
};

// One of our own widgets: reads its text under its context and again on every switch.
class RibbonMenuLabel : public QLabel
{
public:
    // No LanguageChange event arrives at construction, so the first text has to be fetched here.
    RibbonMenuLabel() { retranslate(); }

protected:
    void changeEvent(QEvent *event) override
    {
        // Qt sends LanguageChange to widgets when the installed translations change. The event
        // still goes on to QLabel, which handles the other kinds of change.
        if (event->type() == QEvent::LanguageChange)
            retranslate();
        QLabel::changeEvent(event);
    }

private:
    void retranslate() { setText(ComponentText("Ribbon", "Mi&nimize the Ribbon")); }
};

class ComponentTextsTest : public ::testing::Test
{
protected:
    // Runs even when an ASSERT ends a test early, so no test starts with German texts left over
    // from the one before.
    void TearDown() override { RestoreComponentTexts(); }
};

TEST_F(ComponentTextsTest, DialogButtonBoxFollowsTheSwitch)
{
    // This box lives through each switch, while the second one is created under the German texts;
    // both must follow the restore.
    QDialogButtonBox before(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    ASSERT_EQ(before.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));

    ApplyGermanComponentTexts();
    EXPECT_TRUE(AreGermanComponentTextsApplied());
    QDialogButtonBox after(QDialogButtonBox::Cancel);
    EXPECT_EQ(after.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(before.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"))
        << "a box created before the switch is relabelled";

    RestoreComponentTexts();
    EXPECT_FALSE(AreGermanComponentTextsApplied());
    EXPECT_EQ(before.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(after.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));

    ApplyGermanComponentTexts();
    EXPECT_EQ(before.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
}

TEST_F(ComponentTextsTest, OwnWidgetsSwitchWithTheTable)
{
    RibbonMenuLabel label;
    EXPECT_EQ(label.text(), QStringLiteral("Mi&nimize the Ribbon"));
    ApplyGermanComponentTexts();
    EXPECT_EQ(label.text(), QStringLiteral("Schaltflächenband mi&nimieren"));
    RestoreComponentTexts();
    EXPECT_EQ(label.text(), QStringLiteral("Mi&nimize the Ribbon"));
    ApplyGermanComponentTexts();
    EXPECT_EQ(label.text(), QStringLiteral("Schaltflächenband mi&nimieren"));
}

TEST_F(ComponentTextsTest, RestoreGivesBackEveryBuiltInTextAfterRepeatedApplies)
{
    // Qt's own text is recorded before the switch, so the last comparison does not depend on how
    // Qt words it.
    const QString qtCancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    // Two applies are followed by a single restore, which must be enough to bring back the
    // built-in texts.
    ApplyGermanComponentTexts();
    ApplyGermanComponentTexts();
    for (const TableEntry &entry : GermanTable)
        EXPECT_EQ(ComponentText(entry.context, entry.builtIn), QString::fromUtf8(entry.german))
            << entry.context << ": " << entry.builtIn;
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));

    RestoreComponentTexts();
    for (const TableEntry &entry : GermanTable)
        EXPECT_EQ(ComponentText(entry.context, entry.builtIn), QString::fromUtf8(entry.builtIn))
            << entry.context << ": " << entry.builtIn;
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), qtCancel);
    EXPECT_EQ(ComponentText("ColorBox", "Lime"), QStringLiteral("Lime"));
}

TEST_F(ComponentTextsTest, ContextsKeepTheirOwnTexts)
{
    // The same built-in text "Lime" gets a different German text in each context, and a context
    // without an entry returns the built-in text.
    AddGermanComponentText("PrintPalette", "Lime", QStringLiteral("lindgrün"));
    ApplyGermanComponentTexts();
    EXPECT_EQ(ComponentText("ColorBox", "Lime"), QStringLiteral("Hellgrün"));
    EXPECT_EQ(ComponentText("PrintPalette", "Lime"), QStringLiteral("lindgrün"));
    EXPECT_EQ(ComponentText("Unknown", "Lime"), QStringLiteral("Lime"));
}

TEST_F(ComponentTextsTest, DateWidgetsShowGermanNamesWithTheGermanTexts)
{
    // A default-constructed QLocale copies the current default locale, which must come back after
    // the restore. If it were German already, the switch could not be seen.
    const QLocale before;
    ASSERT_NE(before.language(), QLocale::German);
    // A window created before the switch, with a calendar and a date box inside.
    QWidget window;
    // The layout makes the window the parent of the three widgets, so they are deleted with it.
    auto *layout = new QVBoxLayout(&window);
    auto *calendar = new QCalendarWidget;
    auto *dateBox = new QDateEdit(QDate(2024, 3, 5));
    dateBox->setDisplayFormat(QStringLiteral("dddd, d. MMMM yyyy"));
    // An explicitly set locale must survive the switch: March stays "mars" while the date box
    // beside it changes to "März".
    auto *ownLocale = new QDateEdit(QDate(2024, 3, 5));
    ownLocale->setLocale(QLocale(QLocale::French, QLocale::France));
    ownLocale->setDisplayFormat(QStringLiteral("MMMM"));
    layout->addWidget(calendar);
    layout->addWidget(dateBox);
    layout->addWidget(ownLocale);
    ASSERT_EQ(dateBox->text(), QStringLiteral("Tuesday, 5. March 2024"));

    ApplyGermanComponentTexts();
    EXPECT_EQ(QLocale().language(), QLocale::German);
    EXPECT_EQ(calendar->locale().language(), QLocale::German);
    EXPECT_EQ(calendar->locale().monthName(3), QStringLiteral("März"));
    EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Monday);
    EXPECT_EQ(dateBox->text(), QStringLiteral("Dienstag, 5. März 2024"));
    EXPECT_EQ(ownLocale->text(), QStringLiteral("mars")) << "a locale of its own stays";
    QDateEdit createdAfter(QDate(2024, 12, 1));
    createdAfter.setDisplayFormat(QStringLiteral("MMMM"));
    EXPECT_EQ(createdAfter.text(), QStringLiteral("Dezember"));
    ApplyGermanComponentTexts(); // applying twice keeps the locale to go back to

    RestoreComponentTexts();
    EXPECT_EQ(QLocale(), before);
    EXPECT_EQ(calendar->locale(), before);
    EXPECT_EQ(dateBox->text(), QStringLiteral("Tuesday, 5. March 2024"));
    EXPECT_EQ(createdAfter.text(), QStringLiteral("December"));
}

} // namespace
