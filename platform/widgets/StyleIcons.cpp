/*
 * Wraps a standard icon of the style in an icon engine that at first holds only the enum value.
 * Painting, measuring and pixmap requests all go through icon(), which fetches the real icon on
 * the first of them and serves the later ones from FMadeIcon.
 */
#include "platform/widgets/StyleIcons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>

#include <memory>

namespace platform::widgets {

namespace {

// Asks the style for the icon when it is first drawn or measured.
class StyleIconEngine : public QIconEngine
{
public:
    explicit StyleIconEngine(QStyle::StandardPixmap Icon)
        : FIcon(Icon)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(
        const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QString key() const override { return QStringLiteral("StyleIconEngine"); }
    // The copy takes FMade and FMadeIcon along, so cloning an engine already in use does not ask
    // the style again.
    QIconEngine *clone() const override { return new StyleIconEngine(*this); }
    // Answered without calling icon(), so a null check does not set off the style's work.
    bool isNull() override { return false; }

private:
    const QIcon &icon()
    {
        if (!FMade) {
            // Set before the lookup, so one engine asks at most once, even when it gets no icon.
            FMade = true;
            if (QStyle *style = QApplication::style())
                FMadeIcon = style->standardIcon(FIcon);
        }
        return FMadeIcon;
    }

    QStyle::StandardPixmap FIcon;
    bool FMade = false;
    QIcon FMadeIcon;
};

} // namespace

QIcon StyleIcon(QStyle::StandardPixmap Icon)
{
    return QIcon(new StyleIconEngine(Icon));
}

} // namespace platform::widgets
