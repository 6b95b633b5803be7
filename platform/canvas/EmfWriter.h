#pragma once

#include <QByteArray>
#include <QPaintDevice>
#include <QSize>
#include <QString>

#include <memory>

namespace platform::canvas {

class TEmfPaintEngine;

// An enhanced metafile recorded from what a painter draws on it: pens, brushes and fonts as
// objects of their own, lines, polygons and paths as records, texts as texts (with their
// turn), pictures as device-independent bitmaps and clipping as clip regions. The drawing's
// units are device pixels at DotsPerInch; Frame is the picture's size in hundredths of a
// millimetre as the header states it. One painter at a time; Bytes and Save give what was
// drawn so far, completed by its header and end record.
class TEmfDevice : public QPaintDevice
{
public:
    TEmfDevice(const QSize &SizePixels, const QSize &FrameHundredthsMM, int DotsPerInch = 96);
    ~TEmfDevice() override;
    TEmfDevice(const TEmfDevice &) = delete;
    TEmfDevice &operator=(const TEmfDevice &) = delete;

    QPaintEngine *paintEngine() const override;
    QByteArray Bytes() const;
    // Through a temporary file that replaces FileName only when complete; raises EFCreateError
    // when it cannot be written.
    void Save(const QString &FileName) const;

protected:
    int metric(PaintDeviceMetric Metric) const override;

private:
    QSize FSize;
    QSize FFrame;
    int FDpi;
    std::unique_ptr<TEmfPaintEngine> FEngine;
};

// Record types of the enhanced metafile format that the writer uses and a reader checks.
enum TEmfRecordType : quint32 {
    EMR_HEADER = 1,
    EMR_POLYBEZIER = 2,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6,
    EMR_POLYPOLYGON = 8,
    EMR_EOF = 14,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24,
    EMR_MOVETOEX = 27,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_CLOSEFIGURE = 61,
    EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63,
    EMR_STROKEPATH = 64,
    EMR_SELECTCLIPPATH = 67,
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
    EMR_POLYBEZIERTO16 = 88,
    EMR_POLYLINETO16 = 89,
    EMR_POLYPOLYGON16 = 91,
};

} // namespace platform::canvas
