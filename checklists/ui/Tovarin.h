#pragma once

#include "checklists/print/PrintContext.h"
#include "checklists/texts/Language.h"
#include "platform/richtext/PdfExport.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QPrinter;

namespace platform::richtext {
class PageThumbnails;
class PageView;
class Paginator;
} // namespace platform::richtext

namespace platform::widgets {
class Ribbon;
class RibbonButton;
class RibbonItem;
} // namespace platform::widgets

namespace checklists {

class TCheckListBasePage;

// The printable parts of an open list page, as a print build reads them.
TPrintSource PrintSourceOf(TCheckListBasePage &Page);

// The print and export window: shows the printable document of one list page in a page view
// with a strip of page thumbnails, switches the orientation, runs the page setup, prints
// through the printer dialog and saves the document as PDF, PDF/A, PDF/B or RTF. Owns the
// document, its layout and the print builder; the page it prints is not owned.
//
// Callers set Source to the page and show the window modally (exec); the document is built
// when the window is shown. The page settings changed here go into the list's active page
// settings.
class TTovarin : public QDialog
{
    Q_OBJECT
public:
    explicit TTovarin(QWidget *Parent = nullptr);
    ~TTovarin() override;

    TCheckListBasePage *Source() const { return FSource; }
    // The builder takes the page's list settings and the list's active page settings go into
    // the document; the document itself is built when the window is shown.
    void SetSource(TCheckListBasePage *Page);

    TPrintContext &Context() const { return *FContext; }
    platform::richtext::RichDocument &Document() const { return *FDocument; }
    platform::richtext::Paginator &Layout() const { return *FPaginator; }
    platform::richtext::PageView *PageEdit() const { return FPageEdit; }
    platform::richtext::PageThumbnails *PageList() const { return FPageList; }
    platform::widgets::Ribbon *Ribbon() const { return FRibbon; }
    // The text of status panel 0 (a blank and the paper name).
    QString StatusText() const;
    bool IsPrinting() const { return FPrinting; }

    // The dialogs the window runs, replaceable for tests: the printer dialog (true: print)
    // and the page setup (true: take the page it leaves).
    using TPrintDialogRunner = std::function<bool(QPrinter &Printer, QWidget *Parent)>;
    using TPageSetupRunner
        = std::function<bool(platform::richtext::TPageSetup &Page, QWidget *Parent)>;
    void SetPrintDialogRunner(TPrintDialogRunner Runner) { FPrintDialog = std::move(Runner); }
    void SetPageSetupRunner(TPageSetupRunner Runner) { FPageSetup = std::move(Runner); }

    // The commands (the ribbon's handlers); the save commands by their tag: 1 PDF, 2 PDF/A,
    // 3 PDF/B, 5 RTF. Errors are shown through the dialog service.
    void PrintButtonClick();
    void SavePdfButtonClick(int Tag);
    void ZoomFullPageButtonClick();
    void ButtonPageAlignClick();
    void ButtonPageSetupClick();
    void PageListClickPage(int Page);

    // The text a named text object of the document shows.
    QString PageEditTextObjGetTextEx(const QString &Name, const QString &Text) const;

    // The file a save writes for the chosen name and type (1 PDF, 2 PDF/A, 3 PDF/B, 4 RTF):
    // the type's extension is appended unless the name has it (in any case).
    static QString SaveFileName(const QString &Chosen, int FilterIndex);
    // The file name the save chooser offers for a list: its name without the characters
    // file systems refuse.
    static QString SuggestedFileName(const QString &ListName);

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    void retranslate();
    void printDocument();
    void saveDocument(int Tag);
    void switchOrientation();
    void setupPage();
    void buildRibbon();
    void itemClicked(platform::widgets::RibbonItem *Item);
    // Builds the document with the compat modes and shows it.
    void rebuild(bool ImagesCompatMode, bool BorderCompatMode);
    // Raises EPrintBuildError when the last build failed.
    void refuseHalfDocument() const;
    void relayout();
    void pageSettingsChanged();
    void save(const QString &FileName, int FilterIndex);
    void reportError(std::exception_ptr Error) const;
    template <class F> void guarded(F &&Action);

    TCheckListBasePage *FSource = nullptr;
    std::unique_ptr<platform::richtext::RichDocument> FDocument;
    std::unique_ptr<platform::richtext::Paginator> FPaginator;
    TBoolImages FBoolImages;
    std::unique_ptr<TPrintContext> FContext;
    platform::widgets::Ribbon *FRibbon = nullptr;
    platform::richtext::PageView *FPageEdit = nullptr;
    platform::richtext::PageThumbnails *FPageList = nullptr;
    QLabel *FStatusPaper = nullptr;
    QLabel *FStatusInfo = nullptr;
    platform::widgets::RibbonButton *FZoomWidth = nullptr;
    platform::widgets::RibbonButton *FZoomFullPage = nullptr;
    TTranslateHandler FTranslate;
    TPrintDialogRunner FPrintDialog;
    TPageSetupRunner FPageSetup;
    bool FPrinting = false;
    // The last build failed: the view holds part of the document. FBuildError says why.
    bool FBuildFailed = false;
    QString FBuildError;
    bool FSyncing = false;
};

} // namespace checklists
