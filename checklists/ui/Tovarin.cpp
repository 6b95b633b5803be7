/*
 * Shows a list page as a paged print document and prints it or saves it as PDF or RTF. SetSource
 * names the page and its paper; the document is built when the window is shown, and again by the
 * commands that need new content. A build runs through rebuild, which fills FDocument by way of
 * FContext and ends in relayout, where the paginator makes the pages for the view and the
 * thumbnail strip. Ribbon clicks arrive in itemClicked and run inside guarded, which turns
 * exceptions into a message. Printing and saving refuse to start while FBuildFailed is set.
 */
#include "checklists/ui/Tovarin.h"

#include "checklists/model/CheckListItemNode.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ListInfos.h"
#include "checklists/print/PrintTexts.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/CheckListBasePage.h"
#include "checklists/ui/CheckListItemTree.h"
#include "checklists/ui/RibbonIcons.h"
#include "checklists/ui/WPLanguageControl.h"
#include "platform/dialogs/DialogService.h"
#include "platform/richtext/PageSetupDialog.h"
#include "platform/richtext/PageView.h"
#include "platform/richtext/Paginator.h"
#include "platform/widgets/Ribbon.h"
#include "platform/widgets/RibbonItem.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QVBoxLayout>

#include <cxxabi.h>

#include <typeinfo>

namespace checklists {

using namespace platform::richtext;
using platform::widgets::RibbonButton;
using platform::widgets::RibbonItem;

namespace {

// The class name of an exception as its error message names it.
QString className(const std::exception &Error)
{
    const char *mangled = typeid(Error).name();
    int status = 0;
    // The demangler allocates the returned buffer with malloc, so it is released with std::free,
    // which also accepts the nullptr of a failed call. On failure the mangled name is used
    // instead.
    char *name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString result = QString::fromLatin1(status == 0 && name ? name : mangled);
    std::free(name);
    // Cuts the namespaces off: "platform::rtl::Exception" becomes "Exception". Without a colon
    // lastIndexOf gives -1, and mid(0) keeps the whole name.
    return result.mid(result.lastIndexOf(QLatin1Char(':')) + 1);
}

// Runs pending events with the user's input held back (the window keeps painting).
void letEventsRun()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The save dialog's type for a command's tag: 1 PDF, 2 PDF/A, 3 PDF/B, 4 RTF.
int filterForTag(int Tag)
{
    // The tags come from buildRibbon: the RTF button carries 5 and gets type 4, the PDF button
    // carries 1 and gets type 1 through the default branch.
    switch (Tag) {
    case 2:
        return 2;
    case 3:
        return 3;
    case 5:
        return 4;
    default:
        return 1;
    }
}

} // namespace

// Collects what a build needs from the page. A head or foot the page does not have is passed as
// nullptr. The node tree is passed by address and not copied, so the source is made for one build
// and used at once.
TPrintSource PrintSourceOf(TCheckListBasePage &Page)
{
    TPrintSource source;
    source.LayoutList = Page.LayoutList();
    source.Tree = Page.Tree() ? &Page.Tree()->Nodes() : nullptr;
    source.PageHead = Page.HasPageHead() ? Page.PageHead() : nullptr;
    source.FileHead = Page.HasFileHead() ? Page.FileHead() : nullptr;
    source.PageFoot = Page.HasPageFoot() ? Page.PageFoot() : nullptr;
    source.FileFoot = Page.HasFileFoot() ? Page.FileFoot() : nullptr;
    return source;
}

// The paginator and the print context both work on the one FDocument, so whatever the context
// builds is what the paginator lays out. The ribbon, the context and the status labels must exist
// before retranslate runs at the end, because it writes to all of them.
TTovarin::TTovarin(QWidget *Parent)
    : QDialog(Parent)
    , FDocument(std::make_unique<RichDocument>())
    , FPaginator(std::make_unique<Paginator>(*FDocument))
    , FBoolImages(DefaultBoolImages())
{
    setObjectName(QStringLiteral("Tovarin"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1000, 760);

    // the view's page: A4 portrait, its own margins, rows as high as their content
    TPageSetup page;
    // The sizes are in twips, 1440 to the inch: 11906 is 210 mm and 16838 is 297 mm. The margins
    // use the same unit, so 410 is about 7.2 mm.
    page.PageWidth = 11906;
    page.PageHeight = 16838;
    page.TopMargin = 410;
    page.BottomMargin = 510;
    page.LeftMargin = 530;
    page.RightMargin = 640;
    FDocument->setPageSetup(page);
    FPaginator->setHeaderFooterInPageMargins(false);
    FPaginator->setRowHeightsHonoured(false);
    // Named text objects in the document, such as LISTNAME, get their text through this callback
    // and not from the build.
    FDocument->setTextObjectEvent([this](const QString &Name, const QString &Text) {
        return PageEditTextObjGetTextEx(Name, Text);
    });
    FContext = std::make_unique<TPrintContext>(*FDocument, nullptr, &FBoolImages);

    FRibbon = new platform::widgets::Ribbon(this);
    FRibbon->setObjectName(QStringLiteral("dxRibbon1"));
    buildRibbon();

    FPageList = new PageThumbnails(this);
    FPageList->setObjectName(QStringLiteral("PageList"));
    FPageList->setFixedWidth(116);
    // The strip is given the paginator once and is only refreshed afterwards; the view is handed
    // it again by relayout after each layout.
    FPageList->SetPaginator(FPaginator.get());
    FPageEdit = new PageView(this);
    FPageEdit->setObjectName(QStringLiteral("PageEdit"));
    FPageEdit->SetZoomMode(PageView::ZoomPageWidth);

    auto *statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("StatusBar"));
    statusBar->setSizeGripEnabled(false);
    FStatusPaper = new QLabel(statusBar);
    FStatusPaper->setObjectName(QStringLiteral("StatusPanel0"));
    FStatusPaper->setFixedWidth(200);
    FStatusInfo = new QLabel(statusBar);
    FStatusInfo->setObjectName(QStringLiteral("StatusPanel1"));
    statusBar->addWidget(FStatusPaper);
    statusBar->addWidget(FStatusInfo, 1);

    auto *pages = new QHBoxLayout;
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(0);
    pages->addWidget(FPageList);
    pages->addWidget(FPageEdit, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FRibbon);
    layout->addLayout(pages, 1);
    layout->addWidget(statusBar);

    connect(FPageList, &PageThumbnails::pageClicked, this,
        [this](int Page) { PageListClickPage(Page); });
    // page sync: the strip follows the page the view shows
    connect(FPageEdit, &PageView::currentPageChanged, this, [this](int Page) {
        // FSyncing is set while relayout or PageListClickPage moves the view itself, so those
        // changes do not come back to the strip. Comparing the pages first spares the strip a call
        // that would change nothing.
        if (!FSyncing && FPageList->currentPage() != Page)
            FPageList->SetCurrentPage(Page);
    });

    try {
        // Comes after the resize above, so that a stored size replaces the default of 1000 by 760.
        LoadFormLayout(this);
    } catch (const std::exception &) {
        // a window without its stored size still works
    }
    FTranslate = MakeTranslateHandler([this](TTranslateType) { retranslate(); });
    // Registration covers later language changes only; the direct call that follows sets the
    // captions for the first time.
    RegisterTranslateHandler(FTranslate);
    retranslate();
}

TTovarin::~TTovarin()
{
    // The handler captures this, so it has to be gone before the members are destroyed.
    UnregisterTranslateHandler(FTranslate);
    try {
        SaveFormLayout(this);
    } catch (const std::exception &) {
        // nothing to do about a size that cannot be stored while the window goes
    }
}

// The object names given here are keys: itemClicked picks the command by them and retranslate
// finds the captions by them. A name changed only here leaves its button without command and
// caption, and no error tells of it.
void TTovarin::buildRibbon()
{
    using platform::widgets::RibbonItem;
    platform::widgets::RibbonTab *tab = FRibbon->AddTab(QStringLiteral("PrintMenuPage"));
    platform::widgets::RibbonGroup *exportGroup = tab->AddGroup(QStringLiteral("ExportMenuGroup"));
    exportGroup->AddButton(QStringLiteral("PrintButton"), 0, RibbonItem::Large)
        ->SetIcon(RibbonIcon(RibbonGlyph::Print));
    exportGroup->AddButton(QStringLiteral("SavePdfButton"), 1, RibbonItem::Large)
        ->SetIcon(RibbonIcon(RibbonGlyph::Save));
    exportGroup->AddButton(QStringLiteral("SaveRtfButton2"), 5, RibbonItem::Large)
        ->SetIcon(RibbonIcon(RibbonGlyph::Save));
    platform::widgets::RibbonGroup *view = tab->AddGroup(QStringLiteral("ViewMenuGroup"));
    FZoomWidth = view->AddButton(QStringLiteral("ZoomWidthButton"), 0, RibbonItem::Small);
    FZoomFullPage = view->AddButton(QStringLiteral("ZoomFullPageButton"), 0, RibbonItem::Small);
    // one group in which both may be up: each raises the other when it goes down
    for (RibbonButton *button : { FZoomWidth, FZoomFullPage })
        button->SetCheckable(true);
    // Matches the ZoomPageWidth mode the constructor gives the view.
    FZoomWidth->SetDown(true);
    platform::widgets::RibbonGroup *pageGroup = tab->AddGroup(QStringLiteral("PageMenuGroup"));
    pageGroup->AddButton(QStringLiteral("ButtonPageAlign"), 40, RibbonItem::Large)
        ->SetIcon(RibbonIcon(RibbonGlyph::Properties));
    pageGroup->AddButton(QStringLiteral("ButtonPageSetup"), 0, RibbonItem::Large)
        ->SetIcon(RibbonIcon(RibbonGlyph::Options));
    tab->AddGroup(QStringLiteral("EditMenubarGroup"))->setVisible(false);
    FRibbon->AddTab(QStringLiteral("FormatMenuPAge"))->SetTabVisible(false);
    FRibbon->SetActiveTab(tab);
    connect(FRibbon, &platform::widgets::Ribbon::ItemClicked, this,
        [this](RibbonItem *Item) { itemClicked(Item); });
}

void TTovarin::retranslate()
{
    // The caption text writes an ampersand as "&&", as buttons need it, while a window title shows
    // both characters; "A && B" becomes "A & B".
    QString caption = ProgramText(TextId::EditPrintButtonCaption);
    setWindowTitle(caption.replace(QStringLiteral("&&"), QStringLiteral("&")));
    auto *tab = FRibbon->findChild<platform::widgets::RibbonTab *>(QStringLiteral("PrintMenuPage"));
    if (tab)
        tab->SetCaption(ProgramText(TextId::PrintTitle));
    const struct
    {
        const char *group;
        TextId text;
    } groups[] = { { "ExportMenuGroup", TextId::PrintTitle },
        { "ViewMenuGroup", TextId::PrintViewGroup }, { "PageMenuGroup", TextId::PrintPageGroup } };
    for (const auto &g : groups) {
        if (auto *group
            = FRibbon->findChild<platform::widgets::RibbonGroup *>(QString::fromLatin1(g.group)))
            group->SetCaption(ProgramText(g.text));
    }
    const struct
    {
        const char *item;
        TextId text;
    } items[] = { { "PrintButton", TextId::PrintButton },
        { "SavePdfButton", TextId::PrintSaveAsPdf }, { "SaveRtfButton2", TextId::PrintSaveAsRtf },
        { "ZoomWidthButton", TextId::PrintFullWidth },
        { "ZoomFullPageButton", TextId::PrintFullPage },
        { "ButtonPageAlign", TextId::PrintOrientation },
        { "ButtonPageSetup", TextId::PrintPageSetup } };
    for (const auto &i : items) {
        if (RibbonItem *item = FRibbon->FindItem(QString::fromLatin1(i.item)))
            item->SetCaption(ProgramText(i.text));
    }
    // The paper name is renewed before StatusText reads it, so the status bar changes along with
    // the captions.
    FContext->UpdatePaperName();
    FStatusPaper->setText(StatusText());
}

QString TTovarin::StatusText() const
{
    return QStringLiteral(" ") + FContext->PaperNameLarge();
}

// Page may be nullptr, which leaves the context without list infos. The infos are set first
// because the next step applies the paper size of that list to the document. Nothing is built
// here, so a window that is already visible keeps its old content until the next rebuild.
void TTovarin::SetSource(TCheckListBasePage *Page)
{
    FContext->SetInfos(Page ? &Page->ListInfos() : nullptr);
    FContext->ApplyListPaperSizeToEdit(true);
    FStatusPaper->setText(StatusText());
    FSource = Page;
}

// Qt does not support exceptions that leave an event handler or slot, so the commands and
// showEvent run their work in here. The methods that do the work, such as printDocument and
// saveDocument, can therefore simply throw.
template <class F> void TTovarin::guarded(F &&Action)
{
    try {
        Action();
    } catch (...) {
        reportError(std::current_exception());
    }
}

void TTovarin::reportError(std::exception_ptr Error) const
{
    QString text;
    try {
        // Throwing the error again lets the catch clauses sort it by type.
        // platform::rtl::Exception must come before std::exception, its base, or its own Message()
        // would never be used. The text shown has the form "message, ClassName".
        std::rethrow_exception(Error);
    } catch (const platform::rtl::Exception &e) {
        text = e.Message() + QStringLiteral(", ") + className(e);
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what()) + QStringLiteral(", ") + className(e);
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    platform::dialogs::DialogService()->ShowMessage(
        text, windowTitle(), platform::dialogs::TMessageKind::Error);
}

void TTovarin::itemClicked(RibbonItem *Item)
{
    guarded([&] {
        const QString name = Item->objectName();
        if (name == QLatin1String("PrintButton"))
            printDocument();
        else if (name == QLatin1String("SavePdfButton") || name == QLatin1String("SaveRtfButton2"))
            saveDocument(Item->Tag());
        else if (name == QLatin1String("ZoomWidthButton")
            || name == QLatin1String("ZoomFullPageButton")) {
            // Only a button that goes down raises the other. With full width down, a click on full
            // page moves the choice there; a second click raises full page too, and with both up
            // ZoomFullPageButtonClick selects ZoomNone.
            RibbonButton *other = Item == FZoomWidth ? FZoomFullPage : FZoomWidth;
            if (static_cast<RibbonButton *>(Item)->Down())
                other->SetDown(false);
            ZoomFullPageButtonClick();
        } else if (name == QLatin1String("ButtonPageAlign"))
            switchOrientation();
        else if (name == QLatin1String("ButtonPageSetup"))
            setupPage();
    });
}

// --- building and showing ---

void TTovarin::rebuild(bool ImagesCompatMode, bool BorderCompatMode)
{
    // Override cursors are stacked, so each way out of this method has to restore exactly one, the
    // failing ones before they throw again.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Until the build has ended well the view holds a half document: it is never printed
    // or saved.
    FBuildFailed = true;
    FBuildError.clear();
    try {
        if (FSource) {
            // The source is collected anew for each build, so heads, feet and layouts are those
            // the page has at this moment.
            FContext->UpdateOutput(PrintSourceOf(*FSource), ImagesCompatMode, BorderCompatMode);
        } else {
            FContext->Initialise();
            FContext->UpdateView();
        }
    } catch (const platform::rtl::Exception &e) {
        // Kept because refuseHalfDocument quotes the reason later, when the exception itself is
        // long gone. FBuildFailed stays true on this path.
        FBuildError = e.Message();
        QApplication::restoreOverrideCursor();
        // The failed build may already have changed the document, so the pages are laid out again
        // to keep view and strip in step with it.
        relayout();
        throw;
    } catch (const std::exception &e) {
        FBuildError = QString::fromUtf8(e.what());
        QApplication::restoreOverrideCursor();
        relayout();
        throw;
    } catch (...) {
        QApplication::restoreOverrideCursor();
        relayout();
        throw;
    }
    FBuildFailed = false;
    QApplication::restoreOverrideCursor();
    relayout();
}

void TTovarin::refuseHalfDocument() const
{
    if (!FBuildFailed)
        return;
    // Ends the command before any dialog opens; guarded shows the text, which includes the error
    // of the failed build.
    throw EPrintBuildError(
        PrintText(PrintTextId::DocumentIncomplete, IsFormLanguageGerman()).arg(FBuildError));
}

void TTovarin::relayout()
{
    // The layout must be done before the view and the strip read the pages. Under FSyncing a page
    // change reported by the view does not reach the strip while that still shows the previous
    // pages.
    FPaginator->Layout();
    FSyncing = true;
    FPageEdit->SetPaginator(FPaginator.get());
    FPageList->Refresh();
    FSyncing = false;
    FStatusInfo->setText(QString());
}

void TTovarin::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Runs on each show event, so changes made to the list while the window was hidden appear. The
    // window system also sends one when a minimised window is restored, and that builds again too.
    guarded([&] { rebuild(false, false); });
}

void TTovarin::closeEvent(QCloseEvent *Event)
{
    // Printing lets events run between its steps, so a request to close can arrive while Print is
    // still using the paginator and this window. It is refused until FPrinting is cleared.
    if (FPrinting) {
        QApplication::beep();
        Event->ignore();
        return;
    }
    QDialog::closeEvent(Event);
}

// --- commands ---

void TTovarin::PrintButtonClick()
{
    guarded([&] { printDocument(); });
}

void TTovarin::printDocument()
{
    refuseHalfDocument();
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog opens, so that it starts with the paper and orientation of the
    // document.
    printer.setPageLayout(FPaginator->pageLayout());
    // FPrintDialog, when set, replaces the system's print dialog. Either way the conditional
    // yields a temporary, which the const reference keeps alive until the method ends.
    const TPrintDialogRunner &run
        = FPrintDialog ? FPrintDialog : TPrintDialogRunner([](QPrinter &Printer, QWidget *Parent) {
              QPrintDialog dialog(&Printer, Parent);
              return dialog.exec() == QDialog::Accepted;
          });
    if (!run(printer, this))
        return;
    // Set only once the user has agreed, and cleared on success and on failure alike; left set, it
    // would make closeEvent refuse for good.
    FPrinting = true;
    try {
        FPaginator->Print(printer, [](int) { letEventsRun(); });
    } catch (...) {
        FPrinting = false;
        throw;
    }
    FPrinting = false;
}

// Gives the name the ending of the chosen type unless it has it already, in whatever case. For PDF
// "plan.PDF" stays as it is, "plan.v2" becomes "plan.v2.pdf" and "plan.rtf" becomes
// "plan.rtf.pdf". A foreign ending is kept, since it may be part of the name.
QString TTovarin::SaveFileName(const QString &Chosen, int FilterIndex)
{
    const QString extension = FilterIndex == 4 ? QStringLiteral(".rtf") : QStringLiteral(".pdf");
    const QString suffix = QFileInfo(Chosen).suffix();
    if (!suffix.isEmpty() && QLatin1Char('.') + suffix.toLower() == extension)
        return Chosen;
    return Chosen + extension;
}

// Turns a list name into a suggestion for the save dialog: "..Hall 3/4?" gives "Hall 3_4_". The
// result is empty when nothing but spaces and dots is left.
QString TTovarin::SuggestedFileName(const QString &ListName)
{
    // Characters that cannot stand in a file name on the systems the file may travel to.
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString name;
    for (const QChar ch : ListName)
        name += forbidden.contains(ch) || ch.unicode() < 0x20 ? QLatin1Char('_') : ch;
    name = name.trimmed();
    // On Unix systems a leading dot would hide the file.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name;
}

void TTovarin::SavePdfButtonClick(int Tag)
{
    guarded([&] { saveDocument(Tag); });
}

void TTovarin::saveDocument(int Tag)
{
    refuseHalfDocument();
    auto dialogs = platform::dialogs::DialogService();
    const QString caption = ProgramText(TextId::PrintSaveDialogTitle);
    const platform::dialogs::TSaveFileChoice choice = dialogs->ChooseSaveFileAndFilter(caption,
        SuggestedFileName(FSource ? FSource->ListInfos().DisplayName() : QString()),
        ProgramText(TextId::PrintSaveFilter), filterForTag(Tag));
    if (choice.Cancelled())
        return;
    // save uses this number as an array position, so whatever the dialog returns is brought into 1
    // to 4; 0 becomes 1, plain PDF.
    const int filter = qBound(1, choice.FilterIndex, 4);
    const QString fileName = SaveFileName(choice.FileName, filter);
    // Asks about the completed name, because that is the file written: for "plan" saved as PDF it
    // is "plan.pdf" that may already exist.
    if (QFileInfo::exists(fileName)) {
        const auto answer = dialogs->Ask(ProgramText(TextId::AskOverwriteFile), caption,
            { platform::dialogs::TDialogResult::Yes, platform::dialogs::TDialogResult::No },
            platform::dialogs::TDialogResult::No, platform::dialogs::TMessageKind::Question);
        if (answer != platform::dialogs::TDialogResult::Yes)
            return;
    }
    save(fileName, filter);
}

// Expects FilterIndex from 1 to 4 and a name with its ending, as saveDocument prepares them. PDF
// is exported from the pages as they stand; RTF needs a build of its own.
void TTovarin::save(const QString &FileName, int FilterIndex)
{
    const QString title = FSource ? FSource->ListInfos().DisplayName() : QString();
    if (FilterIndex < 4) {
        const ExportFormat formats[]
            = { ExportFormat::Pdf, ExportFormat::PdfA, ExportFormat::PdfB };
        // The types count from 1 and the array from 0, so type 2 takes formats[1], PDF/A.
        PdfExport::ExportDocument(*FPaginator, FileName, formats[FilterIndex - 1], title);
        return;
    }
    // RTF carries every check box as a picture of its own and explicit borders on every
    // cell; the view goes back to the shared pictures afterwards, also when saving failed
    std::exception_ptr failure;
    try {
        // Throws when the build fails, so an incomplete document never gets as far as the export.
        rebuild(true, true);
        letEventsRun();
        PdfExport::ExportDocument(*FPaginator, FileName, ExportFormat::Rtf, title);
    } catch (...) {
        // Held back instead of thrown at once, so that the normal view is built again before the
        // caller learns of the error.
        failure = std::current_exception();
    }
    rebuild(false, false);
    letEventsRun();
    if (failure)
        std::rethrow_exception(failure);
}

void TTovarin::ZoomFullPageButtonClick()
{
    if (FZoomFullPage->Down())
        FPageEdit->SetZoomMode(PageView::ZoomFullPage);
    else if (FZoomWidth->Down())
        FPageEdit->SetZoomMode(PageView::ZoomPageWidth);
    else
        FPageEdit->SetZoomMode(PageView::ZoomNone);
}

// Call it after the document's page setup has changed. The context takes over the paper size and
// name first, then passes the size on to the list; this is the opposite direction to SetSource,
// which brings the list's paper to the document.
void TTovarin::pageSettingsChanged()
{
    FContext->UpdatePaperSize();
    FContext->UpdatePaperName();
    FContext->ApplyEditPaperSizeToList(true);
    FStatusPaper->setText(StatusText());
}

void TTovarin::ButtonPageAlignClick()
{
    guarded([&] { switchOrientation(); });
}

void TTovarin::switchOrientation()
{
    TPageSetup page = FDocument->pageSetup();
    // Size and flag change together: 11906 by 16838 becomes 16838 by 11906 with Landscape turned
    // over, and a second call restores both. The margins stay on their sides.
    std::swap(page.PageWidth, page.PageHeight);
    page.Landscape = !page.Landscape;
    FDocument->setPageSetup(page);
    pageSettingsChanged();
    // the tables keep the widths they were built with until the next build
    relayout();
}

void TTovarin::ButtonPageSetupClick()
{
    guarded([&] { setupPage(); });
}

void TTovarin::setupPage()
{
    // The dialog works on this copy, so the document keeps its page setup unless the runner
    // returns true.
    TPageSetup page = FDocument->pageSetup();
    const TPageSetupRunner &run
        = FPageSetup ? FPageSetup : TPageSetupRunner([](TPageSetup &Page, QWidget *Parent) {
              PageSetupDialog dialog(Page, RichTextDialogLanguage(), Parent);
              if (dialog.exec() != QDialog::Accepted)
                  return false;
              Page = dialog.pageSetup();
              return true;
          });
    if (run(page, this))
        FDocument->setPageSetup(page);
    // also after a cancelled dialog
    pageSettingsChanged();
    // Unlike switchOrientation this builds the document again, so the tables are made for the new
    // page width.
    rebuild(false, false);
}

void TTovarin::PageListClickPage(int Page)
{
    // The click came from the strip, so the view's page change must not be sent back to it.
    FSyncing = true;
    FPageEdit->SetCurrentPage(Page);
    FSyncing = false;
}

// Answers the document's request for the text of a named object. The two sample names come first
// because they need no list; the others read the list's infos as they are at the time of the
// request. Without infos, or for a name not handled here, the text passed in is returned
// unchanged.
QString TTovarin::PageEditTextObjGetTextEx(const QString &Name, const QString &Text) const
{
    const bool german = IsFormLanguageGerman();
    if (Name == QLatin1String("OBJECTNAME"))
        return PrintText(PrintTextId::SampleObjectName, german);
    if (Name == QLatin1String("OBJECTADDR"))
        return PrintText(PrintTextId::SampleObjectAddress, german);
    const TListInfos *infos = FContext->Infos();
    if (!infos)
        return Text;
    if (Name == QLatin1String("PROJECTNAME"))
        return infos->ProjectName;
    if (Name == QLatin1String("FILLNAME"))
        return infos->FillName;
    if (Name == QLatin1String("LISTNAME"))
        return infos->ListName;
    if (Name == QLatin1String("LISTDATE"))
        return ListDateText(*infos);
    return Text;
}

} // namespace checklists
