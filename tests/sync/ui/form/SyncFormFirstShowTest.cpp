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

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMap>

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
    auto *icons = Form->TabLegend()->findChild<QListWidget *>(QStringLiteral("LegendIconsList"));
    ASSERT_TRUE(icons);
    const QStringList english { QStringLiteral("   Data are updating."),
        QStringLiteral("   This element caused an error during synchronization."),
        QStringLiteral("   At least one subordinate element caused an error."),
        QStringLiteral("   Element doesn't have a special state.") };
    SetLanguage(SyncLanguageEnglish);
    // The texts follow the language at once; the pictures wait for the show.
    EXPECT_EQ(lines(*icons), english);
    EXPECT_EQ(Form->TabLegend()->Caption(), SyncText(sLegend));
    for (int i = 0; i < icons->count(); ++i)
        EXPECT_TRUE(icons->item(i)->icon().isNull()) << i;

    TSyncHandler *handler = SyncHandler();
    ASSERT_TRUE(handler);
    auto host = db::TDatabaseHandler::FromFile(db::dftSqlite, FDir.filePath("Data.db3"));
    handler->Initialise(host.get(), syncAppPellix, 2015.0f, 2022);
    ASSERT_TRUE(
        ServeUntil([&] { return Form->dxBarStatic1()->property("imageIndex").toInt() == 44; }));
    EXPECT_EQ(Form->dxBarStatic1()->ScreenTip().footer, SyncText(sReady));
    EXPECT_TRUE(Form->dxBarStatic1()->Icon().isNull());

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
    EXPECT_EQ(mark(Form->dxBarStatic1()->Icon()), TMark::GreenTick);
    EXPECT_FALSE(Form->WinClose()->Icon().isNull());
    EXPECT_FALSE(Form->ActivityIndicator1()->pixmap().isNull());

    // The legend as the user opens it.
    Form->SyncRibbonPanel()->SetActiveTab(Form->TabLegend());
    Form->SyncRibbonPanel()->ShowView(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Form->grab().save(testsupport::artifactsDir(QStringLiteral("sync"))
        + QStringLiteral("/form-first-show-legend-en.png")));
    Form->SyncRibbonPanel()->HideView();

    SetLanguage(SyncLanguageGerman);
    EXPECT_EQ(icons->item(0)->text(), QStringLiteral("   Datenbestand wird aktualisiert."));
    EXPECT_EQ(icons->item(3)->text(), QStringLiteral("   Kein besonderer Status vorhanden."));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(icons->item(i)->icon().cacheKey(), keys[i]) << i;

    Form->OnHandlerStateChanged(1, false);
    EXPECT_EQ(Form->dxBarStatic1()->property("imageIndex").toInt(), 43);
    EXPECT_EQ(mark(Form->dxBarStatic1()->Icon()), TMark::RedCross);
    Form->OnHandlerStateChanged(1, true);
    EXPECT_EQ(mark(Form->dxBarStatic1()->Icon()), TMark::GreenTick);
}

// The backstage view is made at the first show: a language chosen while the window was hidden
// reaches its tabs and options, the options keep their first state, and its controls sit in
// the tab order between the message page's and the run page's, as in a window made at once.
TEST_F(FormTest, BackstageMadeAtTheFirstShowHasTheLanguageAndTabOrderOfTheHiddenWindow)
{
    MakeForm();
    EXPECT_EQ(Form->findChild<QWidget *>(QStringLiteral("OptionsParent")), nullptr);
    const TSyncTextKey keys[]
        = { sLegend, sOptions, sOptAppleSupport, sOptEasyView, sOptAutoReload, sSyncViaNetwork };
    QMap<int, QString> german;
    for (TSyncTextKey key : keys)
        german.insert(int(key), SyncText(key));
    SetLanguage(SyncLanguageEnglish);
    ShowAndLoad();
    ASSERT_NE(Form->findChild<QWidget *>(QStringLiteral("OptionsParent")), nullptr);
    struct Case
    {
        QObject *control;
        TSyncTextKey key;
    };
    const Case cases[] = { { Form->TabLegend(), sLegend }, { Form->TabOptions(), sOptions },
        { Form->USBApple(), sOptAppleSupport }, { Form->EasyView(), sOptEasyView },
        { Form->AutoReload(), sOptAutoReload },
        { Form->findChild<QLabel *>(QStringLiteral("OptionsLanCaption")), sSyncViaNetwork } };
    for (const Case &c : cases) {
        ASSERT_TRUE(c.control);
        const QString text = qobject_cast<platform::widgets::RibbonBackstageTab *>(c.control)
            ? static_cast<platform::widgets::RibbonBackstageTab *>(c.control)->Caption()
            : c.control->property("text").toString();
        EXPECT_EQ(text, SyncText(c.key)) << c.control->objectName().toStdString();
        EXPECT_NE(text, german.value(int(c.key))) << c.control->objectName().toStdString();
    }
    EXPECT_TRUE(Form->AutoReload()->isChecked());
    EXPECT_EQ(Form->AutoSort()->currentIndex(), 3);

    // The tab order: the message page's controls, the backstage view's, the run page's.
    QStringList chain;
    for (QWidget *w = Form->nextInFocusChain(); w != Form.get(); w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            chain << (Form->msgPage()->isAncestorOf(w) ? QStringLiteral("msg")
                    : Form->SyncRibbonPanel()->isAncestorOf(w) || w == Form->SyncRibbonPanel()
                    ? QStringLiteral("backstage")
                    : Form->syncPage()->isAncestorOf(w) ? QStringLiteral("run")
                                                        : QString());
    chain.removeAll(QString());
    chain.removeDuplicates();
    EXPECT_EQ(chain,
        (QStringList {
            QStringLiteral("msg"), QStringLiteral("backstage"), QStringLiteral("run") }));
    SetLanguage(SyncLanguageGerman);
}
