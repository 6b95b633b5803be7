#include "plan/core/ComponentText.h"

#include "plan/core/PlanGraphics.h"

#include <QtEndian>

namespace plan {

namespace {

constexpr int HexCharsPerLine = 64;
const QString LineBreak = QStringLiteral("\r\n");

[[noreturn]] void parserError(const QString &what)
{
    throw EParserError(what);
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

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
    const QString trimmed = text.trimmed();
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

    QByteArray data;
    data.reserve((close - at) / 2);
    int high = -1;
    for (qsizetype i = at + 1; i < close; ++i) {
        const QChar c = trimmed[i];
        if (c.isSpace())
            continue;
        const int value = hexValue(c);
        if (value < 0)
            parserError(QStringLiteral("Invalid binary value"));
        if (high < 0) {
            high = value;
        } else {
            data.append(char(high * 16 + value));
            high = -1;
        }
    }
    if (high >= 0 || data.isEmpty())
        parserError(QStringLiteral("Invalid binary value"));

    const int nameLength = static_cast<unsigned char>(data[0]);
    if (nameLength + 1 > data.size())
        parserError(QStringLiteral("Invalid binary value"));
    const QString className = QString::fromLatin1(data.mid(1, nameLength));
    std::unique_ptr<TGraphic> graphic = NewGraphicOfClass(className);
    if (!graphic)
        return nullptr;
    const QByteArray rest = data.mid(1 + nameLength);
    const qsizetype start = FindGraphicSignature(className, rest);
    if (start < 0)
        throw EInvalidGraphic(QStringLiteral("%1 image is not valid").arg(className.mid(1)));
    graphic->LoadFromBytes(rest.mid(start));
    return graphic;
}

} // namespace plan
