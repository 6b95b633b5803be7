#include "sync/core/DeviceLogText.h"

#include "platform/rtl/Cp1252.h"

#include <QStringDecoder>

namespace synchronisation {

namespace {

// Where a character cut off at the end begins: a log fetched while the app writes it may end
// inside a character. Bytes.size() when the last character is whole.
qsizetype cutCharacter(const QByteArray &Bytes)
{
    const qsizetype size = Bytes.size();
    for (qsizetype at = size - 1; at >= 0 && at >= size - 3; --at) {
        const uchar byte = uchar(Bytes[at]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for the lead
        if (byte < 0xC2 || byte > 0xF4)
            return size; // no lead of a longer character: the decoder judges it
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        return at + length > size ? at : size;
    }
    return size;
}

} // namespace

QString DecodeDeviceLog(const QByteArray &Bytes)
{
    const qsizetype whole = cutCharacter(Bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(Bytes).first(whole));
    if (!utf8.hasError()) {
        if (whole < Bytes.size())
            text.append(QChar::ReplacementCharacter);
        return text;
    }
    return platform::rtl::Cp1252ToString(Bytes);
}

} // namespace synchronisation
