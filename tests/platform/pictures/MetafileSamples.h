#pragma once

#include <QByteArray>
#include <QtEndian>

// Small Windows metafiles made byte by byte for the tests of the metafile reader and of the
// rich text that holds them: a red rectangle on a transparent frame.
namespace metafilesamples {

// Little-endian records as the metafile formats write them.
struct Bytes
{
    QByteArray Data;
    Bytes &u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        Data.append(b, 2);
        return *this;
    }
    Bytes &u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        Data.append(b, 4);
        return *this;
    }
    Bytes &i16(qint16 v) { return u16(quint16(v)); }
    Bytes &i32(qint32 v) { return u32(quint32(v)); }
};

constexpr quint32 Red = 0x000000FF; // COLORREF: 0x00BBGGRR

// A WMF of a 200 x 100 window at (OriginX, OriginY) with a red rectangle from (50, 20) to
// (150, 80) of the window, drawn with a red brush and no pen. Placeable: with the header that
// gives the frame, in twips (1440 a inch).
inline QByteArray redRectangleWmf(bool Placeable, int OriginX = 0, int OriginY = 0)
{
    Bytes r;
    r.u32(5).u16(0x020B).i16(qint16(OriginY)).i16(qint16(OriginX)); // SETWINDOWORG
    r.u32(5).u16(0x020C).i16(100).i16(200); // SETWINDOWEXT
    r.u32(7).u16(0x02FC).u16(0).u32(Red).u16(0); // CREATEBRUSHINDIRECT, solid
    r.u32(4).u16(0x012D).u16(0); // SELECTOBJECT brush
    r.u32(8).u16(0x02FA).u16(5).i16(0).i16(0).u32(0); // CREATEPENINDIRECT, PS_NULL
    r.u32(4).u16(0x012D).u16(1); // SELECTOBJECT pen
    r.u32(7)
        .u16(0x041B)
        .i16(qint16(OriginY + 80))
        .i16(qint16(OriginX + 150))
        .i16(qint16(OriginY + 20))
        .i16(qint16(OriginX + 50)); // RECTANGLE bottom right top left
    r.u32(3).u16(0x0000); // EOF
    Bytes h;
    h.u16(1).u16(9).u16(0x0300).u32(quint32(18 + r.Data.size()) / 2).u16(2).u32(8).u16(0);
    QByteArray file = h.Data + r.Data;
    if (Placeable) {
        Bytes p;
        p.u32(0x9AC6CDD7)
            .u16(0)
            .i16(qint16(OriginX))
            .i16(qint16(OriginY))
            .i16(qint16(OriginX + 200))
            .i16(qint16(OriginY + 100))
            .u16(1440)
            .u32(0);
        quint16 sum = 0;
        for (int i = 0; i < 20; i += 2)
            sum ^= qFromLittleEndian<quint16>(p.Data.constData() + i);
        p.u16(sum);
        file = p.Data + file;
    }
    return file;
}

// An EMF of 200 x 100 device units with the same red rectangle, selected with the stock
// null pen.
inline QByteArray redRectangleEmf(quint32 ClaimedRecords = 0)
{
    Bytes r;
    r.u32(39).u32(24).u32(1).u32(0).u32(Red).u32(0); // CREATEBRUSHINDIRECT
    r.u32(37).u32(12).u32(1); // SELECTOBJECT brush
    r.u32(37).u32(12).u32(0x80000008); // SELECTOBJECT NULL_PEN
    r.u32(43).u32(24).i32(50).i32(20).i32(150).i32(80); // RECTANGLE
    r.u32(14).u32(20).u32(0).u32(16).u32(20); // EOF
    const quint32 size = 88 + quint32(r.Data.size());
    Bytes h;
    h.u32(1).u32(88);
    h.i32(0).i32(0).i32(200).i32(100); // bounds
    h.i32(0).i32(0).i32(5292).i32(2646); // frame, 0.01 mm
    h.u32(0x464D4520).u32(0x10000).u32(size).u32(ClaimedRecords ? ClaimedRecords : 6);
    h.u16(2).u16(0).u32(0).u32(0).u32(0);
    h.i32(1024).i32(768).i32(270).i32(203);
    return h.Data + r.Data;
}

} // namespace metafilesamples
