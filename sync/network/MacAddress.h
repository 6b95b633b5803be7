#pragma once

#include <QString>

// The hardware address of a LAN peer, read from the kernel's ARP table. The codes are those
// the connection reports: 0 found, 67 no entry for the address (a loopback peer never has
// one), 87 not an IPv4 address, 31 the table could not be read.
namespace synchronisation {

inline constexpr char ArpTablePath[] = "/proc/net/arp";

// True when the system has an ARP table to read; without one no lookup is made or reported.
bool ArpTableAvailable(const QString &TablePath = QString::fromLatin1(ArpTablePath));

// Looks up Ip; on success Mac is "AA:BB:CC:DD:EE:FF" and Length 6.
int LookupMacAddress(const QString &Ip, QString &Mac, int &Length,
    const QString &TablePath = QString::fromLatin1(ArpTablePath));

// The text a failed lookup reports: for code 0 the wrong length, else the code's text.
QString MacAddressErrorText(int Code, int Length);

} // namespace synchronisation
