/*
 * Asks for files through the dialog service and acts on the choice: a drawing's name is returned,
 * a plan file is set on an external reference, a picture is loaded into a graphic. The filters
 * only guide the user, as each ends with an entry for all files. The reference and picture
 * functions therefore decide by the extension of the chosen name.
 */
#include "plan/files/PlanFileDialogs.h"

#include "plan/core/PlanGraphics.h"

#include "platform/dialogs/DialogService.h"

#include <QFileInfo>
#include <algorithm>

namespace plan {

const QString ImportFileFilter = QStringLiteral(
    "Alle unterstützten Formate (*.dxf,*.dwg,*.pdf,*.zokcad)|*.dxf;*.dwg;*.pdf;*.zokcad|"
    "Auto-Cad DXF (*.dxf)|*.dxf|Auto-Cad DWG (*.dwg)|*.dwg|PDF-Dokumente (*.pdf)|*.pdf|"
    "ZokCad-Dateien(*.zokcad)|*.zokcad|Alle Dateien (*.*)|*.*");
const QString XRefFileFilter
    = QStringLiteral("ZOKCAD-Datei (*.zokcad)|*.zokcad|Alle Dateien (*.*)|*.*");
const QString PictureFileFilter = QStringLiteral(
    "Bitmap (*.bmp)|*.bmp|JPEG-Dateien (*.jpg;*.jpeg)|*.jpg;*.jpeg|PNG-Dateien (*.png)|*.png|"
    "Alle Bilddateien |*.bmp;*.jpg;*.jpeg;*.png|Alle Dateien (*.*)|*.*");
const QString PictureAndWorkbookFileFilter = QStringLiteral(
    "Bitmap (*.bmp)|*.bmp|JPEG-Dateien (*.jpg;*.jpeg)|*.jpg;*.jpeg|PNG-Dateien (*.png)|*.png|"
    "EXCEL-Dateien (*.xlsx)|*.xlsx|Alle Bilddateien |*.bmp;*.jpg;*.jpeg;*.png;*.xlsx|"
    "Alle Dateien (*.*)|*.*");

namespace {

// Gives the part after the last dot in upper case with its dot: "a.b.png" gives ".PNG", a name
// without extension gives empty text.
QString upperExtension(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toUpper();
}

} // namespace

QString BoolToDigit(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString SelectImportFile()
{
    return platform::dialogs::DialogService()->ChooseOpenFile(
        QStringLiteral("In Bereich einfügen"), QString(), ImportFileFilter, 1);
}

void SelectXRefFile(TXRefFileTarget &reference)
{
    const QString fileName = platform::dialogs::DialogService()->ChooseOpenFile(
        QString(), QString(), XRefFileFilter, 1);
    if (fileName.isEmpty() || upperExtension(fileName) != QLatin1String(".ZOKCAD"))
        return;
    // The new name and the cleared flag must be in place before RefreshXREF works with the
    // reference.
    reference.FLoaded = false;
    reference.FReferenceFile = fileName;
    reference.RefreshXREF(true);
}

bool LoadGraphicFromFileDialog(
    std::unique_ptr<TGraphic> &graphic, const QString &filter, int filterIndex)
{
    // The caller's filter and index count only together; if either is left out, both are replaced.
    // Entry 4 of PictureFileFilter, counted from one, is the one for all pictures.
    const bool ownFilter = !filter.isEmpty() && filterIndex != -1;
    const QString fileName = platform::dialogs::DialogService()->ChooseOpenFile(
        QString(), QString(), ownFilter ? filter : PictureFileFilter, ownFilter ? filterIndex : 4);
    if (fileName.isEmpty())
        return false;
    const QString ext = upperExtension(fileName);
    std::unique_ptr<TGraphic> loaded;
    if (ext == QLatin1String(".BMP"))
        loaded = std::make_unique<TBitmapGraphic>();
    else if (ext == QLatin1String(".JPG") || ext == QLatin1String(".JPEG"))
        loaded = std::make_unique<TJPEGImage>();
    else if (ext == QLatin1String(".PNG"))
        loaded = std::make_unique<TPngImage>();
    else if (ext == QLatin1String(".WMF") || ext == QLatin1String(".EMF"))
        loaded = std::make_unique<TMetafile>();
    else
        return false; // workbooks cannot be read here; other files are ignored
    // The old picture is dropped only after the extension is accepted. Loading goes into a
    // separate object, so a half-loaded picture never reaches the caller.
    graphic.reset();
    try {
        loaded->LoadFromFile(fileName);
    } catch (const platform::rtl::Exception &) {
        return false;
    }
    graphic = std::move(loaded);
    return true;
}

} // namespace plan
