#include "platform/canvas/TextShapes.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>

namespace platform::canvas {

namespace {

// Enough for the labels of a large plan; when full, the cache starts again.
constexpr qsizetype MaxCachedTexts = 4096;

struct TCachedText
{
    TTextShape Shape;
    QPainterPath Outline;
    bool HasOutline = false;
};

TCachedText &cachedText(const QFont &font, const QString &text)
{
    thread_local QHash<QString, TCachedText> cache;
    // The parts of the font the canvas sets (QFont::key formats every attribute and costs
    // more than the lookup saves).
    const int size = font.pixelSize();
    const int style = int(font.bold()) | int(font.italic()) << 1 | int(font.underline()) << 2
        | int(font.strikeOut()) << 3 | int(font.styleStrategy()) << 4;
    QString key = font.family();
    key.reserve(key.size() + text.size() + 4);
    key += QChar(0);
    key += QChar(char16_t(size >> 16));
    key += QChar(char16_t(size));
    key += QChar(char16_t(style));
    key += text;
    auto it = cache.find(key);
    if (it != cache.end())
        return *it;
    if (cache.size() >= MaxCachedTexts)
        cache.clear();
    const QFontMetrics metrics(font);
    TCachedText entry;
    entry.Shape = { metrics.horizontalAdvance(text), metrics.height(), metrics.ascent() };
    return *cache.insert(key, std::move(entry));
}

} // namespace

const TTextShape &ShapeOfText(const QFont &font, const QString &text)
{
    return cachedText(font, text).Shape;
}

const QPainterPath &OutlineOfText(const QFont &font, const QString &text)
{
    TCachedText &entry = cachedText(font, text);
    if (!entry.HasOutline) {
        entry.Outline.addText(0, entry.Shape.Ascent, font, text);
        entry.HasOutline = true;
    }
    return entry.Outline;
}

} // namespace platform::canvas
