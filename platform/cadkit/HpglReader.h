#pragma once

#include "platform/cadkit/CadDrawing.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace platform::cadkit {

// The bounds of the plotter-file reader, beside the kit's own.
namespace hpgllimits {
// Longest number, in characters (signs and the point included).
constexpr int MaxNumberLength = 64;
// Longest label, in characters.
constexpr int MaxLabelLength = 64 * 1024;
// Vertices one file gives at most; more raise ECadLimit.
constexpr long long MaxVertices = 4'000'000;
// A pen-down run is cut into polylines of at most this many vertices.
constexpr int MaxRunVertices = 65'536;
// Highest pen number; instructions for higher pens are skipped.
constexpr int MaxPen = 1024;
// Files larger than this are not read.
constexpr qint64 MaxFileBytes = qint64(512) * 1024 * 1024;
} // namespace hpgllimits

// Reads an HP-GL/2 plot (plain, or inside PCL or RTL escapes, which are skipped with their
// data) into a drawing in millimetres ($INSUNITS 4; one plotter unit is 0.025 mm) with one
// layout, Model. Pens become layers "Pen n" with their colours and widths (LineWeight);
// pen-down runs become polylines, circles circles, arcs arcs, labels texts, edged rectangles
// and polygons closed polylines, filled rectangles and polygons curve polygons. Each entity's
// EntName is the instruction that made it. Instructions the reader does not know are skipped
// and counted in Skipped.UnknownEntities, elements with values beyond the kit's magnitude in
// Skipped.InvalidValues. Raises ECadFormatError for bytes without any known instruction or
// with a number or label longer than the bounds, ECadLimit beyond MaxVertices.
std::unique_ptr<TCadDrawing> LoadHpgl(const QByteArray &bytes, const TCadProgress &progress = {});
// Reads a plot file; ECadFormatError when it cannot be opened, ECadLimit when it is larger
// than MaxFileBytes.
std::unique_ptr<TCadDrawing> LoadHpglFile(const QString &path, const TCadProgress &progress = {});

} // namespace platform::cadkit
