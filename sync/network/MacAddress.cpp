/*
 * Finds the hardware address of an IPv4 neighbour by scanning the kernel's ARP table text, and
 * words the codes such a lookup ends with. The wanted address is parsed and printed back, then
 * compared with the first column of each row until a complete entry turns up. Code 0 only says
 * that an entry was found; the length tells whether its address has six bytes, and
 * MacAddressErrorText takes that same pair.
 */
#include "sync/network/MacAddress.h"

#include "sync/network/NetSocket.h"

#include <QFile>
#include <QFileInfo>

#include <netinet/in.h>

namespace synchronisation {

namespace {
constexpr int ErrorGenFailure = 31;
constexpr int ErrorBadNetName = 67;
constexpr int ErrorInvalidParameter = 87;
// Entries the kernel has not completed carry no usable address.
constexpr unsigned ArpFlagComplete = 0x2;
} // namespace

bool ArpTableAvailable(const QString &TablePath)
{
    return QFileInfo(TablePath).isReadable();
}

int LookupMacAddress(const QString &Ip, QString &Mac, int &Length, const QString &TablePath)
{
    Mac.clear();
    Length = 0;
    sockaddr_in address;
    if (!MakeIPv4Address(Ip, 0, address))
        return ErrorInvalidParameter;
    const QString wanted = IPv4Text(address);
    QFile table(TablePath);
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return ErrorGenFailure;
    table.readLine(4096); // the column heads
    while (!table.atEnd()) {
        const QStringList columns
            = QString::fromLatin1(table.readLine(4096)).simplified().split(QLatin1Char(' '));
        if (columns.size() < 4 || columns.at(0) != wanted)
            continue;
        bool ok = false;
        const unsigned flags = columns.at(2).toUInt(&ok, 16);
        // A row with flags 0x0 is passed over and the scan goes on, as a later row may hold the
        // same address completed.
        if (!ok || !(flags & ArpFlagComplete))
            continue;
        const QStringList bytes = columns.at(3).split(QLatin1Char(':'));
        for (const QString &byte : bytes) {
            byte.toUInt(&ok, 16);
            if (!ok || byte.size() > 2)
                return ErrorGenFailure;
        }
        Length = int(bytes.size());
        // For another length, say 8 parts, Mac stays empty although the result is 0, so the caller
        // must check Length too.
        if (Length == 6)
            Mac = columns.at(3).toUpper();
        return 0;
    }
    return ErrorBadNetName;
}

QString MacAddressErrorText(int Code, int Length)
{
    const QString prefix = QStringLiteral("MAC-Adresse konnte nicht ermittelt werden. Fehler: ");
    switch (Code) {
    case 0:
        return QStringLiteral("Länge der Mac-Adresse stimmt nicht: %1").arg(Length);
    case 31:
        return prefix + QStringLiteral("ERROR_GEN_FAILURE");
    case 67:
        return prefix + QStringLiteral("ERROR_BAD_NET_NAME");
    case 87:
        return prefix + QStringLiteral("ERROR_INVALID_PARAMETER");
    case 111:
        return prefix + QStringLiteral("ERROR_BUFFER_OVERFLOW");
    case 1784:
        return prefix + QStringLiteral("ERROR_INVALID_USER_BUFFER");
    default:
        return QStringLiteral("MAC-Adresse konnte nicht ermittelt werden. Fehler-Code: %1")
            .arg(Code);
    }
}

} // namespace synchronisation
