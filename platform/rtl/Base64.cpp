/*
 * Converts bytes to Base64 text and back; decoding skips whitespace, accepts missing padding and
 * throws EConvertError for malformed input instead of returning partial data.
 */
#include "platform/rtl/Base64.h"

#include "platform/rtl/Exception.h"

namespace platform::rtl {

QString EncodeBase64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray DecodeBase64(const QString &text)
{
    QByteArray data;
    data.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == ' ' || u == '\t' || u == '\r' || u == '\n' || u == '\f' || u == '\v')
            continue;
        const bool valid = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')
            || (u >= '0' && u <= '9') || u == '+' || u == '/' || u == '=';
        if (!valid)
            throw EConvertError(QStringLiteral("Invalid character in Base64 text"));
        // The narrowing cast loses nothing, since only ASCII characters get past the check above.
        data.append(char(u));
    }
    // One leftover character cannot carry a byte; padding only at the end and at most two.
    qsizetype payload = data.size();
    // Stops at 0, so text made only of padding cannot index before the start.
    while (payload > 0 && data[payload - 1] == '=')
        --payload;
    const qsizetype padding = data.size() - payload;
    // Padding may be absent, but if present it must complete a group of four: "QUI" and "QUI="
    // both give "AB", while "QUI==" has five characters and throws.
    if (data.left(payload).contains('=') || padding > 2 || payload % 4 == 1
        || (padding > 0 && data.size() % 4 != 0))
        throw EConvertError(QStringLiteral("Invalid Base64 text"));
    auto result = QByteArray::fromBase64Encoding(
        data, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        throw EConvertError(QStringLiteral("Invalid Base64 text"));
    return *result;
}

} // namespace platform::rtl
