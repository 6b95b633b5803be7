#pragma once

#include "platform/richtext/RichDocument.h"
#include "platform/rtl/Exception.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace checklists {

class TCheckListNode;
class TListColumn;
class TListInfos;
class TListLayout;
class TListLayoutList;
class TTreeList;

// A print or an export refused because the document could not be built completely.
class EPrintBuildError : public platform::rtl::Exception
{
public:
    using Exception::Exception;
};

// What a build reads of an open list page: its row layouts, its entry tree and its head and
// foot entries (none when the page has no such entry). The list settings are the builder's
// own (Infos), set before the build.
struct TPrintSource
{
    TListLayoutList *LayoutList = nullptr;
    const TTreeList *Tree = nullptr;
    TCheckListNode *PageHead = nullptr; // page header (kind 100)
    TCheckListNode *FileHead = nullptr; // introductory text (kind 101)
    TCheckListNode *PageFoot = nullptr; // page footer (kind 200)
    TCheckListNode *FileFoot = nullptr; // closure text (kind 201)
};

// The four pictures check boxes and radio buttons are printed with.
struct TBoolImages
{
    QImage Check_IsChecked;
    QImage Check_UnChecked;
    QImage Radio_IsChecked;
    QImage Radio_UnChecked;
};
// Drawn pictures of a ticked and an empty check box and radio button.
const TBoolImages &DefaultBoolImages();

// The list date as printed: "dd.mm.yyyy" with German data language, else "yyyy/mm/dd".
QString ListDateText(const TListInfos &Infos);

// Centimetres to twips, rounded half to even (0.1 cm = 57, 0.2 cm = 113, 4 cm = 2268).
int32_t CmToTwips(double Cm);

// Builds the printable rich-text document of an open list (page header and footer,
// introductory and closure text, a table per table head with a row per entry, category
// bands, text blocks, page breaks, check pictures, thumbnails and a closing table of all
// pictures) into a document it does not own, and moves page settings between that
// document and the list's settings. Everything it writes stays in the document until the
// next build. Main thread only.
//
// A build runs from Initialise to UpdateView: the output operations collect tables and
// paragraphs, UpdateView writes them into the document at once and lays it out.
class TPrintContext
{
public:
    // Edit is the target document; Infos the list settings (may be none and set later);
    // Images the check pictures (the drawn ones when none).
    TPrintContext(platform::richtext::RichDocument &Edit, TListInfos *Infos,
        const TBoolImages *Images = nullptr);
    ~TPrintContext();
    TPrintContext(const TPrintContext &) = delete;
    TPrintContext &operator=(const TPrintContext &) = delete;

    TListInfos *Infos() const { return FInfos; }
    void SetInfos(TListInfos *Value) { FInfos = Value; }
    platform::richtext::RichDocument &Edit() const { return FPageEdit; }
    const QString &PaperNameLarge() const { return FPaperNameLarge; }
    const QString &PaperNameShort() const { return FPaperNameShort; }
    // Usable page width in twips: page width minus left and right margin.
    int32_t PageSize() const { return FPageSize; }
    bool ImagesCompatMode() const { return FImagesCompatMode; }
    bool BorderCompatMode() const { return FBorderCompatMode; }

    // The whole document of a page; with ImagesCompatMode check pictures are pictures of
    // their own, with BorderCompatMode every cell has borders on all four sides. UpdateView
    // runs also when a step fails; the error passes on.
    void UpdateOutput(const TPrintSource &Page, bool ImagesCompatMode, bool BorderCompatMode);

    // Starts a build: empties the document, sets the four document variables and the styles.
    void Initialise();
    // Ends a build: writes what was collected into the document and lays it out.
    void UpdateView();
    void AddStyles();

    // Page footer (the default "Seite N von M" without an entry), page header, and the
    // introductory or closure text at the end of the body.
    void OutputPageFoot(const TCheckListNode *Node);
    void OutputPageHead(const TCheckListNode *Node);
    void OutputFileHead(const TCheckListNode *Node);

    // Closes the current table and starts a new one.
    void OutputTable();
    // The same, then the title row of the table head entry's layout.
    void OutputTable(const TCheckListNode *Node);
    // The title row of a layout as the first row of the current table; the highlighted column,
    // or the check columns of the highlighted selection group (-1: none), are coloured.
    void OutputTable(const TListLayout *NodeTable, const TCheckListNode *Node,
        const TListColumn *HighlightColumn, int HighlightGroup);
    void OutputTableEnd();

    // A category band.
    void OutputHead(const TCheckListNode *Node);
    // A row in its own layout.
    void OutputItem(const TCheckListNode *Node);
    // A row in a layout; answers whether a row was written.
    bool OutputItem(const TListLayout *NodeTable, const TCheckListNode *Node);
    // A text block and a page break.
    void OutputRichText(const TCheckListNode *Node);
    void OutputPageBreak(const TCheckListNode *Node);

    // Page settings. The document's page setup is the section's current page; the
    // builder keeps the default one.
    void ApplyEditPaperSizeToList(bool ActiveOnly);
    void ApplyListPaperSizeToEdit(bool UseActive);
    void UpdatePaperSize();
    void UpdatePaperName();
    const platform::richtext::TPageSetup &DefaultPage() const { return FDefaultPage; }

    // Layout measures in twips, set by AddStyles.
    int32_t HeadVOffs = 0, HeadHOffs = 0, TextVOffs = 0, TextHOffs = 0, ListVOffs = 0,
            ListHOffs = 0, CellSpace = 0, CheckSize = 0, ThumbSize = 0;

    struct Cell;
    struct Row;
    struct Table;
    struct BodyItem;

private:
    void clearBuild();
    Row &appendRow();
    Table &currentTable();
    Cell &addCell(Row &Row, int Width, const QString &Style);
    void markNewPage(bool &Mark);
    Row *outputSpacerRow(bool KeepWithNext);
    void borderComat(Cell &Cell, int Header) const;
    void setIndentStyle(Cell &Cell, const TCheckListNode &Node, bool &FirstText) const;
    QString valueText(const TListColumn &Column, const TCheckListNode &Node) const;
    void fillOptions(Cell &Cell, const TListColumn &Column, const TCheckListNode &Node);
    void fillCheck(Cell &Cell, const TListColumn &Column, const TCheckListNode &Node);
    void fillThumbnail(Cell &Cell, const TCheckListNode &Node);
    void outputPictures(const std::vector<const TCheckListNode *> &Pictures);
    QString sharedPicture(int Kind);
    QString inlinePicture(int Kind);
    void writeBody();
    void writeTable(QTextCursor &Cursor, const Table &Table);
    void writeCell(QTextCursor &Cursor, const Cell &Cell) const;

    bool FImagesCompatMode = false;
    bool FBorderCompatMode = false;
    TListInfos *FInfos = nullptr;
    platform::richtext::RichDocument &FPageEdit;
    const TBoolImages *FImages;
    QString FPaperNameLarge;
    QString FPaperNameShort;
    platform::richtext::TPageSetup FDefaultPage;
    // the shared pictures: used by this build, and their names in the document
    bool FUsed[4] = { false, false, false, false };
    QString FShared[4];
    Table *FPageTable = nullptr;
    int32_t FOptionsIndentFirst = -283;
    int32_t FOptionsIndentLeft = 283;
    int32_t FCellSpace = 113;
    int32_t FPageSize = 0;
    bool FAddSpacer = true;
    bool FNewPage = false;
    bool FUpdating = false;
    std::vector<std::unique_ptr<BodyItem>> FBody;
};

} // namespace checklists
