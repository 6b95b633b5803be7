#pragma once

// An encoder and a decoder of the diary's record format written from its description
// (little-endian numbers, UTF-8 strings with a byte count, 7-byte time stamps), not from the
// library's writer and reader.
#include "platform/rtl/DateTime.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace varnoktest {

using platform::rtl::TDateTime;

inline TDateTime dateTime(int y, int mo, int d, int h, int mi, int s)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(y, mo, d))) + (h * 3600 + mi * 60 + s) / 86400.0;
}

// ---- encoder and decoder of the record format, written from its description ---------------

struct Bytes
{
    QByteArray b;
    template <typename T> Bytes &num(T v)
    {
        char raw[sizeof(T)];
        qToLittleEndian(v, raw);
        b.append(raw, sizeof(T));
        return *this;
    }
    Bytes &i32(std::int32_t v) { return num(v); }
    Bytes &f32(float v)
    {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        return num(u);
    }
    Bytes &f64(double v)
    {
        std::uint64_t u;
        std::memcpy(&u, &v, 8);
        return num(u);
    }
    Bytes &byte(std::uint8_t v)
    {
        b.append(char(v));
        return *this;
    }
    Bytes &boolean(bool v) { return byte(v ? 1 : 0); }
    Bytes &str(const QString &s)
    {
        const QByteArray u = s.toUtf8();
        i32(std::int32_t(u.size()));
        b.append(u);
        return *this;
    }
    // The nullable 7-byte stamp; 0 as the 2-byte null marker.
    Bytes &stamp(TDateTime v)
    {
        if (v == 0)
            return num(std::int16_t(-32768));
        const QDateTime t
            = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addSecs(qint64(v * 86400.0 + 0.5));
        num(std::int16_t(t.date().year()));
        return byte(t.date().month())
            .byte(t.date().day())
            .byte(t.time().hour())
            .byte(t.time().minute())
            .byte(t.time().second());
    }
    Bytes &guid(const QUuid &g)
    {
        num(std::uint32_t(g.data1)).num(std::uint16_t(g.data2)).num(std::uint16_t(g.data3));
        b.append(reinterpret_cast<const char *>(g.data4), 8);
        return *this;
    }
    Bytes &block(std::int32_t tag, const QByteArray &payload)
    {
        i32(tag).i32(std::int32_t(payload.size()));
        b.append(payload);
        return *this;
    }
};

struct Block
{
    std::int32_t tag;
    QByteArray payload;
};

// A whole record stream: its version and its blocks in order.
struct Decoded
{
    float version = 0;
    QList<Block> blocks;
    QList<std::int32_t> tags() const
    {
        QList<std::int32_t> t;
        for (const Block &b : blocks)
            t << b.tag;
        return t;
    }
    QByteArray payload(std::int32_t tag) const
    {
        for (const Block &b : blocks)
            if (b.tag == tag)
                return b.payload;
        return {};
    }
};

inline Decoded decodeRecord(const QByteArray &s)
{
    Decoded d;
    const std::uint32_t u = qFromLittleEndian<std::uint32_t>(s.constData());
    std::memcpy(&d.version, &u, 4);
    int pos = 4;
    while (pos + 8 <= s.size()) {
        const std::int32_t tag = qFromLittleEndian<std::int32_t>(s.constData() + pos);
        const std::int32_t size = qFromLittleEndian<std::int32_t>(s.constData() + pos + 4);
        d.blocks << Block { tag, s.mid(pos + 8, size) };
        pos += 8 + size;
    }
    EXPECT_EQ(pos, s.size()) << "trailing bytes";
    return d;
}

inline QList<Block> decode(const QByteArray &s)
{
    return decodeRecord(s).blocks;
}

} // namespace varnoktest

namespace varnoktest {

// Reads the values of one block payload in order, the way the description lays them out.
struct PayloadReader
{
    QByteArray b;
    int pos = 0;
    template <typename T> T num()
    {
        EXPECT_LE(pos + int(sizeof(T)), b.size()) << "payload too short";
        if (pos + int(sizeof(T)) > b.size())
            return T();
        const T v = qFromLittleEndian<T>(b.constData() + pos);
        pos += int(sizeof(T));
        return v;
    }
    std::int32_t i32() { return num<std::int32_t>(); }
    std::uint8_t byte() { return num<std::uint8_t>(); }
    bool boolean() { return byte() != 0; }
    double f64()
    {
        const std::uint64_t u = num<std::uint64_t>();
        double v;
        std::memcpy(&v, &u, 8);
        return v;
    }
    QString str()
    {
        const std::int32_t n = i32();
        const QString s = QString::fromUtf8(b.mid(pos, n));
        pos += n;
        return s;
    }
    // A 7-byte stamp, or the 2-byte null marker (0).
    TDateTime stamp()
    {
        const std::int16_t year = num<std::int16_t>();
        if (year == -32768)
            return 0;
        const int mo = byte(), d = byte(), h = byte(), mi = byte(), s = byte();
        return dateTime(year, mo, d, h, mi, s);
    }
    bool atEnd() const { return pos == b.size(); }
};

} // namespace varnoktest
