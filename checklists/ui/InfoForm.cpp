/*
 * Builds a fixed-size modal box with a header, a text column beside a contact column, and a footer
 * with version and OK button. The constructor creates the widgets and fills in the contact values,
 * which do not depend on the language. The captions are set in showEvent, so a language change
 * takes effect at the next showing without rebuilding the box. Mail and web links go through the
 * dialog service.
 */
#include "checklists/ui/InfoForm.h"

#include "checklists/model/ChecklistDatabase.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/DialogPanels.h"
#include "checklists/ui/MainFormTexts.h"
#include "checklists/ui/RibbonIcons.h"
#include "platform/dialogs/DialogService.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#ifndef ZOK_MAKER_PHONE
// Each contact macro is a default that a definition made by the build replaces. The value must be
// a string literal, because QStringLiteral builds the string at compile time.
#define ZOK_MAKER_PHONE "+49 30 23125-100"
#endif
#ifndef ZOK_MAKER_HOTLINE
#define ZOK_MAKER_HOTLINE "+49 30 23125-200"
#endif
#ifndef ZOK_MAKER_FAX
#define ZOK_MAKER_FAX "+49 30 23125-199"
#endif
#ifndef ZOK_MAKER_EMAIL
#define ZOK_MAKER_EMAIL "support@tarrow-software.example"
#endif
#ifndef ZOK_MAKER_WEB
#define ZOK_MAKER_WEB "https://www.tarrow-software.example"
#endif

namespace checklists {

namespace {

QLabel *label(QWidget *parent, const char *name, bool bold = false)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setWordWrap(true);
    if (bold) {
        QFont font = l->font();
        font.setBold(true);
        l->setFont(font);
    }
    return l;
}

} // namespace

// CustomizeWindowHint with only the title hint asks for a title bar without a close button; OK and
// the Escape key still end the dialog.
TInfoForm::TInfoForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("InfoForm"));
    setModal(true);
    setFixedSize(480, 354);

    QWidget *header = DialogBand(this, "HeaderPanel", 56, Qt::white);
    FHeaderText = BoldLabel(header, "HeaderText");
    auto *icon = new QLabel(header);
    icon->setPixmap(RibbonIcon(RibbonGlyph::Info).pixmap(32, 32));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 0, 12, 0);
    headerLayout->addWidget(FHeaderText, 1);
    headerLayout->addWidget(icon);

    auto *client = new QWidget(this);
    auto *left = new QVBoxLayout;
    FTitle = label(client, "ProgramTitle", true);
    FRights = label(client, "RightsNotice");
    FWarning = label(client, "LegalWarning");
    left->addWidget(FTitle);
    left->addWidget(FRights);
    left->addWidget(FWarning);
    left->addStretch(1);
    auto *right = new QGridLayout;
    const char *const names[5] = { "Hotline", "Phone", "Fax", "EMail", "Web" };
    // Each contact takes two grid rows, title above value: Fax has i = 2 and fills rows 4 and 5
    // with the objects "Fax" and "FaxValue". The texts set further down rely on this index order.
    for (int i = 0; i < 5; ++i) {
        FContactTitles[i] = label(client, names[i], true);
        FContactValues[i] = label(client, (QByteArray(names[i]) + "Value").constData());
        right->addWidget(FContactTitles[i], i * 2, 0);
        right->addWidget(FContactValues[i], i * 2 + 1, 0);
    }
    // The five contacts end at row 9; the empty row 10 takes the spare height and keeps them
    // together at the top.
    right->setRowStretch(10, 1);
    FContactValues[0]->setText(QStringLiteral(ZOK_MAKER_HOTLINE));
    FContactValues[1]->setText(QStringLiteral(ZOK_MAKER_PHONE));
    FContactValues[2]->setText(QStringLiteral(ZOK_MAKER_FAX));
    const QString mail = QStringLiteral(ZOK_MAKER_EMAIL);
    const QString web = QStringLiteral(ZOK_MAKER_WEB);
    // One arg call replaces both %1 markers, so the address is link target and visible text alike.
    // It is escaped because the label renders it as HTML.
    FContactValues[3]->setText(
        QStringLiteral("<a href=\"mailto:%1\">%1</a>").arg(mail.toHtmlEscaped()));
    // The target keeps the scheme, the visible text drops it. Passing both values in one arg call
    // keeps a percent sequence inside the address from being taken for the second marker.
    FContactValues[4]->setText(
        QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(web.toHtmlEscaped(),
                QString(web).remove(QStringLiteral("https://")).toHtmlEscaped()));
    // QLabel emits linkActivated only while it does not open external links itself, which is its
    // default; setOpenExternalLinks would bypass the dialog service.
    for (int i : { 3, 4 }) {
        FContactValues[i]->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        connect(FContactValues[i], &QLabel::linkActivated, this,
            [](const QString &link) { platform::dialogs::DialogService()->OpenDocument(link); });
    }
    auto *clientLayout = new QHBoxLayout(client);
    clientLayout->setContentsMargins(12, 8, 12, 8);
    clientLayout->addLayout(left, 3);
    clientLayout->addLayout(right, 2);

    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("FooterPanel"));
    footer->setFixedHeight(40);
    FVersion = label(footer, "VersionLabel");
    FButtonAccept = new QPushButton(footer);
    FButtonAccept->setObjectName(QStringLiteral("ButtonAccept"));
    FButtonAccept->setDefault(true);
    connect(FButtonAccept, &QPushButton::clicked, this, &QDialog::accept);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(12, 0, 12, 0);
    footerLayout->addWidget(FVersion, 1);
    footerLayout->addWidget(FButtonAccept);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(client, 1);
    layout->addWidget(footer);
    LoadFormLayout(this);
}

TInfoForm::~TInfoForm()
{
    // The child widgets still exist here, since the QWidget destructor deletes them after this
    // body has run.
    SaveFormLayout(this);
}

void TInfoForm::showEvent(QShowEvent *event)
{
    FButtonAccept->setText(QStringLiteral("OK"));
    FHeaderText->setText(ProgramText(TextId::AboutTitle));
    FRights->setText(MainFormText(MainTextId::AboutRights));
    FWarning->setText(ProgramText(TextId::AboutRightsNotice));
    const QString title = ProgramText(TextId::ProgramTitle).trimmed();
    FTitle->setText(title);
    setWindowTitle(title);
    const TextId titles[5] = { TextId::AboutHotline, TextId::AboutPhone, TextId::AboutFax,
        TextId::AboutEMail, TextId::AboutInternet };
    for (int i = 0; i < 5; ++i)
        FContactTitles[i]->setText(ProgramText(titles[i]));
    FVersion->setText(ProgramText(TextId::VersionLabel));
    // On an available area of 1920 x 1040 at the origin the centres are (959, 519) and (239, 176),
    // so the box moves to (720, 343). Moving before the base handler matters: QDialog places a
    // dialog itself only if it has not been moved yet.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

} // namespace checklists
