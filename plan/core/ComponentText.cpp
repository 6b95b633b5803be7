#include "plan/core/ComponentText.h"

#include "plan/core/PlanGraphics.h"

#include <QtEndian>

#include <array>

namespace plan {

namespace {

constexpr int HexCharsPerLine = 64;
const QString LineBreak = QStringLiteral("\r\n");

[[noreturn]] void parserError(const QString &what)
{
    throw EParserError(what);
}

// Hex digits by ASCII code, white space marked apart; anything else is not a digit.
constexpr signed char NotHex = -1;
constexpr signed char Blank = -2;
constexpr std::array<signed char, 128> HexDigits = [] {
    std::array<signed char, 128> t {};
    t.fill(NotHex);
    for (int c = '0'; c <= '9'; ++c)
        t[c] = static_cast<signed char>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        t[c] = static_cast<signed char>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c)
        t[c] = static_cast<signed char>(c - 'a' + 10);
    for (int c = 0x09; c <= 0x0D; ++c)
        t[c] = Blank;
    t[' '] = Blank;
    return t;
}();

QByteArray pictureData(const TGraphic &graphic)
{
    const QByteArray name = graphic.ClassName().toLatin1();
    const QByteArray &file = graphic.SaveToBytes();
    QByteArray data;
    data.reserve(1 + name.size() + 4 + file.size());
    data.append(char(name.size()));
    data.append(name);
    char size[4];
    qToLittleEndian<std::int32_t>(std::int32_t(file.size()), size);
    data.append(size, 4);
    data.append(file);
    return data;
}

} // namespace

QString ComponentToText(const TGraphic *graphic)
{
    if (!graphic || graphic->Empty())
        return QString();
    const QByteArray hex = pictureData(*graphic).toHex().toUpper();
    QString text = QStringLiteral("object TImage") + LineBreak + QStringLiteral("  Left = 0")
        + LineBreak + QStringLiteral("  Top = 0") + LineBreak + QStringLiteral("  Width = 105")
        + LineBreak + QStringLiteral("  Height = 105") + LineBreak
        + QStringLiteral("  Picture.Data = {");
    for (qsizetype at = 0; at < hex.size(); at += HexCharsPerLine)
        text += LineBreak + QStringLiteral("    ")
            + QString::fromLatin1(hex.mid(at, HexCharsPerLine));
    text += QStringLiteral("}") + LineBreak + QStringLiteral("end") + LineBreak;
    return text;
}

std::unique_ptr<TGraphic> ComponentFromText(const QString &text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    if (!trimmed.startsWith(QLatin1String("object")) || !trimmed.endsWith(QLatin1String("end")))
        parserError(QStringLiteral("Invalid component text"));
    const qsizetype property = trimmed.indexOf(QLatin1String("Picture.Data"));
    if (property < 0)
        return nullptr;
    qsizetype at = property + 12;
    while (at < trimmed.size() && trimmed[at].isSpace())
        ++at;
    if (at >= trimmed.size() || trimmed[at] != QLatin1Char('='))
        parserError(QStringLiteral("'=' expected"));
    ++at;
    while (at < trimmed.size() && trimmed[at].isSpace())
        ++at;
    if (at >= trimmed.size() || trimmed[at] != QLatin1Char('{'))
        parserError(QStringLiteral("'{' expected"));
    const qsizetype close = trimmed.indexOf(QLatin1Char('}'), at);
    if (close < 0)
        parserError(QStringLiteral("'}' expected"));

    QByteArray data = BinaryFromHexText(trimmed.sliced(at + 1, close - at - 1));
    if (data.isEmpty())
        parserError(QStringLiteral("Invalid binary value"));

    const int nameLength = static_cast<unsigned char>(data[0]);
    if (nameLength + 1 > data.size())
        parserError(QStringLiteral("Invalid binary value"));
    const QString className = QString::fromLatin1(data.constData() + 1, nameLength);
    std::unique_ptr<TGraphic> graphic = NewGraphicOfClass(className);
    if (!graphic)
        return nullptr;
    // The class name and what precedes the file bytes are cut off in place.
    data.remove(0, 1 + nameLength);
    const qsizetype start = FindGraphicSignature(className, data);
    if (start < 0)
        throw EInvalidGraphic(QStringLiteral("%1 image is not valid").arg(className.mid(1)));
    data.remove(0, start);
    graphic->LoadFromBytes(data);
    return graphic;
}

QByteArray BinaryFromHexText(QStringView hex)
{
    // Two digits a byte at most: the result is cut to what was written.
    QByteArray data(hex.size() / 2, Qt::Uninitialized);
    char *out = data.data();
    const char16_t *p = hex.utf16();
    const char16_t *const end = p + hex.size();
    int high = -1;
    for (; p != end; ++p) {
        // Most of a block is pairs of digits between line breaks: a byte at a time.
        if (high < 0 && end - p >= 2 && (p[0] | p[1]) < 0x80) {
            const int first = HexDigits[p[0]];
            const int second = HexDigits[p[1]];
            if (first >= 0 && second >= 0) {
                *out++ = char(first * 16 + second);
                ++p;
                continue;
            }
        }
        const char16_t u = *p;
        const int value = u < 0x80 ? HexDigits[u] : QChar::isSpace(char32_t(u)) ? Blank : NotHex;
        if (value == Blank)
            continue;
        if (value < 0)
            parserError(QStringLiteral("Invalid binary value"));
        if (high < 0) {
            high = value;
        } else {
            *out++ = char(high * 16 + value);
            high = -1;
        }
    }
    if (high >= 0)
        parserError(QStringLiteral("Invalid binary value"));
    data.truncate(out - data.constData());
    return data;
}

} // namespace plan
