#pragma once

#include "platform/cadkit/CadDrawing.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace platform::cadkit {

// The bounds of the SVG reader, beside the kit's own.
namespace svglimits {
// Elements nested deeper than this raise ECadLimit.
constexpr int MaxDepth = 64;
// Elements one file holds at most; more raise ECadLimit.
constexpr long long MaxElements = 1'000'000;
// Vertices one file gives at most, curves flattened; more raise ECadLimit.
constexpr long long MaxVertices = 4'000'000;
// Commands of one path and transformations of one list; a longer one skips its element.
constexpr int MaxPathCommands = 1'000'000;
constexpr int MaxTransforms = 64;
// Longest number, in characters.
constexpr int MaxNumberLength = 64;
// Files larger than this are not read.
constexpr qint64 MaxFileBytes = qint64(256) * 1024 * 1024;
// How far a flattened curve may leave the curve, in millimetres.
constexpr double FlatteningTolerance = 0.01;
} // namespace svglimits

// Reads the basic shapes of an SVG drawing into a drawing in millimetres ($INSUNITS 4) with
// one layout, Model: line, polyline, polygon, rect (rounded too), circle, ellipse, path
// (every command, absolute and relative), text, and g with transform, stroke and fill. A
// user unit is 1/96 inch unless width, height and viewBox give another scale; Y turns
// upwards. Filled shapes become curve polygons, strokes polylines, circles under a turn or
// uniform scale circles; curves are flattened within FlatteningTolerance. An element's layer
// is the id of its outermost group ("0" outside groups or without an id); its EntName is the
// element's name. Pictures, references (use) and the other elements are skipped and
// counted; no file or network resource is opened and no entity is expanded beyond the XML
// reader's limit. Elements with values that are no numbers, infinite or beyond the kit's
// magnitude are skipped and counted. Raises ECadFormatError for XML that is not well-formed,
// a root that is not svg or a number longer than the bound; ECadLimit beyond the depth,
// element or vertex bounds.
std::unique_ptr<TCadDrawing> LoadSvg(const QByteArray &bytes, const TCadProgress &progress = {});
std::unique_ptr<TCadDrawing> LoadSvgFile(const QString &path, const TCadProgress &progress = {});

} // namespace platform::cadkit
