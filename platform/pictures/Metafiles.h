#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Windows metafiles (WMF, EMF) from outside: recognised by their header, checked record by
// record (every length inside the bytes, an end record at the end) and drawn through the
// draw-only readers libwmf (WMF) and libemf2svg (EMF), whose SVG text Qt draws. The readers
// work under the same allocation limit as other pictures; a damaged file gives no picture.
namespace platform::pictures {

enum class TMetafileKind { None, Wmf, PlaceableWmf, Emf };

// The most bytes a metafile may have, and the most its SVG text may have.
constexpr qsizetype MaxMetafileBytes = qsizetype(64) * 1024 * 1024;
constexpr qsizetype MaxMetafileSvgBytes = qsizetype(256) * 1024 * 1024;

// The kind by the header alone: an EMF header record with its signature, a placeable WMF
// (its key first) or a plain WMF header (as RTF's \wmetafile holds it). None otherwise.
TMetafileKind MetafileKind(const QByteArray &Bytes);

// The metafile as SVG text whose size keeps the metafile's frame's aspect. Empty when the
// bytes are no metafile, damaged or too large; Error then tells why.
QByteArray MetafileToSvg(const QByteArray &Bytes, QString *Error = nullptr);

// The metafile drawn into a transparent picture of exactly Size pixels. A null image when
// MetafileToSvg fails or Size is empty or above the picture allocation limit.
QImage RenderMetafile(const QByteArray &Bytes, QSize Size, QString *Error = nullptr);

} // namespace platform::pictures
