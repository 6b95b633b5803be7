/*
 * Builds the start-up window in code: splashPicture paints the background into a pixmap, the
 * constructor lays a caption label over it and centres the window, and the two setters repaint
 * directly instead of waiting for the event queue.
 */
#include "checklists/ui/Splash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

namespace checklists {

namespace {

// The splash picture: a calm gradient with the product name and a checklist mark.
QPixmap splashPicture(const QSize &size)
{
    // A new pixmap holds undefined pixels; the gradient fill below covers them all.
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, QColor(0x1f, 0x4e, 0x8c));
    gradient.setColorAt(1, QColor(0x0f, 0x2a, 0x4f));
    painter.fillRect(pixmap.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xff, 0xff, 0xff, 0xd0), 6, Qt::SolidLine, Qt::RoundCap));
    // The two strokes meet at (62, 144) and form the check mark.
    painter.drawLine(40, 120, 62, 144);
    painter.drawLine(62, 144, 104, 92);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(40);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(124, 84, size.width() - 140, 60), Qt::AlignVCenter, "Pellix 2022");
    font.setPixelSize(14);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(QColor(0xc8, 0xd8, 0xf0));
    painter.drawText(QRect(126, 144, size.width() - 140, 24), Qt::AlignVCenter,
        QStringLiteral("Prüflisten für die Baustelle"));
    return pixmap;
}

} // namespace

TfrmSplash::TfrmSplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    // The size has to be fixed before rect() and size() are used below for the picture and the
    // centring.
    setFixedSize(460, 305);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);

    ImgSplash = new QLabel(this);
    ImgSplash->setObjectName(QStringLiteral("ImgSplash"));
    ImgSplash->setGeometry(rect());
    ImgSplash->setScaledContents(true);
    ImgSplash->setPixmap(splashPicture(size()));

    // Created after the picture, so it is stacked above it; its bottom edge is 288 + 17 = 305, the
    // window's height.
    cxlblCaption = new QLabel(this);
    cxlblCaption->setObjectName(QStringLiteral("cxlblCaption"));
    cxlblCaption->setGeometry(5, 288, 450, 17);
    QPalette palette = cxlblCaption->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    cxlblCaption->setPalette(palette);

    // Subtracting the window's own centre gives its top left corner: a free area of 1920 x 1080 at
    // the origin has its centre at (959, 539), less (229, 152) this gives (730, 387).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString TfrmSplash::LabelCaption() const
{
    return cxlblCaption->text();
}

void TfrmSplash::SetLabelCaption(const QString &Value)
{
    cxlblCaption->setText(Value);
    // repaint() draws during the call, whereas update() would only queue a paint event.
    cxlblCaption->repaint();
}

void TfrmSplash::SetVisibleTemporary(bool pVisible)
{
    setVisible(pVisible);
    if (pVisible)
        ImgSplash->repaint();
}

} // namespace checklists
