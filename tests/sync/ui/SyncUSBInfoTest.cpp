/*
 * Shows the USB hint window for two known device types and one unknown value, and compares its
 * picture with the expected image. Known types then go through a switch to English and back while
 * the window stays open, so the texts must follow the language live. The language is global state,
 * hence the reset around each test.
 */
#include "sync/texts/SyncAppDataType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncUSBInfo.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace synchronisation;

namespace {

class SyncUSBInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TSyncAppData::SetDataType(syncVarnokData);
        InitializeLanguageUnit();
        SetLanguage(SyncLanguageGerman);
    }
    void TearDown() override { InitializeLanguageUnit(); }

    static QImage Shown(const TSyncUSBInfo &hint) { return hint.cxImage1->pixmap().toImage(); }
    // Every wrapped label shows its whole text.
    static void ExpectNothingCut(const TSyncUSBInfo &hint)
    {
        // The height the text needs at the label's current width must fit its real height.
        for (QLabel *label : { hint.LabelCaption, hint.Label1, hint.Label2 }) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height())
                << label->text().toStdString();
        }
    }
};

} // namespace

TEST_F(SyncUSBInfoTest, TheDeviceTypePicksThePicture)
{
    struct Case
    {
        int Type;
        QImage Picture;
        // Null marks the unknown type, which ends after the picture and layout checks.
        const char *Shot;
    } cases[] = {
        { syncDeviceDroid, ImgDroid().toImage(), "SyncUSBInfo_droid" },
        { syncDeviceApple, ImgApple().toImage(), "SyncUSBInfo_apple" },
        { 7, QImage(), nullptr },
    };
    // Were both pictures equal, the loop could not notice that they had been swapped.
    EXPECT_NE(ImgDroid().toImage(), ImgApple().toImage());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Type);
        TSyncUSBInfo hint;
        hint.DeviceType = TSyncDeviceType(c.Type);
        hint.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&hint));
        EXPECT_EQ(Shown(hint), c.Picture);
        ExpectNothingCut(hint);
        if (!c.Shot)
            continue;
        const QString dir = testsupport::artifactsDir(QStringLiteral("sync")) + QLatin1Char('/');
        hint.grab().save(dir + QString::fromLatin1(c.Shot) + QStringLiteral("_de.png"));
        SetLanguage(SyncLanguageEnglish);
        EXPECT_EQ(hint.Label1->text(), QStringLiteral("Before you go on..."));
        EXPECT_EQ(hint.CheckBox1->text(), QStringLiteral("Do not show again."));
        ExpectNothingCut(hint);
        hint.grab().save(dir + QString::fromLatin1(c.Shot) + QStringLiteral("_en.png"));
        // The next case expects to start in German again.
        SetLanguage(SyncLanguageGerman);
        EXPECT_EQ(hint.Label1->text(), QStringLiteral("Bevor Sie fortfahren..."));
    }
}
