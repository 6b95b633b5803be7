#pragma once

#include <QImage>
#include <QSize>

#include <random>

namespace testsupport {

// An opaque RGB32 image of random pixels: a background that shows every pixel a copy or a
// drawing leaves out.
inline QImage NoiseImage(QSize ASize, std::mt19937 &ARandom)
{
    QImage image(ASize, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = 0xFF000000u | (ARandom() & 0xFFFFFFu);
    }
    return image;
}

} // namespace testsupport
