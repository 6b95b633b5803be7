#pragma once

#include <QIcon>
#include <QString>

namespace checklists {

// The glyphs of the block editor's three colour galleries (text colour, text background,
// paragraph background), drawn in the upper 13 pixels of a 16-pixel image so that the
// ribbon's colour bar under them stays visible. A null icon for any other name.
QIcon EditorGalleryGlyph(const QString &GalleryName);

} // namespace checklists
