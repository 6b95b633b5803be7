/*
 * Translates the model's paragraph, border, shading, field and placement attributes into
 * QTextFormat properties and back. getAttr, setAttr and delAttr share one dispatch: plain lengths
 * first, then per-side borders, then a switch over the rest; other codes read as not set and are
 * ignored on writing. Lengths are twips to callers and pixels in Qt's properties. Borders and
 * shading are kept in properties under Prop, and Qt's cell borders and background brush are
 * derived from those and not read back, so changes have to go through the setters here to keep
 * both in step.
 */
#include "platform/richtext/RichFormats.h"

#include <QBrush>
#include <QTextBlockFormat>
#include <QTextFrameFormat>
#include <QTextTable>

namespace platform::richtext {

namespace {

int sideIndex(Side side)
{
    // The number is added to the Prop border bases and indexes the bits tables below, so Side has
    // to count from 0 in the order left, top, right, bottom.
    return static_cast<int>(side);
}

// Qt's own per-side border properties of table cells.
struct QtCellBorderIds
{
    int width;
    int style;
    int brush;
};

QtCellBorderIds qtCellBorderIds(Side side)
{
    switch (side) {
    case Side::Left:
        return { QTextFormat::TableCellLeftBorder, QTextFormat::TableCellLeftBorderStyle,
            QTextFormat::TableCellLeftBorderBrush };
    case Side::Top:
        return { QTextFormat::TableCellTopBorder, QTextFormat::TableCellTopBorderStyle,
            QTextFormat::TableCellTopBorderBrush };
    case Side::Right:
        return { QTextFormat::TableCellRightBorder, QTextFormat::TableCellRightBorderStyle,
            QTextFormat::TableCellRightBorderBrush };
    case Side::Bottom:
        break;
    }
    return { QTextFormat::TableCellBottomBorder, QTextFormat::TableCellBottomBorderStyle,
        QTextFormat::TableCellBottomBorderBrush };
}

QTextFrameFormat::BorderStyle qtBorderStyle(int type)
{
    // Both double types become one Qt style and unknown types become solid, so the model's type
    // cannot be recovered from Qt's and is stored on its own.
    switch (type) {
    case btNone:
        return QTextFrameFormat::BorderStyle_None;
    case btDoubleWide:
    case btDouble:
        return QTextFrameFormat::BorderStyle_Double;
    case btDotted:
        return QTextFrameFormat::BorderStyle_Dotted;
    case btDashed:
        return QTextFrameFormat::BorderStyle_Dashed;
    default:
        return QTextFrameFormat::BorderStyle_Solid;
    }
}

bool isCellFormat(const QTextFormat &format)
{
    return format.objectType() == QTextFormat::TableCellObject;
}

const Side AllSides[] = { Side::Left, Side::Top, Side::Right, Side::Bottom };

int lengthProperty(ParAttr attr)
{
    switch (attr) {
    case ParAttr::IndentLeft:
        return QTextFormat::BlockLeftMargin;
    case ParAttr::IndentRight:
        return QTextFormat::BlockRightMargin;
    case ParAttr::IndentFirst:
        return QTextFormat::TextIndent;
    case ParAttr::SpaceBefore:
        return QTextFormat::BlockTopMargin;
    case ParAttr::SpaceAfter:
        return QTextFormat::BlockBottomMargin;
    default:
        return -1;
    }
}

// Side and kind (0 type, 1 width) of a per-side border attribute; false for other codes.
bool borderAttr(ParAttr attr, Side &side, int &kind)
{
    // Codes 60 to 63 are types and 66 to 69 widths, counted by side: 67 gives side 1 with kind 1.
    // The outputs are left unset when false is returned, so they may be read only after true.
    const int code = static_cast<int>(attr);
    if (code >= 60 && code <= 63) {
        side = static_cast<Side>(code - 60);
        kind = 0;
        return true;
    }
    if (code >= 66 && code <= 69) {
        side = static_cast<Side>(code - 66);
        kind = 1;
        return true;
    }
    return false;
}

// The line of a side as far as it is stored: attributes not set have their defaults, a
// side without a border type has type none.
BorderLine storedLine(const QTextFormat &format, Side side)
{
    const int i = sideIndex(side);
    BorderLine line;
    line.Type = format.hasProperty(Prop::BorderTypeBase + i)
        ? format.intProperty(Prop::BorderTypeBase + i)
        : int(btNone);
    if (format.hasProperty(Prop::BorderWidthBase + i))
        line.Width = format.intProperty(Prop::BorderWidthBase + i);
    if (format.hasProperty(Prop::BorderColorBase + i))
        line.Color = format.colorProperty(Prop::BorderColorBase + i);
    return line;
}

// Keeps Qt's own border of a table cell side in step with the model's line.
void setQtCellBorder(QTextFormat &format, Side side, const BorderLine &line)
{
    if (!isCellFormat(format))
        return;
    const QtCellBorderIds ids = qtCellBorderIds(side);
    format.setProperty(ids.width, twipsToPx(line.Width));
    format.setProperty(ids.style, int(qtBorderStyle(line.Type)));
    format.setProperty(ids.brush, QBrush(line.Color));
}

} // namespace

// Empty means the attribute is not set, which callers can tell from a stored 0. A line height
// stored in another form, such as a proportional one asked for as SpaceBetween, counts as not set
// too.
std::optional<int> getAttr(const QTextFormat &format, ParAttr attr)
{
    if (const int prop = lengthProperty(attr); prop >= 0) {
        if (!format.hasProperty(prop))
            return std::nullopt;
        return pxToTwips(format.doubleProperty(prop));
    }
    Side side;
    int kind;
    if (borderAttr(attr, side, kind)) {
        const int prop
            = (kind == 0 ? Prop::BorderTypeBase : Prop::BorderWidthBase) + sideIndex(side);
        if (!format.hasProperty(prop))
            return std::nullopt;
        return format.intProperty(prop);
    }
    switch (attr) {
    case ParAttr::LineHeight:
        if (format.hasProperty(QTextFormat::LineHeightType)
            && format.intProperty(QTextFormat::LineHeightType)
                == QTextBlockFormat::ProportionalHeight)
            return qRound(format.doubleProperty(QTextFormat::LineHeight));
        return std::nullopt;
    // Shares Qt's line height properties with LineHeight, so a paragraph has one or the other. The
    // sign carries the type: positive twips are a minimum height, negative ones an exact height,
    // so a fixed height of 240 twips reads as -240.
    case ParAttr::SpaceBetween: {
        if (!format.hasProperty(QTextFormat::LineHeightType))
            return std::nullopt;
        const int type = format.intProperty(QTextFormat::LineHeightType);
        const int twips = pxToTwips(format.doubleProperty(QTextFormat::LineHeight));
        if (type == QTextBlockFormat::MinimumHeight)
            return twips;
        if (type == QTextBlockFormat::FixedHeight)
            return -twips;
        return std::nullopt;
    }
    case ParAttr::Alignment: {
        if (!format.hasProperty(QTextFormat::BlockAlignment))
            return std::nullopt;
        // The mask drops vertical flags: Qt::AlignCenter, which is horizontal and vertical
        // centring together, still reads as 1. Whatever matches no test below counts as left, 0.
        const int align
            = format.intProperty(QTextFormat::BlockAlignment) & Qt::AlignHorizontal_Mask;
        if (align & Qt::AlignHCenter)
            return 1;
        if (align & Qt::AlignRight)
            return 2;
        if (align & Qt::AlignJustify)
            return 3;
        return 0;
    }
    case ParAttr::NumberLevel:
        if (!format.hasProperty(QTextFormat::HeadingLevel))
            return std::nullopt;
        return format.intProperty(QTextFormat::HeadingLevel);
    case ParAttr::ShadingValue:
        if (!format.hasProperty(Prop::ShadingPercent))
            return std::nullopt;
        return format.intProperty(Prop::ShadingPercent);
    case ParAttr::BorderFlags:
        // One stored type is enough for the flags to count as set; if the stored types are all
        // btNone the answer is 0, not empty.
        for (Side s : AllSides) {
            if (format.hasProperty(Prop::BorderTypeBase + sideIndex(s)))
                return borderFlags(format);
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

void setAttr(QTextFormat &format, ParAttr attr, int value)
{
    if (const int prop = lengthProperty(attr); prop >= 0) {
        format.setProperty(prop, twipsToPx(value));
        return;
    }
    Side side;
    int kind;
    if (borderAttr(attr, side, kind)) {
        const int i = sideIndex(side);
        if (kind == 1 && !format.hasProperty(Prop::BorderTypeBase + i)) {
            // a width for a side without a border waits for the border
            format.setProperty(Prop::BorderWidthBase + i, value);
            return;
        }
        // The whole line is read first so that a new type keeps the width and colour and a new
        // width keeps the type. Setting the type to btNone removes the border, since setBorder
        // passes that on to clearBorder.
        BorderLine line = storedLine(format, side);
        (kind == 0 ? line.Type : line.Width) = value;
        setBorder(format, side, line);
        return;
    }
    switch (attr) {
    case ParAttr::LineHeight:
        // The value is a percentage and is stored unconverted, so 150 means one and a half lines.
        // The type must be written with it, as getAttr tells LineHeight and SpaceBetween apart by
        // it alone.
        format.setProperty(QTextFormat::LineHeight, qreal(value));
        format.setProperty(QTextFormat::LineHeightType, int(QTextBlockFormat::ProportionalHeight));
        break;
    case ParAttr::SpaceBetween:
        format.setProperty(QTextFormat::LineHeight, twipsToPx(qAbs(value)));
        format.setProperty(QTextFormat::LineHeightType,
            int(value < 0 ? QTextBlockFormat::FixedHeight : QTextBlockFormat::MinimumHeight));
        break;
    case ParAttr::Alignment: {
        static const int aligns[]
            = { Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify };
        // Values out of range are clamped: -1 becomes left and 7 becomes justified.
        format.setProperty(QTextFormat::BlockAlignment, aligns[qBound(0, value, 3)]);
        break;
    }
    case ParAttr::NumberLevel:
        format.setProperty(QTextFormat::HeadingLevel, value);
        break;
    case ParAttr::ShadingValue:
        // A percentage without a colour shades in black: 20 gives (0 * 20 + 255 * 80 + 50) / 100 =
        // 204 in each channel, a light grey.
        setShading(format,
            shadingColor(format).isValid() ? shadingColor(format) : QColor(Qt::black), value);
        break;
    case ParAttr::BorderFlags:
        setBorderFlags(format, value);
        break;
    default:
        break;
    }
}

void delAttr(QTextFormat &format, ParAttr attr)
{
    if (const int prop = lengthProperty(attr); prop >= 0) {
        format.clearProperty(prop);
        return;
    }
    Side side;
    int kind;
    if (borderAttr(attr, side, kind)) {
        if (kind == 0) {
            clearBorder(format, side);
        } else {
            // without its own width a border is drawn with the default one
            format.clearProperty(Prop::BorderWidthBase + sideIndex(side));
            if (auto line = border(format, side))
                setQtCellBorder(format, side, *line);
        }
        return;
    }
    switch (attr) {
    case ParAttr::LineHeight:
    case ParAttr::SpaceBetween:
        // Both attributes use the same Qt properties, so getAttr checks that the one being deleted
        // is the one stored; deleting LineHeight leaves a fixed height alone.
        if (getAttr(format, attr)) {
            format.clearProperty(QTextFormat::LineHeight);
            format.clearProperty(QTextFormat::LineHeightType);
        }
        break;
    case ParAttr::Alignment:
        format.clearProperty(QTextFormat::BlockAlignment);
        break;
    case ParAttr::NumberLevel:
        format.clearProperty(QTextFormat::HeadingLevel);
        break;
    case ParAttr::ShadingValue:
        clearShading(format);
        break;
    case ParAttr::BorderFlags:
        for (Side s : AllSides)
            clearBorder(format, s);
        break;
    default:
        break;
    }
}

// A side with only a width, or with a stored type of none, gives no line, so a returned line has a
// type other than btNone.
std::optional<BorderLine> border(const QTextFormat &format, Side side)
{
    if (!format.hasProperty(Prop::BorderTypeBase + sideIndex(side)))
        return std::nullopt;
    const BorderLine line = storedLine(format, side);
    if (line.Type == btNone)
        return std::nullopt;
    return line;
}

void setBorder(QTextFormat &format, Side side, const BorderLine &line)
{
    if (line.Type == btNone) {
        clearBorder(format, side);
        return;
    }
    const int i = sideIndex(side);
    format.setProperty(Prop::BorderTypeBase + i, line.Type);
    format.setProperty(Prop::BorderWidthBase + i, line.Width);
    format.setProperty(Prop::BorderColorBase + i, line.Color);
    setQtCellBorder(format, side, line);
}

void clearBorder(QTextFormat &format, Side side)
{
    const int i = sideIndex(side);
    format.clearProperty(Prop::BorderTypeBase + i);
    format.clearProperty(Prop::BorderWidthBase + i);
    format.clearProperty(Prop::BorderColorBase + i);
    if (isCellFormat(format)) {
        const QtCellBorderIds ids = qtCellBorderIds(side);
        // Written as zero and none instead of being cleared, since merging this format over
        // another would leave the other's border in place where a property is merely absent.
        format.setProperty(ids.width, qreal(0));
        format.setProperty(ids.style, int(QTextFrameFormat::BorderStyle_None));
        format.clearProperty(ids.brush);
    }
}

int borderFlags(const QTextFormat &format)
{
    static const int bits[] = { bfLeft, bfTop, bfRight, bfBottom };
    int flags = 0;
    for (Side s : AllSides) {
        if (border(format, s))
            flags |= bits[sideIndex(s)];
    }
    return flags;
}

void setBorderFlags(QTextFormat &format, int flags, const BorderLine &line)
{
    static const int bits[] = { bfLeft, bfTop, bfRight, bfBottom };
    // Sides that already have a border keep their line; the given one is used for new sides only.
    // With left and bottom present and flags for left and top, left stays as it is, top takes the
    // line and bottom is cleared.
    for (Side s : AllSides) {
        if (!(flags & bits[sideIndex(s)])) {
            clearBorder(format, s);
        } else if (!border(format, s)) {
            // a width the side was given before its border is kept
            BorderLine on = line;
            if (format.hasProperty(Prop::BorderWidthBase + sideIndex(s)))
                on.Width = format.intProperty(Prop::BorderWidthBase + sideIndex(s));
            setBorder(format, s, on);
        }
    }
}

QColor mixShading(const QColor &color, int percent)
{
    const int p = qBound(0, percent, 100);
    // Blends the colour with white per channel, adding 50 to round to nearest: channel 100 at 50
    // percent is (5000 + 12750 + 50) / 100 = 178. Alpha is not carried over.
    auto mix = [p](int c) { return (c * p + 255 * (100 - p) + 50) / 100; };
    return QColor(mix(color.red()), mix(color.green()), mix(color.blue()));
}

void setShading(QTextFormat &format, const QColor &color, int percent)
{
    format.setProperty(Prop::ShadingColor, color);
    // Full strength is stored as a missing property, which shadingPercent reads as 100; getAttr
    // for ShadingValue therefore reports it as not set.
    if (percent == 100)
        format.clearProperty(Prop::ShadingPercent);
    else
        format.setProperty(Prop::ShadingPercent, percent);
    format.setProperty(QTextFormat::BackgroundBrush, QBrush(mixShading(color, percent)));
}

void clearShading(QTextFormat &format)
{
    format.clearProperty(Prop::ShadingColor);
    format.clearProperty(Prop::ShadingPercent);
    format.clearProperty(QTextFormat::BackgroundBrush);
}

QColor shadingColor(const QTextFormat &format)
{
    if (!format.hasProperty(Prop::ShadingColor))
        return QColor();
    return format.colorProperty(Prop::ShadingColor);
}

int shadingPercent(const QTextFormat &format)
{
    return format.hasProperty(Prop::ShadingPercent) ? format.intProperty(Prop::ShadingPercent)
                                                    : 100;
}

FieldKind fieldKind(const QTextCharFormat &format)
{
    // intProperty returns 0 for a missing property, so a run without field data gets the kind
    // numbered 0.
    return static_cast<FieldKind>(format.intProperty(Prop::FieldKind));
}

QString fieldName(const QTextCharFormat &format)
{
    return format.stringProperty(Prop::FieldName);
}

void setField(QTextCharFormat &format, FieldKind kind, const QString &name)
{
    if (kind == FieldKind::None) {
        clearField(format);
        return;
    }
    format.setProperty(Prop::FieldKind, static_cast<int>(kind));
    // An old name is removed when none is given, so a run turned into another kind of field does
    // not carry it on.
    if (name.isEmpty())
        format.clearProperty(Prop::FieldName);
    else
        format.setProperty(Prop::FieldName, name);
}

void clearField(QTextCharFormat &format)
{
    format.clearProperty(Prop::FieldKind);
    format.clearProperty(Prop::FieldName);
}

QString styleName(const QTextBlockFormat &format)
{
    return format.stringProperty(Prop::StyleName);
}

void setStyleName(QTextBlockFormat &format, const QString &name)
{
    if (name.isEmpty())
        format.clearProperty(Prop::StyleName);
    else
        format.setProperty(Prop::StyleName, name);
}

bool isEmptyFiller(const QTextTableCell &cell)
{
    // Equal first and last positions mean an empty cell, so a marked cell stops being a filler
    // once it holds text, though the mark stays.
    return cell.format().boolProperty(Prop::CellFiller)
        && cell.firstPosition() == cell.lastPosition();
}

ObjectPlacement objectPlacement(const QTextFormat &format)
{
    ObjectPlacement placement;
    const int wrap = format.intProperty(Prop::ObjectWrap);
    // A wrap value that is Inline, below it or above Through gives the default placement; the
    // stored anchor and offsets are then ignored.
    if (wrap <= int(ObjectWrap::Inline) || wrap > int(ObjectWrap::Through))
        return placement;
    placement.Wrap = ObjectWrap(wrap);
    placement.PageAnchor = format.boolProperty(Prop::ObjectPageAnchor);
    placement.Behind = format.boolProperty(Prop::ObjectBehind);
    placement.Left = format.intProperty(Prop::ObjectLeft);
    placement.Top = format.intProperty(Prop::ObjectTop);
    return placement;
}

void setObjectPlacement(QTextFormat &format, const ObjectPlacement &placement)
{
    // A placement that does not float keeps none of the properties, so offsets from an earlier
    // floating state do not linger in the format.
    if (!placement.floating()) {
        for (int id : { Prop::ObjectWrap, Prop::ObjectPageAnchor, Prop::ObjectBehind,
                 Prop::ObjectLeft, Prop::ObjectTop })
            format.clearProperty(id);
        return;
    }
    format.setProperty(Prop::ObjectWrap, int(placement.Wrap));
    format.setProperty(Prop::ObjectPageAnchor, placement.PageAnchor);
    format.setProperty(Prop::ObjectBehind, placement.Behind);
    format.setProperty(Prop::ObjectLeft, placement.Left);
    format.setProperty(Prop::ObjectTop, placement.Top);
}

ObjectPlacement placementForCommand(const ObjectPlacement &current, int command)
{
    // Starts from the current placement so that Left and Top survive a change of wrap; only 401
    // drops them. Behind is reset for the wraps other than Through, while an unknown command
    // returns the placement untouched.
    ObjectPlacement next = current;
    next.Behind = false;
    switch (command) {
    case 401:
        return ObjectPlacement();
    case 402:
        next.Wrap = ObjectWrap::Largest;
        next.PageAnchor = false;
        break;
    case 403:
        next.Wrap = ObjectWrap::Both;
        next.PageAnchor = false;
        break;
    case 404:
        next.Wrap = ObjectWrap::TopBottom;
        next.PageAnchor = true;
        break;
    case 405:
        next.Wrap = ObjectWrap::Both;
        next.PageAnchor = true;
        break;
    // Pressing 406 repeatedly toggles: from Both it gives Through behind the text, the next press
    // Through in front, the one after that behind again.
    case 406:
        // a picture the text flowed around stood in front of it: the first press puts it
        // behind the text
        next.Behind = current.Wrap != ObjectWrap::Through || !current.Behind;
        next.Wrap = ObjectWrap::Through;
        break;
    default:
        return current;
    }
    return next;
}

int commandForPlacement(const ObjectPlacement &placement)
{
    // The anchor matters only for Both, where it separates 403 from 405; Behind is not reflected,
    // so both states of Through give 406.
    switch (placement.Wrap) {
    case ObjectWrap::Inline:
        return 401;
    case ObjectWrap::Largest:
        return 402;
    case ObjectWrap::Both:
        return placement.PageAnchor ? 405 : 403;
    case ObjectWrap::TopBottom:
        return 404;
    case ObjectWrap::Through:
        return 406;
    }
    return 401;
}

} // namespace platform::richtext
