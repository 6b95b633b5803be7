// The control's picture files: the picture dialog that picture shapes open through it.
#include "plan/document/ZokCad.h"

namespace plan {

bool TZokCad::OpenPictureFileDialog(std::unique_ptr<TGraphic> &AGraphic)
{
    if (!PictureFileLoader)
        return false;
    // Both filters preselect their all-pictures entry.
    if (FEATURE_IMPORT_FROM_EXCEL)
        return PictureFileLoader(AGraphic, PictureAndWorkbookDialogFilter, 5);
    return PictureFileLoader(AGraphic, PictureDialogFilter, 4);
}

QString TZokCad::ChoosePictureFile(const QString &AFilter, int AFilterIndex)
{
    return PictureFileChooser ? PictureFileChooser(AFilter, AFilterIndex) : QString();
}

} // namespace plan
