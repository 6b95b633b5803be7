#pragma once

#include <QPainterPath>
#include <QString>

class QFont;

namespace platform::canvas {

// A text's measures in one font, and its glyph outlines with the top-left corner of its cell
// at (0, 0). Measuring shapes the text and an outline loads every glyph from the font file,
// which is far dearer than drawing it, and plans write the same few labels thousands of
// times; so both are kept per thread, by font and text, for the texts seen last. The font
// counts by family, pixel size, the four styles and its style strategy: the attributes that
// the canvas sets.
struct TTextShape
{
    int Width = 0;
    int Height = 0;
    int Ascent = 0;
};

const TTextShape &ShapeOfText(const QFont &font, const QString &text);
const QPainterPath &OutlineOfText(const QFont &font, const QString &text);

} // namespace platform::canvas
