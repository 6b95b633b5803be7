#include "sync/core/DeviceLogText.h"

#include "platform/rtl/Cp1252.h"

#include <QStringDecoder>

namespace synchronisation {

QString DecodeDeviceLog(const QByteArray &Bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(Bytes);
    if (!utf8.hasError())
        return text;
    return platform::rtl::Cp1252ToString(Bytes);
}

} // namespace synchronisation
