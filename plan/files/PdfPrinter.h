#pragma once

#include "platform/canvas/Canvas.h"

#include <QString>

#include <memory>

class QPdfWriter;
class QSaveFile;

namespace plan {

// The PDF engine the host sets up (file name, document information) and hands to
// PrintToPDF: one document at a time, each page with its own size in units of its own
// resolution, drawn on Canvas. The file is written through a temporary file that replaces
// FileName only when EndDoc completes a document; Abandon drops the document instead.
// The operations are virtual so that a test can record them.
class TWPPDFPrinter
{
public:
    TWPPDFPrinter();
    virtual ~TWPPDFPrinter();
    TWPPDFPrinter(const TWPPDFPrinter &) = delete;
    TWPPDFPrinter &operator=(const TWPPDFPrinter &) = delete;

    QString FileName;
    // Document information.
    QString Title;
    QString Creator;

    // Raises EFCreateError when the file cannot be created.
    virtual void BeginDoc();
    // A page of PageW x PageH units at XRes x YRes units per inch, turned by Rotation
    // degrees (0, 90, 180, 270).
    virtual void StartPage(int PageW, int PageH, int XRes, int YRes, int Rotation);
    virtual platform::canvas::TCanvas &Canvas();
    virtual void EndPage();
    // Raises EFCreateError when the file cannot be written.
    virtual void EndDoc();
    // Ends a document that failed: nothing is written.
    virtual void Abandon();
    bool Printing() const { return FWriter != nullptr; }

private:
    std::unique_ptr<QSaveFile> FFile;
    std::unique_ptr<QPdfWriter> FWriter;
    platform::canvas::TCanvas FCanvas;
    int FPages = 0;
};

} // namespace plan
