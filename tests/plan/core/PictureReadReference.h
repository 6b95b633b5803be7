#pragma once

// The ways picture items were read before they were made faster, kept as the references
// that the faster ways are compared with: zlib's streaming inflation, the digit-by-digit
// hex decoder and the parse of a component text as characters.
#include "plan/core/ComponentText.h"
#include "plan/core/CompressText.h"
#include "plan/core/PlanGraphics.h"

#include <QString>
#include <QStringView>

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <typeinfo>

namespace planreference {

using namespace plan;

// The inflation through zlib's streaming interface that the whole-buffer inflation
// replaced, kept as the reference: nullopt where it raised.
inline std::optional<QByteArray> zlibReference(const QByteArray &zlibBytes, std::int64_t limit)
{
    if (zlibBytes.size() < 2 || (std::uint8_t(zlibBytes[0]) & 0x0F) != Z_DEFLATED
        || ((std::uint8_t(zlibBytes[0]) << 8) | std::uint8_t(zlibBytes[1])) % 31 != 0)
        return std::nullopt;
    limit = std::clamp<std::int64_t>(limit, 0, MaxInflatedSize);
    z_stream z {};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    std::int64_t size = std::min<std::int64_t>(
        limit, std::max<std::int64_t>(4096, std::int64_t(zlibBytes.size()) * 4));
    std::int64_t produced = 0;
    QByteArray result(size, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zlibBytes.constData()));
    z.avail_in = uInt(zlibBytes.size());
    bool ok = true;
    for (;;) {
        if (produced == size) {
            if (size >= limit) {
                char probe = 0;
                z.next_out = reinterpret_cast<Bytef *>(&probe);
                z.avail_out = 1;
                const int rc = inflate(&z, Z_NO_FLUSH);
                ok = rc == Z_STREAM_END && z.avail_out == 1;
                break;
            }
            size = std::min(limit, size * 2);
            result.resize(size);
        }
        z.next_out = reinterpret_cast<Bytef *>(result.data() + produced);
        z.avail_out = uInt(size - produced);
        const uInt before = z.avail_out;
        const int rc = inflate(&z, Z_NO_FLUSH);
        produced += before - z.avail_out;
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK || (z.avail_in == 0 && produced < size)) {
            ok = false;
            break;
        }
    }
    inflateEnd(&z);
    if (!ok)
        return std::nullopt;
    result.truncate(produced);
    return result;
}

// The digit-by-digit decoder the table decoder replaced, kept as the reference: nullopt
// where it raised.
inline std::optional<QByteArray> referenceDecode(const QString &hex)
{
    QByteArray data;
    int high = -1;
    for (const QChar c : hex) {
        if (c.isSpace())
            continue;
        const char16_t u = c.unicode();
        int value = -1;
        if (u >= '0' && u <= '9')
            value = u - '0';
        else if (u >= 'A' && u <= 'F')
            value = u - 'A' + 10;
        else if (u >= 'a' && u <= 'f')
            value = u - 'a' + 10;
        if (value < 0)
            return std::nullopt;
        if (high < 0) {
            high = value;
        } else {
            data.append(char(high * 16 + value));
            high = -1;
        }
    }
    if (high >= 0)
        return std::nullopt;
    return data;
}

// The parse of a component text as it was written for characters alone, kept as the
// reference for the parse of its bytes.
inline std::unique_ptr<TGraphic> referenceComponent(const QString &text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    if (!trimmed.startsWith(QLatin1String("object")) || !trimmed.endsWith(QLatin1String("end")))
        throw EParserError(QStringLiteral("Invalid component text"));
    const qsizetype property = trimmed.indexOf(QLatin1String("Picture.Data"));
    if (property < 0)
        return nullptr;
    qsizetype at = property + 12;
    while (at < trimmed.size() && trimmed[at].isSpace())
        ++at;
    if (at >= trimmed.size() || trimmed[at] != QLatin1Char('='))
        throw EParserError(QStringLiteral("'=' expected"));
    ++at;
    while (at < trimmed.size() && trimmed[at].isSpace())
        ++at;
    if (at >= trimmed.size() || trimmed[at] != QLatin1Char('{'))
        throw EParserError(QStringLiteral("'{' expected"));
    const qsizetype close = trimmed.indexOf(QLatin1Char('}'), at);
    if (close < 0)
        throw EParserError(QStringLiteral("'}' expected"));
    const std::optional<QByteArray> decoded
        = referenceDecode(trimmed.sliced(at + 1, close - at - 1).toString());
    if (!decoded || decoded->isEmpty())
        throw EParserError(QStringLiteral("Invalid binary value"));
    QByteArray data = *decoded;
    const int nameLength = static_cast<unsigned char>(data[0]);
    if (nameLength + 1 > data.size())
        throw EParserError(QStringLiteral("Invalid binary value"));
    const QString className = QString::fromLatin1(data.constData() + 1, nameLength);
    std::unique_ptr<TGraphic> graphic = NewGraphicOfClass(className);
    if (!graphic)
        return nullptr;
    data.remove(0, 1 + nameLength);
    const qsizetype start = FindGraphicSignature(className, data);
    if (start < 0)
        throw EInvalidGraphic(QStringLiteral("%1 image is not valid").arg(className.mid(1)));
    data.remove(0, start);
    graphic->LoadFromBytes(data);
    return graphic;
}

// What a parse gave: the error's class and message, or the picture's class, size and bytes.
template <typename Parse> QString outcome(Parse parse)
{
    try {
        const std::unique_ptr<TGraphic> g = parse();
        if (!g)
            return QStringLiteral("none");
        return QStringLiteral("%1 %2x%3 %4")
            .arg(g->ClassName())
            .arg(g->Width())
            .arg(g->Height())
            .arg(QString::fromLatin1(g->SaveToBytes().toHex()));
    } catch (const platform::rtl::Exception &e) {
        return QString::fromLatin1(typeid(e).name()) + QLatin1Char(' ') + e.Message();
    }
}

} // namespace planreference
