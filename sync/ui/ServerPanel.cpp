/*
 * Shows the synchronisation server page: four stacked sheets with a shared footer, driven by one
 * state number that selects the sheet and sets the footer buttons. Opening the page obtains the
 * server client, and the footer buttons move between states or leave through the host. On the
 * connection sheet, applying starts a background check of the entered address, and its completion
 * either steps back to the device list, reports an error or stays on the sheet. The client is
 * shared with the running check, so the panel may drop its reference or be destroyed meanwhile.
 * Messages, the busy display and closing go through the host interface.
 */
#include "sync/ui/ServerPanel.h"

#include "sync/core/AsyncTask.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/ServerButtonEdit.h"
#include "sync/ui/ServerConfigHandler.h"
#include "sync/ui/ServerPanelHost.h"
#include "sync/ui/ServerPin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstring>

namespace synchronisation {

namespace {

bool german()
{
    return GetLanguage() == SyncLanguageGerman;
}

// German is the one language tested for, so any other setting gets the English text. The choice is
// made at the time of the call, so a text already set on a widget changes only when it is set
// again, as retranslate does for the footer.
QString byLanguage(const char16_t *German, const char16_t *English)
{
    return german() ? QString::fromUtf16(German) : QString::fromUtf16(English);
}

QLabel *header(const QString &Text, QWidget *Parent)
{
    auto *label = new QLabel(Text, Parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The page is made without a parent; it gets its owner when buildPage adds it to deviceTabs, since
// QStackedWidget takes over the widgets added to it.
QWidget *sheet(const char *Name, const QString &Caption)
{
    auto *page = new QWidget;
    page->setObjectName(QLatin1String(Name));
    page->setWindowTitle(Caption);
    return page;
}

} // namespace

// The order matters. buildPage creates the busy bar that the default host is given, and the first
// retranslate goes through SetServerPanelState, which asks host() and so needs the default host to
// exist already.
TServerPanel::TServerPanel(QWidget *Parent)
    : QWidget(Parent)
{
    buildPage();
    FDefaultHost = std::make_unique<TServerPanelDefaultHost>(this, FBusyBar);
    FTranslateHandler = MakeTranslateHandler([this] { retranslate(); });
    RegisterTranslateHandler(FTranslateHandler);
    retranslate();
}

// The translate handler's function holds a plain this, so it has to be unregistered before the
// panel goes; a later language change would otherwise call into a destroyed object.
TServerPanel::~TServerPanel()
{
    UnregisterTranslateHandler(FTranslateHandler);
}

// Null returns the page to its built-in default host. That host was given the panel's own busy
// bar, so the bar is hidden here to keep a display started by the previous host from staying on
// screen.
void TServerPanel::SetHost(IServerPanelHost *Host)
{
    FHost = Host;
    FBusyBar->setVisible(false);
}

IServerPanelHost &TServerPanel::host() const
{
    return FHost ? *FHost : *FDefaultHost;
}

// Only stores the values. They are read when ensureHandler creates a client, so a client that
// already exists keeps its old identity, database and time-outs until FreeServerConfigHandler is
// called and the page is opened again.
void TServerPanel::SetInstallation(
    const QUuid &ServerGuID, db::TDatabaseHandler *HostDatabase, const THttpSettings &Settings)
{
    FServerGuID = ServerGuID;
    FHostDatabase = HostDatabase;
    FHttpSettings = Settings;
}

// A factory takes precedence over the database given to SetInstallation; see ensureHandler. It
// does not replace a client that already exists.
void TServerPanel::SetHandlerFactory(std::function<std::shared_ptr<TServerConfigHandler>()> Factory)
{
    FHandlerFactory = std::move(Factory);
}

void TServerPanel::buildPage()
{
    setObjectName(QStringLiteral("serverPanel"));
    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);

    PanelServerDeviceHeader = header(QStringLiteral("Synchronisations-Server"), this);
    PanelServerDeviceHeader->setObjectName(QStringLiteral("PanelServerDeviceHeader"));
    PanelServerDeviceHeader->setContentsMargins(8, 6, 8, 6);
    pageLayout->addWidget(PanelServerDeviceHeader);

    // The base panel keeps its size and is centred between header and footer by
    // centreBase, outside the page's layout.
    PanelServerBase = new QFrame(this);
    PanelServerBase->setObjectName(QStringLiteral("PanelServerBase"));
    PanelServerBase->setFixedSize(560, 400);
    auto *baseLayout = new QVBoxLayout(PanelServerBase);
    deviceTabs = new QStackedWidget(PanelServerBase);
    deviceTabs->setObjectName(QStringLiteral("deviceTabs"));
    // The order of these four calls fixes the sheet indices 0 to 3, which SetServerPanelState uses
    // directly as state numbers. A sheet inserted or moved here needs the same change in each
    // switch over the state.
    deviceTabs->addWidget(buildConnectionSheet());
    deviceTabs->addWidget(buildDeviceListSheet());
    deviceTabs->addWidget(buildDeviceDataSheet());
    deviceTabs->addWidget(buildRegistrationSheet());
    baseLayout->addWidget(deviceTabs);
    // The base panel is not in this layout, so the stretch takes its place and keeps the header at
    // the top and the footer at the bottom.
    pageLayout->addStretch(1);

    PanelServerDeviceFooter = new QFrame(this);
    PanelServerDeviceFooter->setObjectName(QStringLiteral("PanelServerDeviceFooter"));
    auto *footer = new QHBoxLayout(PanelServerDeviceFooter);
    btnServerExtra = new QToolButton(PanelServerDeviceFooter);
    btnServerExtra->setObjectName(QStringLiteral("btnServerExtra"));
    btnServerExtra->setText(QStringLiteral("Registrierung"));
    btnServerExtra->setCheckable(true);
    btnServerExtra->setChecked(true);
    FBusyBar = new QProgressBar(PanelServerDeviceFooter);
    FBusyBar->setObjectName(QStringLiteral("serverBusyBar"));
    FBusyBar->setTextVisible(false);
    FBusyBar->setVisible(false);
    btnServerApply = new QPushButton(QStringLiteral("Speichern"), PanelServerDeviceFooter);
    btnServerApply->setObjectName(QStringLiteral("btnServerApply"));
    btnServerClose = new QPushButton(QStringLiteral("Abbrechen"), PanelServerDeviceFooter);
    btnServerClose->setObjectName(QStringLiteral("btnServerClose"));
    footer->addWidget(btnServerExtra);
    footer->addWidget(FBusyBar, 1);
    // While the busy bar is hidden it takes no room in the layout; this stretch then keeps the
    // apply and close buttons at the right edge.
    footer->addStretch();
    footer->addWidget(btnServerApply);
    footer->addWidget(btnServerClose);
    pageLayout->addWidget(PanelServerDeviceFooter);

    connect(btnServerExtra, &QToolButton::clicked, this, [this] {
        // The button of a group of one stays down.
        btnServerExtra->setChecked(true);
        guarded([this] { ServerPanelNext(); });
    });
    connect(btnServerApply, &QPushButton::clicked, this,
        [this] { guarded([this] { ServerConfigApply(btnServerApply); }); });
    connect(btnServerClose, &QPushButton::clicked, this,
        [this] { guarded([this] { ServerPanelBack(); }); });
    // btnServerConfig is created by buildDeviceListSheet, so this connection has to come after the
    // sheets have been built.
    connect(btnServerConfig, &QPushButton::clicked, this,
        [this] { guarded([this] { SetServerPanelState(0); }); });
}

QWidget *TServerPanel::buildConnectionSheet()
{
    QWidget *page = sheet("tabServerConfigs", QString());
    auto *layout = new QGridLayout(page);
    layout->addWidget(header(QStringLiteral("Server Verbindungsdaten"), page), 0, 0, 1, 3);
    layout->addWidget(new QLabel(QStringLiteral("IP / Host"), page), 1, 0);
    inpServerHode = new QComboBox(page);
    inpServerHode->setObjectName(QStringLiteral("inpServerHode"));
    // The order of the two entries carries meaning: ServerConfigApply takes an index above 0 as
    // HTTPS and does not look at the text.
    inpServerHode->addItems({ QStringLiteral("http://"), QStringLiteral("https://") });
    inpServerHode->setCurrentIndex(0);
    layout->addWidget(inpServerHode, 1, 1);
    inpServerHost = new QLineEdit(page);
    inpServerHost->setObjectName(QStringLiteral("inpServerHost"));
    layout->addWidget(inpServerHost, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Port"), page), 2, 0);
    inpServerPort = new QSpinBox(page);
    inpServerPort->setObjectName(QStringLiteral("inpServerPort"));
    inpServerPort->setRange(0, 65535);
    // The same port that a new TServerConfigHandler starts with.
    inpServerPort->setValue(58201);
    layout->addWidget(inpServerPort, 2, 1);
    layout->setRowStretch(3, 1);
    layout->setColumnStretch(2, 1);
    connect(inpServerHost, &QLineEdit::textChanged, this, [this] { ServerPanelEditChanged(); });
    return page;
}

QWidget *TServerPanel::buildDeviceListSheet()
{
    QWidget *page = sheet("tabServerDeviceList", QStringLiteral("Einstellungen & Geräte"));
    auto *layout = new QGridLayout(page);
    layout->addWidget(header(QStringLiteral("Verbindung zum Server"), page), 0, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("IP / Host"), page), 1, 0);
    btnServerConfig = new QPushButton(QStringLiteral("Einrichten"), page);
    btnServerConfig->setObjectName(QStringLiteral("btnServerConfig"));
    layout->addWidget(btnServerConfig, 1, 1, Qt::AlignRight);
    layout->addWidget(header(QStringLiteral("Registrierte Geräte"), page), 2, 0, 1, 2);
    ListView1 = new QTreeWidget(page);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setHeaderHidden(true);
    auto *group = new QTreeWidgetItem(ListView1, { QStringLiteral("Einstellungen") });
    // With the enabled flag alone the row works as a group heading: it can be expanded but neither
    // selected nor edited.
    group->setFlags(Qt::ItemIsEnabled);
    layout->addWidget(ListView1, 3, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    return page;
}

QWidget *TServerPanel::buildDeviceDataSheet()
{
    QWidget *page = sheet("tabServerDeviceData", QStringLiteral("Geräteinformationen"));
    auto *layout = new QGridLayout(page);
    layout->addWidget(header(QStringLiteral("Information zur Gerät"), page), 0, 0, 1, 2);
    // Puts the caption and its field side by side in one grid row and names the field. The layout
    // hands the widgets to the page, which then owns them.
    auto addField = [&](int Row, const QString &Caption, QWidget *Field, const char *Name) {
        Field->setObjectName(QLatin1String(Name));
        layout->addWidget(new QLabel(Caption, page), Row, 0);
        layout->addWidget(Field, Row, 1);
    };
    addField(1, QStringLiteral("Bezeichnung"), new QLineEdit(page), "InpDeviceName");
    addField(2, QStringLiteral("Verknüpfter Nutzer"), new QComboBox(page), "InpServerDeviceUser");
    addField(3, QStringLiteral("Ersteller Name"), new QLineEdit(page), "InpDeviceCreator");
    InpDeviceRight = new QListWidget(page);
    for (const QString &right : { QStringLiteral("Varnoks anlegen"),
             QStringLiteral("Adressen (Adressliste) vom Server importieren"),
             QStringLiteral("Adressen (Adressliste) zum Server exportieren") }) {
        auto *item = new QListWidgetItem(right, InpDeviceRight);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An item shows its check box only once it has a check state, so the state is set
        // explicitly although it is the unchecked one.
        item->setCheckState(Qt::Unchecked);
    }
    addField(4, QStringLiteral("Rechte"), InpDeviceRight, "InpDeviceRight");
    chkDeviceAllBooks = new QCheckBox(QStringLiteral("Gerät hat Zugriff auf alle Varnoks"), page);
    chkDeviceAllBooks->setObjectName(QStringLiteral("chkDeviceAllBooks"));
    chkDeviceAllBooks->setChecked(true);
    layout->addWidget(chkDeviceAllBooks, 5, 1);
    lstDeviceBook = new QListWidget(page);
    lstDeviceBook->setSortingEnabled(true);
    // Starts disabled to match the ticked box above it: a device with access to all entries needs
    // no selection.
    lstDeviceBook->setEnabled(false);
    addField(6, QStringLiteral("Varnoks"), lstDeviceBook, "lstDeviceBook");
    auto *note
        = new QLabel(QStringLiteral("Ohne Zugriff auf alle Varnoks sieht das Gerät nur die hier "
                                    "angehakten Varnoks."),
            page);
    note->setWordWrap(true);
    layout->addWidget(note, 7, 1);
    layout->setColumnStretch(1, 1);
    return page;
}

QWidget *TServerPanel::buildRegistrationSheet()
{
    QWidget *page = sheet("tabServerDeviceReg", QStringLiteral("Registrierung"));
    auto *layout = new QGridLayout(page);
    layout->addWidget(
        header(QStringLiteral("Information zur Geräteregistrierung"), page), 0, 0, 1, 2);
    auto *picture = new QLabel(page);
    picture->setObjectName(QStringLiteral("cxImage2"));
    picture->setFixedSize(150, 150);
    picture->setFrameShape(QFrame::Box);
    // Spans rows 1 to 4, beside the four buttons that the loop below puts into the second column.
    layout->addWidget(picture, 1, 0, 4, 1);
    // Counts the grid rows from here on. After the four buttons it stands at 5, so the explanation
    // goes into row 5, the PIN into row 6, the browser heading into row 7 and its button into row
    // 8.
    int row = 1;
    for (const auto &[name, caption] :
        { std::pair { "btnDeviceSaveCode", QStringLiteral("QR-Code Speichern unter...") },
            std::pair { "btnDeviceCopyLink", QStringLiteral("App-Link kopieren") },
            std::pair { "btnDeviceCopyCode", QStringLiteral("QR-Code kopieren") },
            std::pair { "btnDeviceSendPin", QStringLiteral("Als E-Mail senden...") } }) {
        auto *button = new QPushButton(caption, page);
        button->setObjectName(QLatin1String(name));
        // Sending the PIN by mail is not offered.
        button->setEnabled(std::strcmp(name, "btnDeviceSendPin") != 0);
        layout->addWidget(button, row++, 1);
    }
    auto *explanation = new QLabel(
        QStringLiteral("Scannen Sie den QR-Code mit der App oder öffnen Sie den App-Link auf "
                       "dem Gerät und geben Sie den Pin-Code ein."),
        page);
    explanation->setWordWrap(true);
    layout->addWidget(explanation, row++, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Pin-Code (min. 4 Zeichen):"), page), row, 0);
    InpDevicePin = new TServerButtonEdit(page);
    InpDevicePin->setObjectName(QStringLiteral("InpDevicePin"));
    // The tag is the length of a generated PIN; PinEditButtonClick reads it back from the field.
    InpDevicePin->SetTag(8);
    InpDevicePin->setMaxLength(30);
    InpDevicePin->setEchoMode(QLineEdit::Password);
    // The order of the two AddButton calls fixes the indices used elsewhere: 0 generates a PIN, 1
    // shows or hides the text. PinEditButtonClick, TogglePasswordEcho and retranslate rely on
    // them.
    InpDevicePin->AddButton(2, QStringLiteral("zufälliges Passwort generieren"), 8);
    InpDevicePin->AddButton(0, QStringLiteral("Passwort anzeigen"));
    layout->addWidget(InpDevicePin, row++, 1);
    layout->addWidget(header(QStringLiteral("Webbrowser Aufruf"), page), row++, 0, 1, 2);
    auto *browser = new QPushButton(QStringLiteral("Server-URL kopieren"), page);
    browser->setObjectName(QStringLiteral("btnDeviceOpenBrowser"));
    layout->addWidget(browser, row++, 1);
    layout->setColumnStretch(1, 1);

    connect(InpDevicePin, &TServerButtonEdit::ButtonClicked, this,
        [this](int Index) { guarded([this, Index] { PinEditButtonClick(InpDevicePin, Index); }); });
    connect(InpDevicePin, &QLineEdit::textChanged, this, [this] { ServerPanelEditChanged(); });
    connect(InpDevicePin, &TServerButtonEdit::Left, this,
        [this] { guarded([this] { PinEditLeave(InpDevicePin); }); });
    connect(
        InpDevicePin, &TServerButtonEdit::ValidateRequested, this, [this](const QString &Value) {
            QString errorText;
            bool error = false;
            PinEditValidate(InpDevicePin, Value, errorText, error);
            // Called for valid input as well, with false and a cleared text, so that an error from
            // an earlier value does not remain.
            InpDevicePin->SetValidationError(error, errorText);
        });
    return page;
}

// Runs a page action and lets no exception out, because Qt does not support exceptions leaving a
// slot through its event loop. The message goes to the host; if showing it fails as well, the text
// is written to the log instead. Actions connected to widget signals that can raise should be
// wrapped in this.
void TServerPanel::guarded(const std::function<void()> &Handler)
{
    try {
        Handler();
    } catch (const std::exception &E) {
        const QString text = QString::fromUtf8(E.what());
        try {
            host().ShowErr(text, byLanguage(u"Synchronisations-Server", u"Synchronisation server"));
        } catch (...) {
            qWarning().noquote() << "Server page:" << text;
        }
    } catch (...) {
        qWarning("Server page: unknown failure");
    }
}

// Centres the fixed 560 by 400 panel in the space between header and footer. In a page of 800 by
// 600 with a header of 30 and a footer of 40 it moves to x = (800 - 560) / 2 = 120 and y = 30 +
// (600 - 30 - 40 - 400) / 2 = 95. On a page narrower than 560 the x position becomes negative and
// both sides are cut off.
void TServerPanel::centreBase()
{
    const int header = PanelServerDeviceHeader->height();
    const int footer = PanelServerDeviceFooter->height();
    PanelServerBase->move((width() - PanelServerBase->width()) / 2,
        header + (height() - header - footer - PanelServerBase->height()) / 2);
}

void TServerPanel::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    centreBase();
}

// Centres again on showing, because the heights of header and footer that centreBase reads may be
// settled only when the layout is applied.
void TServerPanel::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    centreBase();
}

void TServerPanel::retranslate()
{
    // The sheet of the current state sets the footer texts; a running check keeps its
    // disabled buttons.
    if (!FCheckRunning)
        SetServerPanelState(FServerPanelState);
    // The hint names what the next click will do, so it depends on whether the PIN is hidden at
    // the moment. TogglePasswordEcho sets the same pair of texts.
    if (InpDevicePin->echoMode() == QLineEdit::Password)
        InpDevicePin->SetButtonHint(1, byLanguage(u"Passwort anzeigen", u"Show password"));
    else
        InpDevicePin->SetButtonHint(1, byLanguage(u"Passwort verstecken", u"Hide password"));
}

// Creates the client once and keeps it. With neither a factory nor a host database FHandler stays
// null, which the page tolerates: the new device button stays disabled, stepping back from the
// connection sheet leaves the page, and a check ends in the connection error. The next opening of
// the page tries again.
void TServerPanel::ensureHandler()
{
    if (FHandler)
        return;
    if (FHandlerFactory)
        FHandler = FHandlerFactory();
    else if (FHostDatabase)
        FHandler = std::make_shared<TServerConfigHandler>(
            FServerGuID, FHostDatabase, nullptr, FHttpSettings);
}

// Opens the page on the device list. A failure to create the client is reported but does not stop
// the opening, so the user can still reach the connection sheet. Enabling deviceTabs undoes
// ServerPanelLeave, and SetServerPanelState restores the footer buttons it disabled.
void TServerPanel::SyncServerButtonClick()
{
    try {
        ensureHandler();
    } catch (const std::exception &E) {
        host().ShowErr(QString::fromUtf8(E.what()),
            byLanguage(u"Synchronisations-Server", u"Synchronisation server"));
    }
    deviceTabs->setEnabled(true);
    show();
    SetServerPanelState(1);
}

void TServerPanel::FreeServerConfigHandler()
{
    // A running check holds its own reference: the client goes when the check has ended.
    FHandler.reset();
}

// Switches to a sheet: 0 connection data, 1 device list, 2 device data, 3 registration. Texts,
// visibility and enabling of the footer are set afresh on each call, which is why retranslate can
// call it with the current state. When the host reports its window as disabled, states 1 to 3 hide
// the close button, while state 0 shows its buttons regardless.
void TServerPanel::SetServerPanelState(int State)
{
    // Stored before the range check, so a number outside 0 to 3 is remembered although sheet and
    // footer stay as they are. ServerPanelNext and ServerPanelBack do nothing in such a state.
    FServerPanelState = State;
    if (State < 0 || State > 3)
        return;
    const bool windowEnabled = host().WindowEnabled();
    const QString save = SyncText(sSave);
    const QString cancel = SyncText(sCancel);
    switch (State) {
    case 0:
        btnServerExtra->setText(byLanguage(u"Suchen", u"Search"));
        btnServerExtra->setVisible(true);
        btnServerExtra->setEnabled(false);
        btnServerApply->setText(save);
        btnServerApply->setVisible(true);
        btnServerApply->setEnabled(true);
        btnServerClose->setText(cancel);
        btnServerClose->setVisible(true);
        btnServerClose->setEnabled(true);
        break;
    case 1:
        btnServerExtra->setText(byLanguage(u"Neues Gerät", u"New Device"));
        btnServerExtra->setVisible(true);
        // New devices need a server that knows this installation. The value is read only here, so
        // the state has to be set again after a check for the button to follow its result.
        btnServerExtra->setEnabled(
            FHandler && FHandler->State() == TServerConfigState::ReachableAndRegistered);
        btnServerApply->setVisible(false);
        btnServerApply->setEnabled(false);
        btnServerClose->setText(SyncText(sClose));
        btnServerClose->setVisible(windowEnabled);
        btnServerClose->setEnabled(windowEnabled);
        break;
    case 2:
        btnServerExtra->setVisible(false);
        btnServerApply->setText(save);
        btnServerApply->setVisible(windowEnabled);
        btnServerApply->setEnabled(windowEnabled);
        btnServerClose->setText(cancel);
        btnServerClose->setVisible(windowEnabled);
        btnServerClose->setEnabled(windowEnabled);
        break;
    case 3:
        btnServerExtra->setVisible(false);
        btnServerApply->setText(save);
        btnServerApply->setVisible(false);
        btnServerApply->setEnabled(false);
        btnServerClose->setText(cancel);
        btnServerClose->setVisible(windowEnabled);
        btnServerClose->setEnabled(windowEnabled);
        break;
    }
    deviceTabs->setCurrentIndex(State);
}

// Moves only from 1 to 2 and from 2 to 3. State 0 has no next step, which fits its disabled extra
// button, and 3 is the last sheet.
void TServerPanel::ServerPanelNext()
{
    if (FServerPanelState == 1)
        SetServerPanelState(2);
    else if (FServerPanelState == 2)
        SetServerPanelState(3);
}

// The reverse of ServerPanelNext, with one difference: the connection sheet leads to the device
// list only if the client is registered with the server, and otherwise closes the page. A
// successful check uses this same path to get from state 0 to 1.
void TServerPanel::ServerPanelBack()
{
    switch (FServerPanelState) {
    case 0:
        if (FHandler && FHandler->State() == TServerConfigState::ReachableAndRegistered)
            SetServerPanelState(1);
        else
            ServerPanelLeave();
        break;
    case 1:
        ServerPanelLeave();
        break;
    case 2:
        SetServerPanelState(1);
        break;
    case 3:
        SetServerPanelState(2);
        break;
    default:
        break;
    }
}

// Locks the page before the host hides it, so that no further click is handled on the way out.
// SyncServerButtonClick unlocks it on the next opening.
void TServerPanel::ServerPanelLeave()
{
    btnServerApply->setEnabled(false);
    btnServerClose->setEnabled(false);
    btnServerExtra->setEnabled(false);
    deviceTabs->setEnabled(false);
    host().HideRibbonlessDlg();
}

void TServerPanel::showConnectionError()
{
    if (german())
        host().ShowErr(QStringLiteral("Mit den angegebenen Verbindungsdaten\r"
                                      "konnte der Server nicht ereicht werden."),
            QStringLiteral("Server Verbindungsdaten"));
    else
        host().ShowErr(QStringLiteral("Using the specified connection data\r"
                                      "the server couldn't be reached."),
            QStringLiteral("Server connection data"));
}

// Undoes the busy display and the two disabled buttons of ServerConfigApply. It runs both when a
// check completes and when one could not be started. The extra button is left alone, as
// ServerConfigApply does not touch it.
void TServerPanel::endBusy()
{
    host().SetLoadingBarRunning(false);
    btnServerApply->setEnabled(true);
    btnServerClose->setEnabled(true);
}

void TServerPanel::ServerConfigApply(QObject *)
{
    if (FServerPanelState != 0) {
        ServerPanelBack();
        return;
    }
    // Allows one check at a time. The flag also keeps retranslate from enabling the buttons again
    // while a check is running.
    if (FCheckRunning)
        return;
    // The inputs are copied here because widgets may be used only on the main thread, while the
    // task works with plain values. The local name host hides the method, hence this->host()
    // below.
    const QString host = inpServerHost->text();
    const int port = inpServerPort->value();
    const bool https = inpServerHode->currentIndex() > 0;
    btnServerApply->setEnabled(false);
    btnServerClose->setEnabled(false);
    this->host().SetLoadingBarRunning(true);
    FCheckRunning = true;

    // The task gets its own reference, so FreeServerConfigHandler or the end of the panel cannot
    // destroy the client during a request. The QPointer becomes null when the panel is destroyed,
    // which the completion tests before touching it.
    std::shared_ptr<TServerConfigHandler> handler = FHandler;
    QPointer<TServerPanel> panel(this);
    // Covers the case that starting the task raises: no completion would then follow, and the page
    // would stay busy with its buttons disabled. The destructor resets flag, display and buttons
    // unless Started was set, which happens only after Run has returned.
    struct TNotStarted
    {
        TServerPanel *Panel;
        bool Started = false;
        ~TNotStarted()
        {
            if (Started)
                return;
            Panel->FCheckRunning = false;
            Panel->endBusy();
        }
    } notStarted { this };
    TAsyncTask::Run(
        [handler, host, port, https] {
            // Raised inside the task, so a missing client reaches the completion as an exception
            // and is shown as an ordinary connection error.
            if (!handler)
                throw EServerConfigError(QStringLiteral("No server client"));
            handler->ApplyServerConnectionData(host, port, https);
        },
        [panel, handler](const std::exception *Ex) {
            if (!panel)
                return;
            panel->FCheckRunning = false;
            // Every outcome ends the busy display and gives both buttons back.
            panel->endBusy();
            // The exception's own text is not shown; the user gets the same message as for a
            // server that cannot be reached.
            if (Ex) {
                panel->showConnectionError();
                return;
            }
            // The result is taken from the client's state, not from the return value in the task.
            // This follows endBusy on purpose: stepping back to the device list hides and disables
            // the apply button, and endBusy would enable it again if it came later. A server that
            // answers but does not know this installation leaves the user on the connection sheet
            // without a message.
            switch (handler->State()) {
            case TServerConfigState::ReachableAndRegistered:
                panel->ServerPanelBack();
                break;
            case TServerConfigState::NotReachable:
                panel->showConnectionError();
                break;
            case TServerConfigState::ReachableNotRegistered:
                break;
            }
        });
    notStarted.Started = true;
}

void TServerPanel::ServerPanelEditChanged() { }

// Hides the PIN again when the field is left. Passing false can only hide, so a field that is
// already hidden stays so.
void TServerPanel::PinEditLeave(QObject *Sender)
{
    if (auto *edit = qobject_cast<TServerButtonEdit *>(Sender))
        TogglePasswordEcho(edit, false);
}

void TServerPanel::PinEditButtonClick(QObject *Sender, int AButtonIndex)
{
    auto *edit = qobject_cast<TServerButtonEdit *>(Sender);
    if (!edit)
        return;
    try {
        if (AButtonIndex == 0) {
            const int length = edit->Tag();
            // The tag of 8 set in buildRegistrationSheet takes the first branch, RandomPinText(8,
            // 3); a field with a tag above 10 would pass 0 as the second argument.
            edit->setText(length <= 10 ? RandomPinText(length, 3) : RandomPinText(length, 0));
            // Reveals the new PIN only if it is hidden, since the toggle would hide a visible one.
            // Focus is required because the text is hidden again by leaving the field, which
            // cannot happen to a field that does not have it.
            if (edit->echoMode() == QLineEdit::Password && edit->hasFocus())
                TogglePasswordEcho(edit, true);
        } else if (AButtonIndex == 1) {
            TogglePasswordEcho(edit, true);
        }
    } catch (const std::exception &E) {
        host().ShowErr(QString::fromUtf8(E.what()), QStringLiteral("Pin"));
    }
}

// Rejects one to three characters and accepts an empty field: "" passes, "123" fails, "1234"
// passes. The results are reset first, so a sender of another type reports no error. The upper
// limit of 30 is kept by the field's maximum length.
void TServerPanel::PinEditValidate(
    QObject *Sender, const QString &DisplayValue, QString &ErrorText, bool &Error)
{
    Error = false;
    ErrorText.clear();
    if (!qobject_cast<TServerButtonEdit *>(Sender))
        return;
    if (DisplayValue.size() >= 1 && DisplayValue.size() <= 3) {
        Error = true;
        ErrorText = byLanguage(u"Der Pin muss mindestens 4 Zeichen lang sein.",
            u"The pin must be at least 4 characters long.");
    }
}

// Show matters only while the text is hidden: true reveals it, false leaves it hidden. A visible
// text is hidden with either value, so true acts as a toggle and false as hide only. Echo mode,
// image and hint of button 1 are changed together so that they agree.
void TServerPanel::TogglePasswordEcho(TServerButtonEdit *Edit, bool Show)
{
    if (Edit->echoMode() == QLineEdit::Password) {
        if (!Show)
            return;
        Edit->SetButtonImageIndex(1, 1);
        Edit->setEchoMode(QLineEdit::Normal);
        Edit->SetButtonHint(1, byLanguage(u"Passwort verstecken", u"Hide password"));
    } else {
        Edit->SetButtonImageIndex(1, 0);
        Edit->setEchoMode(QLineEdit::Password);
        Edit->SetButtonHint(1, byLanguage(u"Passwort anzeigen", u"Show password"));
    }
}

} // namespace synchronisation

// The meta-object is compiled here rather than with the library's other ones, so that a
// program that compiles the window's sources in links the page without a second copy of the
// window's meta-object.
#include "moc_ServerPanel.cpp"
