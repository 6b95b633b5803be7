// Pictures for the picture shape tests: four-colour pictures in each file form, large and
// damaged fixtures, and frames placed by their view pixels.
#pragma once

#include "ShapeDrawFixture.h"

#include "plan/core/PlanGraphics.h"
#include "plan/shapes/GraphicObject.h"

#include <QBuffer>
#include <QImage>
#include <QTransform>

#include <cmath>
#include <zlib.h>
#include <memory>

namespace picturetest {

constexpr QRgb red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, yellow = 0xFFFFFF00;

// w x h in four quadrants: red, green above; blue, yellow below.
inline QImage quadrants(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, y < h / 2 ? (x < w / 2 ? red : green) : (x < w / 2 ? blue : yellow));
    return image;
}

inline QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

template <typename G> std::unique_ptr<plan::TGraphic> graphic(const QByteArray &bytes)
{
    auto g = std::make_unique<G>();
    g->LoadFromBytes(bytes);
    return g;
}

// A PNG header (signature and IHDR) announcing w x h, with an IDAT of garbage.
inline QByteArray pngHeader(quint32 w, quint32 h)
{
    QByteArray b("\x89PNG\r\n\x1A\n", 8);
    const auto be32 = [&](quint32 v) {
        for (int s = 24; s >= 0; s -= 8)
            b.append(char((v >> s) & 0xFF));
    };
    be32(13);
    const qsizetype chunk = b.size();
    b.append("IHDR");
    be32(w);
    be32(h);
    b.append("\x08\x02\x00\x00\x00", 5);
    be32(quint32(crc32(0, reinterpret_cast<const Bytef *>(b.constData() + chunk), 17)));
    be32(64);
    b.append("IDAT");
    b.append(QByteArray(64, '\x5A'));
    be32(0);
    return b;
}

// A baseline JPEG whose frame header announces w x h, followed by a scan of garbage.
inline QByteArray jpegHeader(quint16 w, quint16 h)
{
    QByteArray small = encoded(quadrants(16, 16), "JPEG", 90);
    // The first SOF0 marker's height and width.
    const qsizetype sof = small.indexOf(QByteArray("\xFF\xC0", 2));
    small[sof + 5] = char(h >> 8);
    small[sof + 6] = char(h & 0xFF);
    small[sof + 7] = char(w >> 8);
    small[sof + 8] = char(w & 0xFF);
    return small;
}

// The canvas pixel where the frame's corners put the picture point (u, v) of a w x h picture.
inline QPoint onFrame(QPointF d0, QPointF d1, QPointF d3, int w, int h, double u, double v)
{
    const QTransform t((d1.x() - d0.x()) / w, (d1.y() - d0.y()) / w, (d3.x() - d0.x()) / h,
        (d3.y() - d0.y()) / h, d0.x(), d0.y());
    const QPointF p = t.map(QPointF(u, v));
    return QPoint(int(std::floor(p.x())), int(std::floor(p.y())));
}

struct PictureFixture : ShapeDrawFixture
{
    // A picture shape with the frame (p0, p1, p2 = p1 + p3 - p0, p3) in view pixels.
    template <typename Shape = plan::TGraphicObject>
    Shape *frame(QPointF p0, QPointF p1, QPointF p3, float angle = 0)
    {
        auto *s = dynamic_cast<Shape *>(cad.NewShape(std::is_same_v<Shape, plan::TGraphicObject>
                ? plan::soGraphic
                : plan::soEnhGraphic));
        const QPointF p2 = p1 + p3 - p0;
        for (const QPointF &p : { p0, p1, p2, p3 })
            s->AddPoint(at(p.x(), p.y()));
        s->FAngle = angle;
        cad.AddShape(s);
        return s;
    }
    // The four corners of an upright w x h frame at (x, y) turned by angle about its centre.
    static void turnedFrame(double x, double y, double w, double h, double angle, QPointF &p0,
        QPointF &p1, QPointF &p3)
    {
        const QPointF c(x + w / 2, y + h / 2);
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(angle);
        t.translate(-c.x(), -c.y());
        p0 = t.map(QPointF(x, y));
        p1 = t.map(QPointF(x + w, y));
        p3 = t.map(QPointF(x, y + h));
    }
};

} // namespace picturetest
