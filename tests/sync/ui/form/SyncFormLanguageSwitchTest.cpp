// Switching the window's language: the captions of the backstage view and the address line of
// the first steps (over a started listener) take the new language's texts.
#include "SyncFormSupport.h"
#include "SyncHeldPort.h"

#include "db/DatabaseHandler.h"
#include "platform/widgets/RibbonBackstage.h"
#include "sync/network/SyncHandler.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncLocalAddresses.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMap>
#include <QTimer>

using namespace synchronisation;
using namespace synctest;

namespace {

// The texts of the labels and buttons on the backstage tabs, by object name.
QMap<QString, QString> backstageCaptions(TSyncForm &Form)
{
    QMap<QString, QString> texts;
    for (const QWidget *tab :
        { static_cast<QWidget *>(Form.TabLegend()), static_cast<QWidget *>(Form.TabOptions()) }) {
        for (const QLabel *label : tab->findChildren<QLabel *>()) {
            if (!label->objectName().isEmpty() && !label->text().isEmpty())
                texts.insert(label->objectName(), label->text());
        }
        for (const QAbstractButton *button : tab->findChildren<QAbstractButton *>()) {
            if (!button->objectName().isEmpty() && !button->text().isEmpty())
                texts.insert(button->objectName(), button->text());
        }
    }
    return texts;
}

} // namespace

// The captions without a text of their own stay as they are: the server usage (a figure), the
// port's label and apply button and the hidden server group.
TEST_F(FormTest, LanguageSwitchTranslatesEveryBackstageCaption)
{
    ShowAndLoad();
    const QMap<QString, QString> german = backstageCaptions(*Form);
    ASSERT_GT(german.size(), 20);
    SetLanguage(SyncLanguageEnglish);
    const QMap<QString, QString> english = backstageCaptions(*Form);
    SetLanguage(SyncLanguageGerman);
    EXPECT_EQ(backstageCaptions(*Form), german) << "back to German";
    QStringList unchanged;
    for (auto it = german.cbegin(); it != german.cend(); ++it) {
        if (english.value(it.key()) == it.value())
            unchanged << it.key();
    }
    EXPECT_EQ(unchanged,
        (QStringList { QStringLiteral("LegendServerLabel"), QStringLiteral("OptionsLanPortLabel"),
            QStringLiteral("OptionsServerCaption"), QStringLiteral("SyncServerButton"),
            QStringLiteral("btnApplyPort") }));
    EXPECT_EQ(english.value(QStringLiteral("OptionsLanCaption")),
        QStringLiteral("Synchronization via Network"));
}

// The translation ends with the address line: the listener's address and port, or the note of
// a port another socket holds, in the new language; the note on the other addresses follows it.
TEST_F(FormTest, LanguageSwitchRefreshesTheAddressLine)
{
    SetLocalAddressProvider([] { return QStringList { QStringLiteral("10.0.0.5") }; });
    ShowAndLoad();
    TSyncHandler *handler = SyncHandler();
    ASSERT_TRUE(handler);
    auto host = db::TDatabaseHandler::FromFile(db::dftSqlite, FDir.filePath("Data.db3"));
    handler->Initialise(host.get(), syncAppPellix, 2015.0f, 2022);
    ASSERT_TRUE(ServeUntil([&] { return handler->IsListenToNetwork(); }));
    auto *caption = Form->IPPortDisplay()->findChild<QLabel *>(QStringLiteral("IPPortCaption"));
    ASSERT_TRUE(caption);
    caption->setText(QStringLiteral("vorher"));
    SetLanguage(SyncLanguageEnglish);
    EXPECT_EQ(caption->text(), QStringLiteral("IP: 10.0.0.5   |   Port: ") + handler->TCPPort());
    // The note on the other addresses as well.
    SetLocalAddressProvider([] {
        return QStringList { QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6") };
    });
    Dialogs->ClearCalls();
    Form->IPPortWarnClick();
    ASSERT_EQ(Dialogs->Calls().size(), 1);
    EXPECT_EQ(Dialogs->Calls()[0].text,
        QStringLiteral("The computer has more than one IP address, if the displayed IP address "
                       "does not work, try the following:\r\r10.0.0.6"));
    SetLanguage(SyncLanguageGerman);

    const int port = handler->TCPPort().toInt() + 1;
    THeldPort held(port);
    ASSERT_TRUE(held.Held());
    Form->ConnectTimer->setInterval(60000);
    handler->SetPort(port);
    ASSERT_TRUE(ServeUntil([&] {
        return caption->text() == QStringLiteral("Verbindung nicht möglich (der Port ist belegt).");
    })) << caption->text().toStdString();
    SetLanguage(SyncLanguageEnglish);
    EXPECT_EQ(caption->text(), QStringLiteral("Connection not possible (the port is occupied)."));
    SetLanguage(SyncLanguageGerman);
    EXPECT_EQ(caption->text(), QStringLiteral("Verbindung nicht möglich (der Port ist belegt)."));
    Form->ConnectTimer->stop();
    held.Free();
    SetLocalAddressProvider(nullptr);
}
