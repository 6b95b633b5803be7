/*
 * Checks that page settings pass through the page setup dialog and back without loss, and that
 * sheet sizes get the right paper names. The tests find the input widgets by object name, change
 * them as a user would and read the result from pageSetup().
 */
#include "platform/richtext/PageSetupDialog.h"
#include "platform/richtext/PaperList.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

using namespace platform::richtext;

TPageSetup printPage()
{
    TPageSetup page;
    // 410 twips are 7.23 mm; rounded to 7.2 mm and converted back they would become 408.
    page.TopMargin = 410;
    page.BottomMargin = 510;
    page.LeftMargin = 530;
    page.RightMargin = 640;
    return page;
}

TEST(PageSetupDialog, UntouchedBoxesKeepTheirExactTwips)
{
    PageSetupDialog dialog(printPage(), 1031);
    EXPECT_EQ(dialog.pageSetup(), printPage());
    EXPECT_EQ(dialog.findChild<QComboBox *>(QStringLiteral("PaperBox"))->currentText(),
        QStringLiteral("A4"));
}

TEST(PageSetupDialog, OrientationPaperAndMargins)
{
    PageSetupDialog dialog(printPage(), 1033);
    dialog.findChild<QRadioButton *>(QStringLiteral("LandscapeButton"))->setChecked(true);
    // The box counts in centimetres: 2 / 2.54 * 1440 gives 1133.9, hence the 1134 twips below.
    dialog.findChild<QDoubleSpinBox *>(QStringLiteral("LeftMarginBox"))->setValue(2.0);
    TPageSetup page = dialog.pageSetup();
    EXPECT_TRUE(page.Landscape);
    EXPECT_EQ(page.PageWidth, 16838);
    EXPECT_EQ(page.PageHeight, 11906);
    EXPECT_EQ(page.LeftMargin, 1134);
    EXPECT_EQ(page.RightMargin, 640);

    auto *paper = dialog.findChild<QComboBox *>(QStringLiteral("PaperBox"));
    paper->setCurrentIndex(paper->findText(PaperName(12240, 15840)));
    page = dialog.pageSetup();
    EXPECT_EQ(page.PageWidth, 15840); // a Letter sheet lying
    EXPECT_EQ(page.PageHeight, 12240);
}

TEST(PaperList, NamesOfStandardSizes)
{
    EXPECT_EQ(PaperName(11906, 16838), QStringLiteral("A4"));
    // Off by 6 and 2 twips, yet still recognised.
    EXPECT_EQ(PaperName(11900, 16840), QStringLiteral("A4"));
    EXPECT_EQ(PaperName(8391, 11906), QStringLiteral("A5"));
    EXPECT_TRUE(PaperName(10000, 12000).isEmpty());
}

} // namespace
