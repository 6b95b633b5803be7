#pragma once

// The reference's file target and ShortenFileName live with the shapes.
#include "plan/shapes/XRefFile.h"

#include <QString>

#include <memory>

namespace plan {

class TGraphic;

// "1" for true, "0" for false (undo captions of layer changes).
QString BoolToDigit(bool value);

// Asks for a drawing to import into a range of the plan; empty text when cancelled.
QString SelectImportFile();

// Asks for the plan file of an external reference. A chosen ".zokcad" file (in any case)
// becomes the reference's file: FLoaded false, FReferenceFile the name, then
// RefreshXREF(true). Any other choice changes nothing.
void SelectXRefFile(TXRefFileTarget &reference);

// Asks for a picture file and loads it into graphic by its extension (.bmp, .jpg/.jpeg,
// .png, .wmf/.emf). True when a picture was loaded; a picture that fails to load leaves
// graphic empty (nullptr). Cancelling, a workbook (which cannot be read here) or another
// extension leave graphic as it was. A non-empty filter with an index other than -1
// replaces the picture filter.
bool LoadGraphicFromFileDialog(
    std::unique_ptr<TGraphic> &graphic, const QString &filter = QString(), int filterIndex = -1);

// The dialogs' filters.
extern const QString ImportFileFilter;
extern const QString XRefFileFilter;
extern const QString PictureFileFilter;
extern const QString PictureAndWorkbookFileFilter;

} // namespace plan
