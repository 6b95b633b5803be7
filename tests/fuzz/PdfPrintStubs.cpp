// The fuzz build leaves the rich text's PDF export out (its PDF library's headers do not
// build with clang in C++20 mode). Printing into a PDF file mends the printed file through
// two of the export's functions; no reader prints, so here they keep the bytes as they are
// and refuse to write.
#include "platform/richtext/PdfExport.h"
#include "platform/richtext/PdfTagger.h"

namespace platform::richtext {

QByteArray PdfTagger::MendSpaces(const QByteArray &pdf)
{
    return pdf;
}

void PdfExport::SaveFile(const QString &fileName, const QByteArray &)
{
    throw EPdfExportError(QStringLiteral("The PDF export is not built in: %1").arg(fileName));
}

} // namespace platform::richtext
