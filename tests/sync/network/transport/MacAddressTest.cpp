/*
 * Checks the lookup of a MAC address in an ARP table and the German texts for its result codes.
 * The lookup takes the table's path as a parameter, so a temporary file laid out like Linux's
 * /proc/net/arp stands in for the real one. Code and length belong together: the lookup returns
 * them and the error text is chosen from both.
 */
#include "sync/network/MacAddress.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace synchronisation;

TEST(MacAddressTest, LookupInTheArpTable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("arp"));
    QFile table(path);
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write("IP address       HW type     Flags       HW address            Mask     Device\n"
                "192.168.1.20     0x1         0x2         3c:52:82:0a:bb:cf     *        eth0\n"
                "192.168.1.21     0x1         0x0         00:00:00:00:00:00     *        eth0\n"
                "192.168.1.22     0x1         0x2         3c:52:82:0a:bb        *        eth0\n"
                "192.168.1.23     0x1         0x2         3c:52:zz:0a:bb:cf     *        eth0\n");
    // Closing flushes the rows to disk; the lookup opens the file by its path and would otherwise
    // miss them.
    table.close();

    struct Case
    {
        const char *ip;
        int code;
        int length;
        const char *mac;
    };
    // Code 0 alone is no success: the row with five bytes gives 0 with length 5 and no address, so
    // the length must be checked as well. A byte that is not hex gives 31, an address not in the
    // table 67 and a text that is no IP address 87. A found address comes back in upper case.
    const Case cases[] = {
        { "192.168.1.20", 0, 6, "3C:52:82:0A:BB:CF" },
        { "192.168.1.21", 67, 0, "" }, // an entry the kernel never completed
        { "192.168.1.22", 0, 5, "" },
        { "192.168.1.23", 31, 0, "" },
        { "127.0.0.1", 67, 0, "" },
        { "no address", 87, 0, "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ip);
        // Values no case expects, so a lookup that fails without setting its outputs is noticed.
        QString mac = QStringLiteral("stale");
        int length = -1;
        EXPECT_EQ(LookupMacAddress(QString::fromLatin1(c.ip), mac, length, path), c.code);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(mac, QString::fromLatin1(c.mac));
    }
    QString mac;
    int length = 0;
    // A table that cannot be opened gives 31, unlike the 67 for an address missing from a readable
    // table.
    EXPECT_EQ(
        LookupMacAddress(QStringLiteral("192.168.1.20"), mac, length, path + QLatin1Char('x')), 31);
    EXPECT_FALSE(ArpTableAvailable(path + QLatin1Char('x')));
    EXPECT_TRUE(ArpTableAvailable(path));
}

TEST(MacAddressTest, ErrorTexts)
{
    const QString prefix = QStringLiteral("MAC-Adresse konnte nicht ermittelt werden. Fehler: ");
    struct Case
    {
        int code;
        int length;
        QString text;
    };
    // With code 0 the text is about the length. Code 5 is not among the named ones and falls back
    // to the number.
    const Case cases[] = {
        { 0, 5, QStringLiteral("Länge der Mac-Adresse stimmt nicht: 5") },
        { 31, 0, prefix + QStringLiteral("ERROR_GEN_FAILURE") },
        { 67, 0, prefix + QStringLiteral("ERROR_BAD_NET_NAME") },
        { 87, 0, prefix + QStringLiteral("ERROR_INVALID_PARAMETER") },
        { 111, 0, prefix + QStringLiteral("ERROR_BUFFER_OVERFLOW") },
        { 1784, 0, prefix + QStringLiteral("ERROR_INVALID_USER_BUFFER") },
        { 5, 0, QStringLiteral("MAC-Adresse konnte nicht ermittelt werden. Fehler-Code: 5") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(MacAddressErrorText(c.code, c.length), c.text) << c.code;
}
