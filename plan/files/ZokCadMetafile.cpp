// The page as an enhanced metafile: drawn once at zoom 1 from the page's origin onto the
// metafile's canvas, as on paper.
#include "plan/document/ZokCad.h"
#include "plan/files/PrintViewScope.h"
#include "platform/canvas/EmfWriter.h"

namespace plan {

void TZokCad::ExportToEMF(const QString &AFileName)
{
    TPrintViewScope view(*this, 1);
    // The frame is 9 % larger than the page, in hundredths of a millimetre.
    const QSize frame(FPageWidth * 109, FPageHeight * 109);
    const int ppi = PixelsPerInch();
    const QSize pixels(std::max(1, roundHalfEven(frame.width() / 2540.0 * ppi)),
        std::max(1, roundHalfEven(frame.height() / 2540.0 * ppi)));
    platform::canvas::TEmfDevice metafile(pixels, frame, ppi);
    {
        platform::canvas::TCanvas canvas;
        canvas.SetDevice(&metafile);
        canvas.SetPixelsPerInch(ppi);
        DrawDocument(canvas, true);
    }
    metafile.Save(AFileName);
}

} // namespace plan
