/*
 * Runs the build of a printable rich-text document and carries page settings between that document
 * and the list settings. UpdateOutput drives a whole build: Initialise empties the document and
 * sets up variables, pictures and styles, the output operations collect paragraphs and tables in
 * FBody, and UpdateView writes them out and drops the collected state. FUpdating marks a running
 * build. Cells refer to styles and shared pictures by name, so AddStyles has to run before
 * anything is output. FDefaultPage is the builder's own copy of the page setup; paper names and
 * the list's page settings are taken from it.
 */
#include "checklists/print/PrintContext.h"

#include "checklists/model/CheckListNode.h"
#include "checklists/model/ListInfos.h"
#include "checklists/model/ListLayout.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/model/PageInfos.h"
#include "checklists/model/StruktureTree.h"
#include "checklists/print/PrintModel.h"
#include "checklists/print/PrintTexts.h"
#include "checklists/texts/Language.h"
#include "platform/richtext/PaperList.h"
#include "platform/richtext/RichFormats.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/MathUtils.h"

#include <QPainter>

namespace checklists {

using namespace platform::richtext;

namespace {

// The shared pictures by kind: check box ticked and empty, radio button ticked and empty.
enum { cbChecked = 0, cbUnChecked = 1, rbChecked = 2, rbUnChecked = 3 };

QImage drawBoolImage(bool Radio, bool Checked)
{
    const int size = 64;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels. The fill also keeps the area around the shape
    // transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::black, 5);
    painter.setPen(pen);
    painter.setBrush(Qt::white);
    const QRectF box(6, 6, size - 12, size - 12);
    if (Radio)
        painter.drawEllipse(box);
    else
        painter.drawRect(box);
    if (Checked) {
        if (Radio) {
            painter.setBrush(Qt::black);
            painter.setPen(Qt::NoPen);
            // The dot runs from 20 to 44, which leaves a white ring between it and the circle.
            painter.drawEllipse(box.adjusted(14, 14, -14, -14));
        } else {
            QPen tick(Qt::black, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.setPen(tick);
            const QPointF points[] = { { 16, 33 }, { 27, 45 }, { 48, 19 } };
            painter.drawPolyline(points, 3);
        }
    }
    // Painting has to end before the image is handed out, as no painter may still be active on it
    // then.
    painter.end();
    return image;
}

BorderLine blackLine()
{
    return BorderLine { btSingle, 10, Qt::black };
}

// Takes the sides in twips and converts them, as Qt's cell format holds its padding in pixels.
void setPadding(QTextTableCellFormat &Format, int Left, int Top, int Right, int Bottom)
{
    Format.setLeftPadding(twipsToPx(Left));
    Format.setTopPadding(twipsToPx(Top));
    Format.setRightPadding(twipsToPx(Right));
    Format.setBottomPadding(twipsToPx(Bottom));
}

// Indents and space before and after of a paragraph, twips.
void setSpacing(QTextBlockFormat &Format, int Left, int Right, int First, int Before, int After)
{
    setAttr(Format, ParAttr::IndentLeft, Left);
    setAttr(Format, ParAttr::IndentRight, Right);
    setAttr(Format, ParAttr::IndentFirst, First);
    setAttr(Format, ParAttr::SpaceBefore, Before);
    setAttr(Format, ParAttr::SpaceAfter, After);
}

// Puts a style together through chained calls. Each call overwrites what it touches, so an indent,
// spacing or padding of a style's own must be set after flat, which would reset it to zero.
struct StyleMaker
{
    TParagraphStyle Style;

    explicit StyleMaker(const QString &Name) { Style.Name = Name; }
    StyleMaker &flat()
    {
        setSpacing(Style.BlockFormat, 0, 0, 0, 0, 0);
        setPadding(Style.CellFormat, 0, 0, 0, 0);
        return *this;
    }
    StyleMaker &borders()
    {
        setBorderFlags(Style.CellFormat, bfAll, blackLine());
        return *this;
    }
    // Centres both ways: vertically through the cell format, horizontally through paragraph
    // alignment 1.
    StyleMaker &centred()
    {
        Style.CellFormat.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        setAttr(Style.BlockFormat, ParAttr::Alignment, 1);
        return *this;
    }
    StyleMaker &keep()
    {
        Style.BlockFormat.setNonBreakableLines(true);
        return *this;
    }
    StyleMaker &bold()
    {
        Style.CharFormat.setFontWeight(QFont::Bold);
        return *this;
    }
    // A colour that is not given is left unset in the style; head_levelX uses this for its text.
    StyleMaker &colours(std::optional<int32_t> Text, std::optional<int32_t> Back)
    {
        if (Text)
            Style.CharFormat.setForeground(PrintColor(*Text));
        if (Back)
            setShading(Style.CellFormat, PrintColor(*Back));
        return *this;
    }
};

// Header colours of the list settings, or the defaults of a new list.
struct HeaderColours
{
    int32_t Text[3] = { 0, 0, 0 };
    // The values are $00BBGGRR: 12900827 is red 219, green 217, blue 196, and 14806254 is red 238,
    // green 236, blue 225.
    int32_t Back[3] = { 12900827, 12900827, 14806254 };
};

// Index 0 colours the table heads, 1 and 2 the first two category levels. Without settings the
// defaults stay.
HeaderColours headerColours(const TListInfos *Infos)
{
    HeaderColours c;
    if (Infos) {
        c.Text[0] = Infos->Header0TextColor;
        c.Text[1] = Infos->Header1TextColor;
        c.Text[2] = Infos->Header2TextColor;
        c.Back[0] = Infos->Header0BackColor;
        c.Back[1] = Infos->Header1BackColor;
        c.Back[2] = Infos->Header2BackColor;
    }
    return c;
}

// Deleted entries stay in the tree until the page is saved; so do the entries below them.
bool isDeleted(const TCheckListNode *Node)
{
    // The walk starts at the node itself and ends above the root. Nodes that are not check list
    // entries are passed over.
    for (const TTreeListNode *n = Node; n; n = n->Parent()) {
        const auto *entry = dynamic_cast<const TCheckListNode *>(n);
        if (entry && entry->ItemState() == Deleted)
            return true;
    }
    return false;
}

} // namespace

// An invalid date gives an empty text, as QDate::toString does.
QString ListDateText(const TListInfos &Infos)
{
    const QDate date = platform::rtl::ToQDate(Infos.ListDate());
    return date.toString(
        IsDataLanguageGerman() ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("yyyy/MM/dd"));
}

// Drawn at the first call and kept until the program ends, so the constructor may hold on to the
// address.
const TBoolImages &DefaultBoolImages()
{
    static const TBoolImages images { drawBoolImage(false, true), drawBoolImage(false, false),
        drawBoolImage(true, true), drawBoolImage(true, false) };
    return images;
}

// The factor is 1440 twips per inch divided by 2.54 cm. For example 0.4 cm is 226.77 and becomes
// 227.
int32_t CmToTwips(double Cm)
{
    return int32_t(platform::rtl::Round(Cm * 566.929));
}

// The switch compares unsigned values because the system colours have the top bit set and arrive
// as negative numbers. In other values the lowest byte is red and the top byte is ignored:
// 12632256 gives 192 for all three parts.
QColor PrintColor(int32_t Value)
{
    // the system colours the title row uses for its highlights, as Windows shows them
    switch (uint32_t(Value)) {
    case 0xFF00000Eu: // highlighted text
        return QColor(255, 255, 255);
    case 0xFF00000Du: // highlight
        return QColor(0, 120, 215);
    case 0xFF000009u: // caption text of the active window
        return QColor(0, 0, 0);
    case 0xFF000002u: // caption of the active window
        return QColor(153, 180, 209);
    default:
        break;
    }
    return QColor(Value & 0xFF, (Value >> 8) & 0xFF, (Value >> 16) & 0xFF);
}

// Document, settings and pictures are only referred to, so they must outlive their use here. The
// paper name is worked out last because it reads FDefaultPage.
TPrintContext::TPrintContext(RichDocument &Edit, TListInfos *Infos, const TBoolImages *Images)
    : FInfos(Infos)
    , FPageEdit(Edit)
    , FImages(Images ? Images : &DefaultBoolImages())
{
    FDefaultPage = FPageEdit.pageSetup();
    UpdatePaperSize();
    UpdatePaperName();
}

// Defaulted here, where BodyItem is a complete type; unique_ptr cannot delete an incomplete one.
TPrintContext::~TPrintContext() = default;

// FPageTable points into an item of FBody and would dangle after the clear, so both are reset
// together. A page break still pending is dropped.
void TPrintContext::clearBuild()
{
    FBody.clear();
    FPageTable = nullptr;
    FAddSpacer = true;
    FNewPage = false;
}

void TPrintContext::UpdateOutput(
    const TPrintSource &Page, bool ImagesCompatMode, bool BorderCompatMode)
{
    FImagesCompatMode = ImagesCompatMode;
    FBorderCompatMode = BorderCompatMode;
    Initialise();
    try {
        // The layouts are measured against the page width Initialise has just worked out, before
        // any operation asks a column for its SizeForPrint.
        if (Page.LayoutList)
            Page.LayoutList->MeasurePrint(FPageSize, 0);
        OutputPageFoot(Page.PageFoot);
        if (Page.PageHead)
            OutputPageHead(Page.PageHead);
        if (Page.FileHead)
            OutputFileHead(Page.FileHead);

        // Gathered during the walk and printed afterwards, because the picture table closes the
        // document.
        std::vector<const TCheckListNode *> pictures;
        if (Page.Tree) {
            for (TTreeListNode *node : Page.Tree->AllNodes()) {
                const auto *entry = dynamic_cast<const TCheckListNode *>(node);
                if (!entry)
                    continue;
                switch (entry->ItemType()) {
                case citCategory:
                    OutputHead(entry);
                    break;
                case citImage:
                    // hidden pictures still go into the picture table, deleted ones not
                    if (!isDeleted(entry))
                        pictures.push_back(entry);
                    OutputItem(entry);
                    break;
                case citEntry:
                case citNote:
                    OutputItem(entry);
                    break;
                case citTextBlock:
                    OutputRichText(entry);
                    break;
                case citTableHeader:
                    OutputTable(entry);
                    break;
                case citPageBreak:
                    OutputPageBreak(entry);
                    break;
                default:
                    break;
                }
            }
        }
        // The closure text takes the same path as the introduction. It is pushed behind the last
        // table of the tree, which is still the current one at this point.
        if (Page.FileFoot)
            OutputFileHead(Page.FileFoot);
        // Closes the tree's last table, so that it gets its spacer setting before the picture
        // table begins.
        OutputTableEnd();
        if (!pictures.empty() && Page.LayoutList)
            outputPictures(pictures);
        OutputTableEnd();
    } catch (...) {
        // Ends the build here too, so that FUpdating, the collected body and the unused pictures
        // do not outlast a failed run.
        UpdateView();
        throw;
    }
    UpdateView();
}

// The usable width is computed afresh for each build, so a changed page setup takes effect here.
// Setting FUpdating is what lets the later UpdateView do its work.
void TPrintContext::Initialise()
{
    clearBuild();
    const TPageSetup &page = FPageEdit.pageSetup();
    FPageSize = page.PageWidth - page.LeftMargin - page.RightMargin;
    FUpdating = true;
    FPageEdit.clear();
    FPageEdit.clearVariables();
    if (FInfos) {
        FPageEdit.setVariable(QStringLiteral("PROJECTNAME"), FInfos->ProjectName);
        FPageEdit.setVariable(QStringLiteral("FILLNAME"), FInfos->FillName);
        FPageEdit.setVariable(QStringLiteral("LISTNAME"), FInfos->ListName);
        FPageEdit.setVariable(QStringLiteral("LISTDATE"), ListDateText(*FInfos));
    } else {
        // The four variables exist without settings too, then with empty texts.
        for (const char *name : { "PROJECTNAME", "FILLNAME", "LISTNAME", "LISTDATE" })
            FPageEdit.setVariable(QString::fromLatin1(name), QString());
    }
    AddStyles();
}

// The measures come first because the pictures and styles below are computed from them. Pictures
// are entered before the styles are cleared and defined again.
void TPrintContext::AddStyles()
{
    CellSpace = CmToTwips(0.2);
    HeadHOffs = CmToTwips(0.2);
    HeadVOffs = CmToTwips(0.1);
    TextHOffs = CmToTwips(0.1);
    TextVOffs = CmToTwips(0.1);
    ListVOffs = CmToTwips(0.1);
    ListHOffs = CmToTwips(0.4);
    CheckSize = CmToTwips(0.4);
    ThumbSize = CmToTwips(4);

    for (int kind = 0; kind < 4; ++kind) {
        // Nothing uses the picture yet. sharedPicture sets the mark, and UpdateView removes the
        // pictures that never got it.
        FUsed[kind] = false;
        static const char *const names[]
            = { "Check_IsChecked", "Check_UnChecked.png", "Radio_IsChecked", "Radio_UnChecked" };
        const QImage *images[] = { &FImages->Check_IsChecked, &FImages->Check_UnChecked,
            &FImages->Radio_IsChecked, &FImages->Radio_UnChecked };
        // Four picture pixels for each layout pixel keep the marks sharp in print; qMax guards
        // against a size of zero.
        const int px = qMax(1, qRound(twipsToPx(CheckSize) * 4));
        QImage scaled
            = images[kind]->scaled(px, px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // the picture's resolution says its size, CheckSize square, to whoever draws it as a
        // cell background
        const int perMetre = qRound(px / (CheckSize / 1440.0 * 0.0254));
        scaled.setDotsPerMeterX(perMetre);
        scaled.setDotsPerMeterY(perMetre);
        FShared[kind] = FPageEdit.addImage(scaled, QString::fromLatin1(names[kind]));
    }

    const HeaderColours c = headerColours(FInfos);
    FPageEdit.clearStyles();
    auto define = [this](StyleMaker &Maker) { FPageEdit.defineStyle(Maker.Style); };

    StyleMaker pageBreak(QStringLiteral("page_break"));
    pageBreak.flat();
    setBorderFlags(pageBreak.Style.CellFormat, 0);
    define(pageBreak);

    StyleMaker headTable(QStringLiteral("head_table"));
    headTable.colours(c.Text[0], c.Back[0]).bold().keep().borders().centred();
    setPadding(headTable.Style.CellFormat, 0, CellSpace, 0, CellSpace);
    setSpacing(headTable.Style.BlockFormat, 0, 0, 0, 0, 0);
    headTable.Style.CellFormat.setProperty(Prop::SpaceBelowCell, 400);
    define(headTable);

    StyleMaker level0(QStringLiteral("head_level0"));
    level0.keep();
    setAttr(level0.Style.BlockFormat, ParAttr::SpaceBefore, CellSpace);
    setAttr(level0.Style.BlockFormat, ParAttr::SpaceAfter, CellSpace);
    setPadding(level0.Style.CellFormat, 0, 720, 0, 720);
    define(level0);

    for (int level = 1; level <= 3; ++level) {
        static const char *const names[] = { "head_level1", "head_level2", "head_levelX" };
        StyleMaker head(QString::fromLatin1(names[level - 1]));
        // Levels 1 and 2 take the colours of the same index. All deeper levels share head_levelX
        // with a grey background.
        if (level < 3)
            head.colours(c.Text[level], c.Back[level]).bold();
        else
            head.colours(std::nullopt, 12632256).bold();
        setSpacing(head.Style.BlockFormat, HeadHOffs, HeadHOffs, 0, HeadVOffs, HeadVOffs);
        head.borders().keep();
        define(head);
    }

    StyleMaker itemList(QStringLiteral("item_list"));
    itemList.Style.CellFormat.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    setAttr(itemList.Style.BlockFormat, ParAttr::Alignment, 0);
    setPadding(itemList.Style.CellFormat, ListVOffs, 0, 0, 0);
    setAttr(itemList.Style.BlockFormat, ParAttr::IndentRight, TextHOffs);
    setAttr(itemList.Style.BlockFormat, ParAttr::IndentLeft, ListHOffs);
    setAttr(itemList.Style.BlockFormat, ParAttr::SpaceBefore, ListVOffs);
    setAttr(itemList.Style.BlockFormat, ParAttr::SpaceAfter, TextVOffs);
    itemList.borders().keep();
    define(itemList);

    StyleMaker itemBool(QStringLiteral("item_bool"));
    itemBool.Style.CellFormat.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    define(itemBool);

    StyleMaker lineRich(QStringLiteral("line_rich"));
    lineRich.borders().flat();
    define(lineRich);

    StyleMaker itemRich(QStringLiteral("item_rich"));
    itemRich.borders().flat();
    // Set after flat, which has just put the spacing to zero.
    setAttr(itemRich.Style.BlockFormat, ParAttr::SpaceBefore, TextVOffs);
    setAttr(itemRich.Style.BlockFormat, ParAttr::SpaceAfter, TextVOffs);
    define(itemRich);

    // Half centimetre steps in twips, from 0 to 2.5 cm. With HeadHOffs of 113, item_intent3 gets a
    // left indent of 113 + 850 = 963.
    static const int intents[] = { 0, 283, 567, 850, 1134, 1417 };
    for (int level = 0; level <= 5; ++level) {
        StyleMaker intent(QStringLiteral("item_intent%1").arg(level));
        intent.keep().borders().centred();
        setSpacing(intent.Style.BlockFormat, HeadHOffs + intents[level], HeadHOffs, 0, HeadVOffs,
            HeadVOffs);
        define(intent);
    }

    StyleMaker itemMini(QStringLiteral("item_mini"));
    itemMini.keep().flat().borders().centred();
    define(itemMini);

    StyleMaker itemThumb(QStringLiteral("item_thumb"));
    itemThumb.keep().flat().borders().centred();
    setAttr(itemThumb.Style.BlockFormat, ParAttr::SpaceBefore, CellSpace);
    define(itemThumb);

    StyleMaker itemImage(QStringLiteral("item_image"));
    itemImage.flat().borders().centred();
    define(itemImage);
}

// Does nothing when no build is running, so a second call is harmless. The flag is cleared before
// writing, so the build counts as ended even if writing fails. Both ways out drop the collected
// body and remove the shared pictures no cell asked for.
void TPrintContext::UpdateView()
{
    if (!FUpdating)
        return;
    FUpdating = false;
    try {
        OutputTableEnd();
        writeBody();
    } catch (...) {
        clearBuild();
        for (int kind = 0; kind < 4; ++kind) {
            if (!FUsed[kind])
                FPageEdit.removeImage(FShared[kind]);
        }
        throw;
    }
    clearBuild();
    for (int kind = 0; kind < 4; ++kind) {
        if (!FUsed[kind])
            FPageEdit.removeImage(FShared[kind]);
    }
}

// --- page settings ---

void TPrintContext::UpdatePaperSize()
{
    FDefaultPage = FPageEdit.pageSetup();
}

// A landscape page is looked up with its sides swapped, so A4 of 16838 by 11906 twips is found as
// 11906 by 16838. Sizes without a name get a general text, and "[..]" in the short form.
void TPrintContext::UpdatePaperName()
{
    const bool german = IsFormLanguageGerman();
    const int width = FDefaultPage.Landscape ? FDefaultPage.PageHeight : FDefaultPage.PageWidth;
    const int height = FDefaultPage.Landscape ? FDefaultPage.PageWidth : FDefaultPage.PageHeight;
    const QString paper = platform::richtext::PaperName(width, height);
    if (!paper.isEmpty()) {
        FPaperNameLarge = paper;
        FPaperNameShort = paper;
    } else {
        FPaperNameLarge = PrintText(PrintTextId::CustomPaper, german);
        FPaperNameShort = QStringLiteral("[..]");
    }
    const QString orientation = PrintText(
        FDefaultPage.Landscape ? PrintTextId::Landscape : PrintTextId::Portrait, german);
    FPaperNameLarge += orientation;
    FPaperNameShort += orientation;
}

// Starts from the document's current setup, so settings not copied here keep their values. The
// copy in FDefaultPage and the paper names are then brought up to date; PageSize follows only with
// the next Initialise.
void TPrintContext::ApplyListPaperSizeToEdit(bool UseActive)
{
    if (!FInfos)
        return;
    const TPageInfos &infos = UseActive ? FInfos->ActivePageInfos() : FInfos->PageInfos();
    TPageSetup page = FPageEdit.pageSetup();
    page.PageHeight = infos.PageHeight;
    page.PageWidth = infos.PageWidth;
    page.Landscape = infos.Landscape;
    page.MarginHeader = infos.MarginHeader;
    page.MarginFooter = infos.MarginFooter;
    page.BottomMargin = infos.BottomMargin;
    page.RightMargin = infos.RightMargin;
    page.LeftMargin = infos.LeftMargin;
    page.TopMargin = infos.TopMargin;
    FPageEdit.setPageSetup(page);
    UpdatePaperSize();
    UpdatePaperName();
}

// Reads FDefaultPage and not the document, so after a change of the document's setup
// UpdatePaperSize must run first. The active page settings are always written, the list's own only
// when ActiveOnly is false and they differ.
void TPrintContext::ApplyEditPaperSizeToList(bool ActiveOnly)
{
    if (!FInfos)
        return;
    TPageInfos infos;
    infos.Owner = FInfos->PageInfos().Owner;
    infos.Landscape = FDefaultPage.Landscape;
    infos.MarginHeader = FDefaultPage.MarginHeader;
    infos.MarginFooter = FDefaultPage.MarginFooter;
    infos.TopMargin = FDefaultPage.TopMargin;
    infos.BottomMargin = FDefaultPage.BottomMargin;
    infos.LeftMargin = FDefaultPage.LeftMargin;
    infos.RightMargin = FDefaultPage.RightMargin;
    infos.PageHeight = FDefaultPage.PageHeight;
    infos.PageWidth = FDefaultPage.PageWidth;
    FInfos->ActivePageInfos().Apply(infos);
    if (!ActiveOnly && !FInfos->PageInfos().Equals(infos)) {
        FInfos->PageInfos().Apply(infos);
        // Set after Apply, so this owner is the one that stays.
        FInfos->PageInfos().Owner = FInfos->CopyState != csItem ? ldoFill : ldoList;
    }
}

} // namespace checklists
