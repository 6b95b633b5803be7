// What the hidden synchronisation window leaves for its first show: the legend's state
// pictures and the network status item's picture are made then, in the state and language
// the window has reached while hidden, and only once.
#include "SyncFormSupport.h"

#include "db/DatabaseHandler.h"
#include "platform/widgets/RibbonBackstage.h"
#include "platform/widgets/RibbonItem.h"
#include "sync/network/SyncHandler.h"
#include "sync/texts/SyncLanguage.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>

using namespace synchronisation;
using namespace synctest;

namespace {

QImage picture(const QIcon &Icon)
{
    return Icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The status item's two pictures as the user tells them apart: the green tick of a ready
// listener, the red cross of none.
enum class TMark { None, GreenTick, RedCross };

TMark mark(const QIcon &Icon)
{
    const QImage image = picture(Icon);
    qint64 green = 0;
    qint64 red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            green += qAlpha(pixel) * qGreen(pixel);
            red += qAlpha(pixel) * qRed(pixel);
        }
    if (image.isNull() || green == red)
        return TMark::None;
    return green > red ? TMark::GreenTick : TMark::RedCross;
}

bool painted(const QImage &Image)
{
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if (qAlpha(Image.pixel(x, y)) != 0)
                return true;
    return false;
}

QStringList lines(const QListWidget &List)
{
    QStringList texts;
    for (int i = 0; i < List.count(); ++i)
        texts << List.item(i)->text();
    return texts;
}

} // namespace

// A language switch and the listener's start while the window is hidden: the first show has
// the legend in the new language with its pictures, and the status item with the picture of
// the listener's state then. Later switches keep the legend's pictures and change its lines;
// a state change of the shown window changes the status item's picture.
TEST_F(FormTest, HiddenLanguageAndNetworkStateShowAtTheFirstShow)
{
    MakeForm();
    auto *icons = Form->findChild<QListWidget *>(QStringLiteral("LegendIconsList"));
    ASSERT_TRUE(icons);
    const QStringList english { QStringLiteral("   Data are updating."),
        QStringLiteral("   This element caused an error during synchronization."),
        QStringLiteral("   At least one subordinate element caused an error."),
        QStringLiteral("   Element doesn't have a special state.") };
    SetLanguage(SyncLanguageEnglish);
    // The texts follow the language at once; the pictures wait for the show.
    EXPECT_EQ(lines(*icons), english);
    EXPECT_EQ(Form->TabLegend->Caption(), SyncText(sLegend));
    for (int i = 0; i < icons->count(); ++i)
        EXPECT_TRUE(icons->item(i)->icon().isNull()) << i;

    TSyncHandler *handler = SyncHandler();
    ASSERT_TRUE(handler);
    auto host = db::TDatabaseHandler::FromFile(db::dftSqlite, FDir.filePath("Data.db3"));
    handler->Initialise(host.get(), syncAppPellix, 2015.0f, 2022);
    ASSERT_TRUE(
        ServeUntil([&] { return Form->dxBarStatic1->property("imageIndex").toInt() == 44; }));
    EXPECT_EQ(Form->dxBarStatic1->ScreenTip().footer, SyncText(sReady));
    EXPECT_TRUE(Form->dxBarStatic1->Icon().isNull());

    ShowAndLoad();
    EXPECT_EQ(lines(*icons), english);
    // Loading, failed and failed-below are drawn; the plain state is empty.
    ASSERT_EQ(icons->count(), 4);
    const bool drawn[] = { true, true, true, false };
    QList<qint64> keys;
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(icons->item(i)->icon().isNull()) << i;
        EXPECT_EQ(painted(picture(icons->item(i)->icon())), drawn[i]) << i;
        keys << icons->item(i)->icon().cacheKey();
    }
    EXPECT_EQ(mark(Form->dxBarStatic1->Icon()), TMark::GreenTick);
    EXPECT_FALSE(Form->WinClose->Icon().isNull());
    EXPECT_FALSE(Form->ActivityIndicator1->pixmap().isNull());

    // The legend as the user opens it.
    Form->SyncRibbonPanel->SetActiveTab(Form->TabLegend);
    Form->SyncRibbonPanel->ShowView(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Form->grab().save(testsupport::artifactsDir(QStringLiteral("sync"))
        + QStringLiteral("/form-first-show-legend-en.png")));
    Form->SyncRibbonPanel->HideView();

    SetLanguage(SyncLanguageGerman);
    EXPECT_EQ(icons->item(0)->text(), QStringLiteral("   Datenbestand wird aktualisiert."));
    EXPECT_EQ(icons->item(3)->text(), QStringLiteral("   Kein besonderer Status vorhanden."));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(icons->item(i)->icon().cacheKey(), keys[i]) << i;

    Form->OnHandlerStateChanged(1, false);
    EXPECT_EQ(Form->dxBarStatic1->property("imageIndex").toInt(), 43);
    EXPECT_EQ(mark(Form->dxBarStatic1->Icon()), TMark::RedCross);
    Form->OnHandlerStateChanged(1, true);
    EXPECT_EQ(mark(Form->dxBarStatic1->Icon()), TMark::GreenTick);
}
