/*
 * Collects devices that ask to synchronise as tabs of one small dialog and posts the user's yes or
 * no for the selected one. Connections and the tab row run in parallel: entry i belongs to tab i,
 * so both change together while FLockObject is held. Add appends a device and posts the display; a
 * button click goes through Answer, which posts the event and then drops the tab; Rem drops a tab
 * without an answer. Label2 follows the selected tab through TabsChange, and the dialog ends when
 * the last tab goes.
 */
#include "sync/ui/SyncAskForm.h"

#include "sync/core/AppContext.h"
#include "sync/network/SyncConnection.h"
#include "sync/texts/SyncTextSetters.h"
#include "sync/ui/SyncDeviceLabel.h"
#include "sync/ui/SyncPictures.h"
#include "sync/ui/SyncWindowFont.h"
#include "sync/utils/SyncLog.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>

#include <algorithm>

namespace synchronisation {

namespace {

constexpr int ClientWidth = 320;
constexpr int ClientHeight = 220;
constexpr int ImageHeight = 40;
constexpr int LabelWidth = 300;
const QString AnswerCaption = QStringLiteral("TSyncAskForm.Answer(..)");

QLabel *plainLabel(QWidget *parent, const QString &name, bool bold)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    // Plain text keeps characters such as "<" in a device name from being read as markup.
    label->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

// The tab bar shows "&" as a mnemonic; a device name keeps its own.
QString tabCaption(const QString &name)
{
    // "A&B" becomes "A&&B", which the tab bar draws as "A&B"; a single "&" would vanish and
    // underline the B.
    QString caption = name;
    return caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

TSyncAskForm::TSyncAskForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SyncAskForm"));
    setFont(SyncWindowFont(8));
    setFixedSize(ClientWidth, ClientHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    setPalette(palette);
    BuildControls();

    FTranslateHandler = MakeTranslateHandler([this] { TranslateElements(); });
    RegisterTranslateHandler(FTranslateHandler);

    // Subtracting the dialog's own centre turns the screen centre into a top-left corner: on a
    // free area of 1920 x 1080 at 0,0 this is (959,539) - (159,109) = (800,430).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TSyncAskForm::~TSyncAskForm()
{
    // The handler captures this, so it has to be unregistered before the window is gone.
    UnregisterTranslateHandler(FTranslateHandler);
}

void TSyncAskForm::BuildControls()
{
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(10, 0, ClientWidth - 20, ImageHeight);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setScaledContents(false);

    // The tab row and the question below it share one area, as one tab control.
    auto *area = new QFrame(this);
    area->setObjectName(QStringLiteral("TabsArea"));
    // The area is 220 - 40 - 10 = 170 high, which puts Panel1 at y 129, below Label4, whose lower
    // edge is at 113.
    area->setGeometry(0, ImageHeight + 10, ClientWidth, ClientHeight - ImageHeight - 10);
    Tabs = new QTabBar(area);
    Tabs->setObjectName(QStringLiteral("Tabs"));
    Tabs->setGeometry(0, 0, ClientWidth, 24);
    Tabs->setExpanding(false);
    Tabs->setElideMode(Qt::ElideRight);
    Tabs->setUsesScrollButtons(true);
    Tabs->setDrawBase(true);

    Label1 = plainLabel(area, QStringLiteral("Label1"), false);
    Label1->setText(QStringLiteral("Ein mobiles Gerät mit dem Namen"));
    Label1->setGeometry(10, 32, LabelWidth, 16);
    Label2 = plainLabel(area, QStringLiteral("Label2"), true);
    Label2->setGeometry(10, 50, LabelWidth, 16);
    Label2->setAlignment(Qt::AlignCenter);
    Label3 = plainLabel(area, QStringLiteral("Label3"), false);
    Label3->setText(QStringLiteral("möchte sich mit # synchronisieren."));
    Label3->setGeometry(10, 70, LabelWidth, 16);
    Label4 = plainLabel(area, QStringLiteral("Label4"), true);
    Label4->setText(QStringLiteral("Möchten Sie dies erlauben?"));
    Label4->setGeometry(10, 97, LabelWidth, 16);
    Label4->setAlignment(Qt::AlignCenter);

    Panel1 = new QFrame(area);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, area->height() - 41, ClientWidth, 41);
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setAutoFillBackground(true);
    QPalette panelPalette = Panel1->palette();
    panelPalette.setColor(QPalette::Window, panelPalette.color(QPalette::Light));
    Panel1->setPalette(panelPalette);
    Button2 = new QPushButton(QStringLiteral("Ja"), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(157, 8, 75, 25);
    Button1 = new QPushButton(QStringLiteral("Nein"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(238, 8, 75, 25);
    // Push buttons in a dialog are auto-default, so Return would click one of them. With this off
    // for both, a stray Return neither allows nor refuses a device.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);

    // Connected after the tab bar and labels exist, since the slot writes to Label2. The signal
    // also fires for changes made in code, so TabsChange can run inside Add and DeleteConnection.
    connect(Tabs, &QTabBar::currentChanged, this, [this] { TabsChange(); });
    connect(Button2, &QPushButton::clicked, this, [this] { AcceptClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { CancelClick(); });
}

void TSyncAskForm::Add(const std::shared_ptr<TSyncConnection> &Item)
{
    if (!Item)
        return;
    {
        std::lock_guard guard(FLockObject);
        // A connection is listed once; adding it again makes no second tab but still posts the
        // display below.
        const bool listed = std::any_of(Connections.begin(), Connections.end(),
            [&](const TSyncAskEntry &entry) { return entry.Connection == Item; });
        if (!listed) {
            // The entry goes in before its tab: adding the first tab selects it and emits
            // currentChanged at once, and TabsChange then already looks for entry 0.
            Connections.push_back({ Item, Item->ConnectedIP() });
            const int index = Tabs->addTab(tabCaption(Item->DisplayName()));
            if (index == 0)
                ShowDevice(0);
        }
    }
    // The modal display runs from the queue, after Add has returned and outside the lock.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked when the posted call runs, not when it is posted: of several quick Adds only
            // the first opens the window, and nothing opens if all devices have been removed
            // meanwhile.
            if (!isVisible() && Tabs->count() > 0)
                open();
        },
        Qt::QueuedConnection);
}

void TSyncAskForm::Rem(TSyncConnection *Item)
{
    std::lock_guard guard(FLockObject);
    // Compares addresses only, so the pointer is not dereferenced; one that is not listed changes
    // nothing.
    const auto found = std::find_if(Connections.begin(), Connections.end(),
        [&](const TSyncAskEntry &entry) { return entry.Connection.get() == Item; });
    if (found != Connections.end())
        DeleteConnection(int(found - Connections.begin()));
}

void TSyncAskForm::Answer(int Index, bool Allow, bool Activate)
{
    if (!FOnAnswer)
        return;
    std::lock_guard guard(FLockObject);
    // The index is -1 when no tab is selected, so a click without a waiting device ends here with
    // a log entry.
    if (Index < 0 || Index >= int(Connections.size())) {
        LogMessage(syncLogErrors, AnswerCaption,
            QStringLiteral("Keine Verbindung an Position %1.").arg(Index));
        return;
    }
    // The posted call carries its own copies of the event and the shared connection, because
    // DeleteConnection below drops the list's reference before the call runs. Its inner try keeps
    // an exception of the event out of Qt's event loop.
    try {
        // The event runs from the queue, after the tab is gone and outside the lock.
        QMetaObject::invokeMethod(
            this,
            [Event = FOnAnswer, Connection = Connections[std::size_t(Index)].Connection, Allow,
                Activate] {
                try {
                    Event(Connection, Allow, Activate);
                } catch (const std::exception &ex) {
                    LogException(syncLogErrors, AnswerCaption, ex);
                }
            },
            Qt::QueuedConnection);
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, AnswerCaption, ex);
    }
    // The answer is already posted at this point, so a failure while removing the tab is not
    // passed on to the click handler.
    try {
        DeleteConnection(Index);
    } catch (...) {
    }
}

std::vector<TSyncAskEntry> TSyncAskForm::WaitingConnections() const
{
    std::lock_guard guard(FLockObject);
    return Connections;
}

void TSyncAskForm::DeleteConnection(int Index)
{
    // The entry is erased before its tab because removeTab can emit currentChanged, and TabsChange
    // must then find the list already matching the remaining tabs.
    Connections.erase(Connections.begin() + Index);
    Tabs->removeTab(Index);
    if (!Connections.empty()) {
        // Selection returns to the first waiting device. setCurrentIndex emits nothing when the
        // index is 0 already, so TabsChange is called directly to replace the name of the removed
        // device.
        Tabs->setCurrentIndex(0);
        TabsChange();
    } else {
        Label2->clear();
        if (isVisible())
            done(mrClose);
    }
}

void TSyncAskForm::TabsChange()
{
    // Also reached through currentChanged while Add, Rem or Answer holds the lock on this thread;
    // this is why the mutex is recursive.
    std::lock_guard guard(FLockObject);
    ShowDevice(Tabs->currentIndex());
}

void TSyncAskForm::ShowDevice(int Index)
{
    // With no tab selected the index is -1, and the name is cleared instead of showing a device
    // that has left.
    if (Index < 0 || Index >= int(Connections.size())) {
        Label2->clear();
        return;
    }
    const TSyncAskEntry &entry = Connections[std::size_t(Index)];
    Label2->setText(DeviceCaption(
        entry.Connection->DisplayName(), entry.Address, Label2->fontMetrics(), Label2->width()));
}

void TSyncAskForm::AcceptClick()
{
    Answer(Tabs->currentIndex(), true, true);
}

void TSyncAskForm::CancelClick()
{
    Answer(Tabs->currentIndex(), false, false);
}

void TSyncAskForm::showEvent(QShowEvent *event)
{
    // The running product's logo, painted for the first show: most starts never ask.
    if (Image1->pixmap().isNull()) {
        if (TAppContext::AppDataType == syncVarnokData)
            Image1->setPixmap(LogoVK());
        else if (TAppContext::AppDataType == syncPellixData)
            Image1->setPixmap(LogoPX());
        else
            Image1->setPixmap(DefaultLogo());
    }
    QDialog::showEvent(event);
    // Without a selected tab both buttons would pass -1 to Answer.
    if (Tabs->currentIndex() < 0 && Tabs->count() > 0)
        Tabs->setCurrentIndex(0);
}

void TSyncAskForm::TranslateElements()
{
    try {
        SetControlText(Label1, SyncText(sAskDeviceNamed));
        QString product
            = SyncText(sProductName) + QLatin1Char(' ') + QString::number(TAppContext::YearVersion);
        if (TAppContext::IsClientServer)
            product += QStringLiteral(" CS");
        QString wants = SyncText(sAskWantsSync);
        const int hash = wants.indexOf(QLatin1Char('#'));
        // Only the first "#" is replaced, by product name, year and, for client/server, " CS":
        // "mit # sync" becomes "mit <product> <year> CS sync". A text without "#" is shown as it
        // is.
        if (hash >= 0)
            wants.replace(hash, 1, product);
        // An empty translation leaves the sentence that Label3 already shows.
        if (!SyncText(sAskWantsSync).isEmpty())
            SetControlText(Label3, wants);
        SetControlText(Label4, SyncText(sAskAllow));
        SetControlText(Button1, SyncText(sNo));
        SetControlText(Button2, SyncText(sYes));
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, QStringLiteral("TSyncAskForm.TranslateElements"), ex);
    }
}

} // namespace synchronisation
