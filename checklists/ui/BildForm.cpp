/*
 * Shows one picture in a resizable dialog, shrunk to fit where needed. FPicture keeps the
 * full-size image, and the label gets a copy rendered anew whenever the picture is set, the dialog
 * is shown or its size changes. Copying and saving use FPicture, so they deliver the full size
 * whatever the window shows. The window's position is loaded at construction and stored at
 * destruction.
 */
#include "checklists/ui/BildForm.h"

#include "checklists/model/ChecklistDatabase.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/UiTexts.h"
#include "platform/dialogs/DialogService.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace checklists {

TBildForm *BildForm = nullptr;

TBildForm::TBildForm(QWidget *Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("BildForm"));
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("HeaderPanel"));
    header->setFixedHeight(56);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Base);
    auto *headerLayout = new QHBoxLayout(header);
    FHeaderText = new QLabel(header);
    FHeaderText->setObjectName(QStringLiteral("HeaderText"));
    QFont bold = FHeaderText->font();
    bold.setBold(true);
    FHeaderText->setFont(bold);
    headerLayout->addWidget(FHeaderText);
    layout->addWidget(header);

    FImageView = new QLabel(this);
    FImageView->setObjectName(QStringLiteral("ImageView"));
    FImageView->setAlignment(Qt::AlignCenter);
    // A label showing a pixmap would otherwise demand the pixmap's size as its minimum, and the
    // window could not be made smaller again.
    FImageView->setMinimumSize(1, 1);
    FImageView->setFocusPolicy(Qt::NoFocus);
    FImageView->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *copy = new QAction(FImageView);
    copy->setObjectName(QStringLiteral("ImageCopy"));
    connect(copy, &QAction::triggered, this, &TBildForm::copyPicture);
    auto *save = new QAction(FImageView);
    save->setObjectName(QStringLiteral("ImageSave"));
    connect(save, &QAction::triggered, this, &TBildForm::savePicture);
    FImageView->addAction(copy);
    FImageView->addAction(save);
    layout->addWidget(FImageView, 1);

    auto *footer = new QWidget(this);
    footer->setFixedHeight(40);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->addStretch(1);
    FButtonAccept = new QPushButton(footer);
    FButtonAccept->setObjectName(QStringLiteral("ButtonAccept"));
    FButtonAccept->setDefault(true);
    connect(FButtonAccept, &QPushButton::clicked, this, &QDialog::accept);
    footerLayout->addWidget(FButtonAccept);
    layout->addWidget(footer);

    resize(800, 600);
    // Comes after the default size, so that a stored layout takes precedence over 800 by 600.
    LoadFormLayout(this);
}

TBildForm::~TBildForm()
{
    SaveFormLayout(this);
}

void TBildForm::SetPicture(const QImage &Picture)
{
    FPicture = Picture;
    showPicture();
}

void TBildForm::SetHeaderText(const QString &Text)
{
    FHeaderText->setText(Text);
}

void TBildForm::showEvent(QShowEvent *Event)
{
    FButtonAccept->setText(ProgramText(TextId::Ok));
    // The menu follows the form language like the rest of the window.
    if (auto *copy = findChild<QAction *>(QStringLiteral("ImageCopy")))
        copy->setText(UiText(UiTextId::PictureCopyCaption));
    if (auto *save = findChild<QAction *>(QStringLiteral("ImageSave")))
        save->setText(UiText(UiTextId::PictureSaveAsCaption));
    setWindowTitle(ProgramText(TextId::ProgramTitle));
    QDialog::showEvent(Event);
    // Fits the picture once more, now that the dialog is being shown.
    showPicture();
}

void TBildForm::resizeEvent(QResizeEvent *Event)
{
    QDialog::resizeEvent(Event);
    showPicture();
}

void TBildForm::showPicture()
{
    if (FPicture.isNull()) {
        FImageView->clear();
        return;
    }
    const QSize room = FImageView->size();
    // Starts from the original each time, so repeated resizing does not add up losses. A 1600x1000
    // picture in a room of 800x600 becomes 800x500; one that fits is not enlarged.
    QImage shown = FPicture;
    if (shown.width() > room.width() || shown.height() > room.height())
        shown = shown.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    FImageView->setPixmap(QPixmap::fromImage(shown));
}

void TBildForm::copyPicture()
{
    if (!FPicture.isNull())
        QApplication::clipboard()->setImage(FPicture);
}

void TBildForm::savePicture()
{
    if (FPicture.isNull())
        return;
    const QString file = platform::dialogs::DialogService()->ChooseSaveFile(
        QString(), QString(), QStringLiteral("PNG|*.png|JPEG|*.jpg;*.jpeg"));
    if (file.isEmpty())
        return;
    // Written beside the target and renamed, so a failed save keeps an existing file.
    const QString suffix = QFileInfo(file).suffix().toLower();
    // The format follows the suffix, and whatever is not jpg or jpeg, including no suffix at all,
    // is written as PNG data.
    const char *format
        = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ? "JPG" : "PNG";
    QSaveFile out(file);
    // The checks run in order and stop at the first failure. Without commit the target file is
    // left as it was, and the user gets an error message with the path.
    if (!out.open(QIODevice::WriteOnly) || !FPicture.save(&out, format) || !out.commit())
        platform::dialogs::DialogService()->ShowMessage(
            file, QString(), platform::dialogs::TMessageKind::Error);
}

} // namespace checklists
