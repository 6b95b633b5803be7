/*
 * Builds the help window: a topic list on the left of a splitter and a stack of pages on the
 * right, both generated from the tables HelpTopicGroups() and HelpPages(). A clicked link passes
 * its number through OnHelpLink to HelpLink, which either shows a page, found by its object name,
 * or asks and then opens a web address. While the controls are built, those with translatable text
 * are entered in FTexts with their text key, and TranslateElements walks that list to set the
 * texts. Object names therefore tie tables, pages and code together and must be changed in all of
 * them at once.
 */
#include "sync/ui/SyncInlineHelp.h"

#include "platform/dialogs/DialogService.h"
#include "sync/core/AppContext.h"
#include "sync/texts/SyncTextSetters.h"
#include "sync/texts/SyncTextTable.h"
#include "sync/ui/SyncHelpLinkLabel.h"
#include "sync/ui/SyncInlineHelpPages.h"
#include "sync/ui/SyncLocalAddresses.h"
#include "sync/ui/SyncPictures.h"
#include "sync/ui/SyncWebTargets.h"
#include "sync/ui/SyncWheelScroll.h"
#include "sync/ui/SyncWindowFont.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace synchronisation {

namespace {

constexpr int ClientWidth = 820;
constexpr int ClientHeight = 600;
constexpr int TopicListWidth = 331;

// Copies the colour of role into the widget's own Window colour, because the automatic background
// fill paints with Window unless another background role is set.
void setBackground(QWidget *widget, QPalette::ColorRole role)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, palette.color(role));
    widget->setPalette(palette);
}

// The label starts without text: BuildPages or TranslateElements supplies it. A pixelSize of 0
// keeps the inherited font size.
QLabel *newLabel(QWidget *parent, const QString &name, bool bold, int pixelSize = 0)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setBold(bold);
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}

bool isDiaryHost()
{
    return TAppContext::AppDataType == syncVarnokData;
}

} // namespace

// Builds the whole window once. The on-top flag set here must agree with the initial tick of
// CheckBox1. The translate handler is registered last, because TranslateElements uses the
// controls, FTexts and the two address labels.
TSyncInlineHelp::TSyncInlineHelp(QWidget *parent)
    : QWidget(parent,
        Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
            | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SyncInlineHelp"));
    setFont(SyncWindowFont(8));
    resize(ClientWidth, ClientHeight);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    cxSplitter1 = new QSplitter(Qt::Horizontal, this);
    cxSplitter1->setObjectName(QStringLiteral("cxSplitter1"));
    cxSplitter1->setHandleWidth(8);
    cxSplitter1->setChildrenCollapsible(false);
    layout->addWidget(cxSplitter1);

    // Adds its scroll box to the splitter first, so the list has index 0 and HelpTabs index 1,
    // which the stretch factor and the sizes below rely on.
    BuildTopicList();
    HelpTabs = new QStackedWidget(cxSplitter1);
    HelpTabs->setObjectName(QStringLiteral("HelpTabs"));
    cxSplitter1->addWidget(HelpTabs);
    cxSplitter1->setStretchFactor(1, 1);
    // The 8 is the handle width set above: 331 for the list and 820 - 331 - 8 = 481 for the pages.
    cxSplitter1->setSizes({ TopicListWidth, ClientWidth - TopicListWidth - 8 });
    BuildPages();
    // Both labels are made by BuildPages from the page table, so the lookup has to follow it. A
    // name missing there would give nullptr, which FillIPAddressLabel accepts.
    LabelIP = findChild<QLabel *>(QStringLiteral("LabelIP"));
    LabelIPSC = findChild<QLabel *>(QStringLiteral("LabelIPSC"));

    // The checklist host has no Dropbox, e-mail, contacts, online manuals or videos.
    if (!isDiaryHost()) {
        // The controls are built for both hosts and hidden here by name. An explicit hide() lasts
        // when the window is shown later. The result of findChild is used at once, so each name
        // must match a control that was built.
        for (const THelpTopicGroup &group : HelpTopicGroups()) {
            if (group.DiaryOnly) {
                findChild<QWidget *>(QString::fromLatin1(group.CaptionName))->hide();
                findChild<QWidget *>(QString::fromLatin1(group.GroupName))->hide();
            }
            for (const THelpTopic &topic : group.Topics) {
                if (topic.DiaryOnly)
                    findChild<QWidget *>(QString::fromLatin1(topic.Name))->hide();
            }
        }
        for (const char *name : { "HelpTab02HelpLink", "HelpTab03HelpLink", "HelpTab01Toc03" })
            findChild<QWidget *>(QString::fromLatin1(name))->hide();
    }

    FTranslateHandler = MakeTranslateHandler([this] { TranslateElements(); });
    RegisterTranslateHandler(FTranslateHandler);
}

// The handler's lambda captures this, so it has to be unregistered before the window is gone.
TSyncInlineHelp::~TSyncInlineHelp()
{
    UnregisterTranslateHandler(FTranslateHandler);
}

// The area takes ownership of content but has no parent itself, so the caller must put it into a
// splitter or layout. Content follows the width of the area, and wrapped labels grow in height,
// which is why the horizontal bar is switched off.
QScrollArea *TSyncInlineHelp::ScrollBox(QWidget *content)
{
    auto *box = new QScrollArea;
    box->setFrameShape(QFrame::NoFrame);
    box->setWidgetResizable(true);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setWidget(content);
    InstallWheelScroll(box);
    return box;
}

// Tag is the number HelpLink switches on. The text stays empty here and comes through the FTexts
// entry, so callers must not bind the label a second time.
TSyncHelpLinkLabel *TSyncInlineHelp::NewLink(
    const QString &Name, int Tag, TSyncTextKey Key, QWidget *parent)
{
    auto *label = new TSyncHelpLinkLabel(Name, Tag, QString(), parent);
    label->OnClick = [this](TSyncHelpLinkLabel *sender) { OnHelpLink(sender); };
    FTexts.push_back({ label, Key });
    return label;
}

// Needs cxSplitter1. Each group becomes a caption and a panel of links, named from the table so
// that the constructor can hide them. The labels get no text here, just their FTexts entries.
void TSyncInlineHelp::BuildTopicList()
{
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("TopicList"));
    setBackground(list, QPalette::ToolTipBase);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);
    QLabel *howTo = newLabel(list, QStringLiteral("HowToCaption"), true, 14);
    FTexts.push_back({ howTo, sHelpHowTitle });
    column->addWidget(howTo);
    column->addSpacing(6);

    for (const THelpTopicGroup &group : HelpTopicGroups()) {
        QLabel *caption = newLabel(list, QString::fromLatin1(group.CaptionName), group.BoldCaption);
        FTexts.push_back({ caption, group.CaptionKey });
        column->addSpacing(6);
        column->addWidget(caption);
        auto *panel = new QFrame(list);
        panel->setObjectName(QString::fromLatin1(group.GroupName));
        setBackground(panel, QPalette::Light);
        auto *links = new QVBoxLayout(panel);
        links->setContentsMargins(10, 6, 6, 6);
        links->setSpacing(4);
        for (const THelpTopic &topic : group.Topics) {
            TSyncHelpLinkLabel *label
                = NewLink(QString::fromLatin1(topic.Name), topic.Id, topic.Key, panel);
            if (topic.Bold) {
                QFont bold = label->font();
                bold.setBold(true);
                label->setFont(bold);
            }
            // Hidden topics are still created, so lookups by name find them.
            label->setVisible(!topic.Hidden);
            links->addWidget(label);
        }
        column->addWidget(panel);
    }
    column->addStretch(1);

    auto *options = new QFrame(list);
    options->setObjectName(QStringLiteral("OptionGroup"));
    auto *optionRow = new QVBoxLayout(options);
    optionRow->setContentsMargins(0, 6, 0, 0);
    CheckBox1 = new QCheckBox(QStringLiteral("Fenster im Vordergrund halten"), options);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    FTexts.push_back({ CheckBox1, sHelpStayOnTop });
    optionRow->addWidget(CheckBox1);
    column->addWidget(options);
    // Connected after setChecked(true), so the initial tick does not run CheckBox1Click and reset
    // the window flags during construction.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });

    HelpScrollBox1 = ScrollBox(list);
    HelpScrollBox1->setObjectName(QStringLiteral("HelpScrollBox1"));
    // Children of the splitter cannot collapse, so this is the narrowest the user can drag the
    // list.
    HelpScrollBox1->setMinimumWidth(120);
    cxSplitter1->addWidget(HelpScrollBox1);
}

// Needs HelpTabs. Each table page becomes content inside a scroll box inside a sheet, and the
// sheet carries the page's name for Sheet(). The stack shows the first page added until
// ShowHelpSheet selects another, so the table order decides the initial page.
void TSyncInlineHelp::BuildPages()
{
    // The texts the window shows before any language is chosen: the German rows.
    TSyncTextTable german;
    LoadGermanTexts(german, TAppContext::AppDataType);
    for (const THelpPage &page : HelpPages()) {
        const QString sheetName = QString::fromLatin1(page.Sheet);
        auto *content = new QWidget;
        setBackground(content, QPalette::Base);
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(16, 12, 16, 12);
        column->setSpacing(8);
        int number = 0;
        for (const THelpItem &item : page.Items) {
            // The counter advances for unnamed items only: unnamed, named, unnamed on HelpTabUSB
            // gives HelpTabUSBItem1, the given name, HelpTabUSBItem2.
            const QString name = item.Name ? QString::fromLatin1(item.Name)
                                           : sheetName + QStringLiteral("Item%1").arg(++number);
            // Each kind must set control in the switch, because it is used without a check
            // afterwards.
            QWidget *control = nullptr;
            switch (item.Kind) {
            case THelpItemKind::Caption:
                control = newLabel(content, name, true, 16);
                break;
            case THelpItemKind::Note:
            case THelpItemKind::Subtitle:
                control = newLabel(content, name, true);
                break;
            case THelpItemKind::Paragraph:
            case THelpItemKind::Address:
                control = newLabel(content, name, false);
                break;
            case THelpItemKind::SourceParagraph:
                // Kept apart from FTexts, because its text depends on the host as well as the
                // language; TranslateElements chooses between the long and the short key.
                FSourceParagraph = newLabel(content, name, false);
                control = FSourceParagraph;
                break;
            case THelpItemKind::FormParagraph: {
                auto *label = newLabel(content, name, false);
                // Set from the German rows and not entered in FTexts, so a change of language
                // leaves this text as it is.
                label->setText(DisplayText(german.rows[item.Key]));
                control = label;
                break;
            }
            case THelpItemKind::Picture: {
                auto *label = new QLabel(content);
                label->setObjectName(name);
                // For a picture the text row holds the name handed to HelpPicture, not something
                // to display.
                label->setPixmap(HelpPicture(DisplayText(german.rows[item.Key])));
                label->setFixedSize(label->pixmap().size());
                control = label;
                break;
            }
            case THelpItemKind::Separator: {
                auto *separator = new QFrame(content);
                separator->setObjectName(name);
                separator->setFrameShape(QFrame::HLine);
                separator->setFrameShadow(QFrame::Sunken);
                control = separator;
                break;
            }
            case THelpItemKind::Link:
                control = NewLink(name, item.Id, item.Key, content);
                break;
            }
            // Links are missing here because NewLink has already bound them; a second entry would
            // set their text twice.
            if (item.Kind == THelpItemKind::Caption || item.Kind == THelpItemKind::Paragraph
                || item.Kind == THelpItemKind::Note || item.Kind == THelpItemKind::Subtitle
                || item.Kind == THelpItemKind::Address)
                FTexts.push_back({ control, item.Key });
            // Gives labels that are still empty their German text. Pictures are left out, since
            // setText would replace the pixmap with the picture's name.
            if (auto *label = qobject_cast<QLabel *>(control); label && label->text().isEmpty()
                && item.Kind != THelpItemKind::Picture)
                label->setText(DisplayText(german.rows[item.Key]));
            // The control already has content as its parent, so making it visible does not open it
            // as a window of its own.
            control->setVisible(!item.Hidden);
            column->addWidget(control);
        }
        column->addStretch(1);
        QScrollArea *box = ScrollBox(content);
        box->setObjectName(sheetName + QStringLiteral("ScrollBox"));
        auto *sheet = new QWidget;
        sheet->setObjectName(sheetName);
        auto *sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(0, 0, 0, 0);
        sheetLayout->addWidget(box);
        HelpTabs->addWidget(sheet);
    }
}

// Looks at the direct children of the stack only, as setCurrentWidget needs one of those. An
// unknown name gives nullptr, which ShowHelpSheet ignores.
QWidget *TSyncInlineHelp::Sheet(const QString &Name) const
{
    for (int i = 0; i < HelpTabs->count(); ++i) {
        if (HelpTabs->widget(i)->objectName() == Name)
            return HelpTabs->widget(i);
    }
    return nullptr;
}

// Carries out the action for a link number. 2, 3, 5, 6 and 1500 go to the browser through
// HttpLink, the other listed numbers select a page, and an unlisted number is reported in a
// message. A new number in the tables needs a case here.
void TSyncInlineHelp::HelpLink(int ID)
{
    // Hides QWidget::show inside this method: here show takes a sheet name.
    const auto show = [this](const char *name) { ShowHelpSheet(Sheet(QString::fromLatin1(name))); };
    switch (ID) {
    case 0:
    case 1001:
        show("HelpTabDatenquellen");
        break;
    case 1002:
        show("HelpTabUSB");
        break;
    case 1003:
        if (isDiaryHost()) {
            // The addresses are read again on each click, before the page appears, so a changed
            // network connection is picked up.
            FillIPAddressLabel(LabelIP);
            show("HelpTabNetzwerk");
        } else {
            FillIPAddressLabel(LabelIPSC);
            show("HelpTabNetzwerkSC");
        }
        break;
    case 1004:
        show("HelpTabDropBox");
        break;
    case 1005:
        show("HelpTabSyncFile");
        break;
    case 2001:
        show("HelpTabSelect");
        break;
    case 2002:
        show(TAppContext::MaxYear(2014) ? "HelpTabKontakte2014" : "HelpTabKontakte");
        break;
    case 3001:
        show("HelpTabStartSync");
        break;
    case 4000:
        show("HelpTabAllgemein");
        break;
    case 4001:
        show("HelpTabCompare");
        break;
    case 4002:
        show("HelpTabDeleteData");
        break;
    case 4003:
        show("HelpTabInBearbeitung");
        break;
    case 2:
        HttpLink(SyncManualUrl(TAppContext::YearVersion));
        break;
    case 3:
        HttpLink(AppManualUrl(TAppContext::YearVersion, GetLanguage()));
        break;
    case 5:
        HttpLink(SystemDownloadUrl(GetLanguage()));
        break;
    case 6:
        HttpLink(ITunesInstallerUrl(Is64BitBuild()));
        break;
    case 1500:
        HttpLink(VideoInstructionsUrl());
        break;
    default:
        platform::dialogs::DialogService()->ShowMessage(
            QStringLiteral("Noch nicht implementiert: ") + QString::number(ID), QString(),
            platform::dialogs::TMessageKind::None);
        break;
    }
}

// Passes on only http and https addresses that name a host. Anything else, such as a file: address
// or an empty string, is logged and dropped without a message to the user.
void TSyncInlineHelp::HttpLink(const QString &Url)
{
    const QUrl address(Url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || address.host().isEmpty()) {
        LogMessage(syncLogErrors, QStringLiteral("TSyncInlineHelp.HttpLink"),
            QStringLiteral("Nur http- und https-Adressen werden geöffnet: ") + Url);
        return;
    }
    // Any language other than English gets the German question. The address is the only argument
    // inserted, so a sequence such as %20 in it is not taken for a placeholder.
    const QString question = GetLanguage() == SyncLanguageEnglish
        ? QStringLiteral("If you continue, your browser will start and will open the following "
                         "link:\n\n%1\n\nWould you like to continue?")
              .arg(Url)
        : QStringLiteral("Wenn Sie fortfahren, wird Ihr Browser gestartet und folgender Link "
                         "geöffnet:\n\n%1\n\nWollen Sie fortfahren?")
              .arg(Url);
    if (AskYesNo(question, SyncText(sWindowCaption)))
        platform::dialogs::DialogService()->OpenDocument(Url);
}

// Selects the page before the window is shown, so it opens on the right one. A window that is
// already open is brought to the front instead.
void TSyncInlineHelp::ShowHelpSheet(QWidget *Sheet)
{
    if (!Sheet)
        return;
    HelpTabs->setCurrentWidget(Sheet);
    if (isVisible()) {
        raise();
        activateWindow();
    } else {
        show();
    }
}

// Writes the current addresses into the label. For A and B the text is the caption with A, then
// the hint about several addresses, then B on its own line. Without any address, value(0) is empty
// and the caption stands alone.
void TSyncInlineHelp::FillIPAddressLabel(QLabel *Label)
{
    if (!Label)
        return;
    const QStringList addresses = LocalAddresses();
    const QString main = addresses.value(0);
    QString text = SyncText(sHelpCurrentIP) + QLatin1Char(' ') + main;
    if (addresses.size() > 1) {
        text += QStringLiteral("\r\r") + SyncText(sMoreThanOneIPAddress) + QLatin1Char('\r');
        for (const QString &other : addresses) {
            if (other != main)
                text += QLatin1Char('\r') + other;
        }
    }
    text += QLatin1Char('\r');
    Label->setText(DisplayText(text));
    // Tells TranslateElements to rebuild this label with its addresses instead of restoring the
    // bound text.
    Label->setProperty("filled", true);
}

void TSyncInlineHelp::OnHelpLink(TSyncHelpLinkLabel *Sender)
{
    if (Sender)
        HelpLink(Sender->Tag());
}

void TSyncInlineHelp::CheckBox1Click()
{
    // Changing a window flag hides the window in Qt, so visibility is read first and an open
    // window is shown again; a closed one stays closed.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, CheckBox1->isChecked());
    if (shown)
        show();
}

// Sets the title and each bound text in the current language. An exception is logged and does not
// reach the caller; controls not yet processed then keep their previous text.
void TSyncInlineHelp::TranslateElements()
{
    try {
        const QString caption = SyncText(sInlineHelpCaption);
        if (!caption.isEmpty())
            setWindowTitle(caption);
        for (const TTextBinding &binding : FTexts) {
            const QString text = SyncText(binding.Key);
            // The check box is the one bound control that is not a label, so it is handled before
            // the cast to QLabel.
            if (auto *button = qobject_cast<QCheckBox *>(binding.Control)) {
                SetControlText(button, text);
                continue;
            }
            auto *label = qobject_cast<QLabel *>(binding.Control);
            if (label == LabelIP || label == LabelIPSC) {
                // A label that shows the addresses shows them in the new language.
                if (label->property("filled").toBool())
                    FillIPAddressLabel(label);
                else
                    SetControlText(label, text);
                continue;
            }
            SetControlText(label, text);
        }
        // Not part of FTexts, so it is set separately, with the key chosen by host.
        SetControlText(FSourceParagraph, SyncText(isDiaryHost() ? sHelpSourceLong : sHelpSourceShort));
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, QStringLiteral("TSyncInlineHelp.TranslateElements"), ex);
    }
}

} // namespace synchronisation
