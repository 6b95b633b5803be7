/*
 * Runs a tree menu whose groups open as further columns beside their row, by pointer, letter keys
 * or arrow keys. Initialize builds the German tree, Localize exchanges captions, and
 * CalculatePositions must have given the rows their areas before painting or hit-testing. The
 * elements share visible, hot and expanded flags: SetHotState, Expand, CollapseAll and MoveFocused
 * change them, and painting, clicks and letter keys go by them. FocusedNode is the element that
 * Enter runs; the pointer moves it during Draw, the arrows in MoveFocused. Choosing a leaf ends in
 * ExecuteAction.
 */
#include "plan/document/QuickMenu2.h"

#include "plan/core/GraphicOps.h"
#include "plan/document/ZokCad.h"
#include "platform/canvas/Canvas.h"

#include <QList>

namespace plan {

using platform::canvas::TBrushStyle;
using platform::canvas::TCanvas;
using platform::canvas::TRect;

namespace {

const QString menuFontName = QStringLiteral("Segeo UI");
constexpr TColor titleColor = 0x0F2E0A;

// Inside the row: the right and bottom pixels of the area belong to the gap.
bool areaContains(const TRect &r, int x, int y)
{
    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

// GetWidth measures and the elements paint through this one function, so a width is taken in the
// font that is later drawn.
void setMenuFont(TCanvas &ACanvas)
{
    ACanvas.Font().Name = menuFontName;
    ACanvas.Font().Style = 0;
    ACanvas.Font().SetSize(FontSizeAt96Dpi(8));
}

// German and English captions in the order of the tree.
struct TCaptionPair
{
    const char16_t *German;
    const char16_t *English;
};
// Matched by exact text against the element captions, so a caption changed in Initialize needs the
// same change here. Captions without a pair, such as Polygon or Spline, keep their text in both
// languages.
constexpr TCaptionPair captionPairs[] = {
    { u"Importieren", u"Import" },
    { u"Speichern", u"Save" },
    { u"Drucken", u"Print" },
    { u"Ausrichtung", u"Orientation" },
    { u"Quer", u"Landscape" },
    { u"Hoch", u"Portrait" },
    { u"Objekt", u"Object" },
    { u"Linie", u"Line" },
    { u"Kreis", u"Circle" },
    { u"Kreis durch einen Punkt", u"Circle - 1 point" },
    { u"Kreis durch 2 Punkte", u"Circle - 2 points" },
    { u"Kreis durch 3 Punkte", u"Circle - 3 points" },
    { u"Kreis mit Füllung", u"Circle (filled)" },
    { u"Ellipse", u"Ellipse" },
    { u"Ellipse mit Füllung", u"Ellipse (filled)" },
    { u"Bogen", u"Arc" },
    { u"Bogen mit Füllung", u"Arc (filled)" },
    { u"Rechteck", u"Rectangle" },
    { u"Rechteck mit Füllung", u"Rectangle (filled)" },
    { u"N-Eck", u"N-Edged Polygon" },
    { u"Schlauch", u"Tubular" },
    { u"Bild", u"Image" },
    { u"Maßlinie", u"Dimension line" },
    { u"Wand", u"Wall" },
    { u"Wand 36,5 cm", u"Wall 36,5 cm" },
    { u"Wand 30,5 cm", u"Wall 30,5 cm" },
    { u"Wand 24 cm", u"Wall 24 cm" },
    { u"Wand 17,5 cm", u"Wall 17,5 cm" },
    { u"Wand 11,5 cm", u"Wall 11,5 cm" },
    { u"Variable Stärke", u"Variable Width" },
    { u"Zauberstab", u"Magic Wand" },
    { u"Raum", u"Room" },
    { u"Bauliche Objekte", u"Physical Object" },
    { u"Fenster", u"Window" },
    { u"Tür", u"Door" },
    { u"Treppe", u"Stair" },
    { u"Zaun", u"Fence" },
    { u"Maßstabsleiste", u"Scale ruler" },
    { u"Planraster", u"Plan grid" },
    { u"Fluchtwege", u"Escape routes" },
    { u"Fluchtbereich", u"Escape area" },
    { u"Fluchtbereich Polygon", u"Escape area polygon" },
    { u"Befahrbare Flächen", u"Drivable area" },
    { u"Befahrbare Flächen Polygon", u"Drivable area polygon" },
    { u"Nicht befahrbare Flächen", u"Non drivable area" },
    { u"Nicht befahrbare Flächen Polygon", u"Non drivable area polygon" },
    { u"Besondere Gefahren", u"Special hazards" },
    { u"Besondere Gefahren Polygon", u"Special hazards polygon" },
    { u"Löschwasser", u"Water for fire fighting" },
    { u"Löschwasser Polygon", u"Water for fire fighting polygon" },
    { u"Fluchtweg mit Pfeil", u"Escape route with arrow" },
    { u"Fluchtweg mit Pfeil Halbkreis", u"Escape route with arrow semi-circular" },
    { u"Legende/Schriftfelder", u"Legend/Labels" },
    { u"Legende", u"Legend" },
    { u"Feuerwehrplan Schriftfelder", u"Fireservice plan labels" },
    { u"Rahmen Laufkarte", u"Route map Frame" },
    { u"Auswahl", u"Selection" },
    { u"Alles", u"All" },
    { u"Invertieren", u"Invert" },
    { u"Ansicht", u"View" },
    { u"Hereinzoomen", u"Zoom In" },
    { u"Herauszoomen", u"Zoom Out" },
    { u"Anpassen", u"Best Fit" },
};
static_assert(std::size(captionPairs) == 63);

// The captions that stand on a group and again inside it: replaced until none is left.
constexpr const char16_t *repeatedCaptions[] = { u"Bogen", u"Rechteck", u"Fluchtwege",
    u"Fluchtbereich", u"Befahrbare Flächen", u"Nicht befahrbare Flächen", u"Besondere Gefahren",
    u"Löschwasser", u"Fluchtweg mit Pfeil" };

// Whole captions are compared: Bogen is repeated, Bogen mit Füllung is not. A listed caption must
// differ from its English text, or the loop in Localize would find it again without end; Ellipse,
// the same in both languages, could not stand in the list.
bool isRepeated(const QString &AText)
{
    for (const char16_t *c : repeatedCaptions)
        if (AText == QStringView(c))
            return true;
    return false;
}

} // namespace

// ---- Elements

TQuickMenu2ElementList *TQuickMenu2ElementBase::AsList()
{
    return dynamic_cast<TQuickMenu2ElementList *>(this);
}

void TQuickMenu2ElementBase::Draw(TCanvas &ACanvas, bool AFocused)
{
    if (!FVisible)
        return;
    // Later choices override earlier ones: for the fill, focus beats an expanded group, which
    // beats hot, which beats idle. Focus does not touch the key box, so a focused hot leaf keeps
    // the hot box.
    TColor fill = 0x1F5C14;
    TColor box = 0x2C831D;
    if (FHot) {
        fill = 0x808080;
        box = 0x9F9F9F;
    }
    const bool group = AsList() != nullptr;
    if (group && FExpanded) {
        fill = 0x349E21;
        box = 0x236916;
    }
    if (AFocused)
        fill = 0x143C0D;
    ACanvas.Brush().Style = TBrushStyle::bsSolid;
    ACanvas.Brush().Color = fill;
    ACanvas.FillRect(FArea);

    ACanvas.Brush().Style = TBrushStyle::bsClear;
    setMenuFont(ACanvas);
    ACanvas.Font().Color = platform::canvas::clWhite;
    ACanvas.TextOut(FArea.Left + 2, FArea.Top + 2, FText);

    if (FKey != 0) {
        ACanvas.Brush().Style = TBrushStyle::bsSolid;
        ACanvas.Brush().Color = box;
        ACanvas.FillRect(
            platform::canvas::Rect(FArea.Right - 20, FArea.Top + 2, FArea.Right - 10, FArea.Bottom - 3));
        ACanvas.Brush().Style = TBrushStyle::bsClear;
        ACanvas.TextOut(FArea.Right - 19, FArea.Top + 2, QString(QChar(FKey)));
    }

    if (group) {
        // A right-pointing arrow of size 4.
        const int x = FArea.Right - 8;
        // Counted from the row's right edge, the key box covers 20 to 10 px and the arrow 8 to 4
        // px, so they do not touch. In a row of height 19 the arrow starts at 9 - 4 = 5, has its
        // tip at 9 and ends at 13.
        const int y = FArea.Top + FArea.Height() / 2 - 4;
        ACanvas.Pen().Color = platform::canvas::clWhite;
        ACanvas.Pen().Width = 1;
        ACanvas.Pen().Style = platform::canvas::TPenStyle::psSolid;
        ACanvas.Brush().Style = TBrushStyle::bsSolid;
        ACanvas.Brush().Color = platform::canvas::clWhite;
        ACanvas.Polygon({ QPoint(x, y), QPoint(x + 4, y + 4), QPoint(x, y + 8) });
    }
}

void TQuickMenu2ElementBase::ExecuteAction()
{
    // The first handler that is set runs and the others are ignored. The operation mode counts
    // only without a handler and only on a leaf; with none of these nothing happens.
    if (CallBackProc) {
        CallBackProc(this);
    } else if (CallBackProc2) {
        CallBackProc2();
    } else if (CallBackAnonym) {
        CallBackAnonym();
    } else if (FOperationMode != omNothing && AsList() == nullptr) {
        // Written with false as well, so an unfilled shape chosen after a filled one clears the
        // option before the mode changes.
        FOwner->DefaultFillOptions.SolidFuellung = FFilled;
        FOwner->SetOperationMode(FOperationMode);
    }
}

TQuickMenu2ElementList::~TQuickMenu2ElementList()
{
    while (!FChilds.empty())
        FChilds.pop_back();
}

TQuickMenu2Element *TQuickMenu2ElementList::Add(const QString &AText, char16_t AKey)
{
    // The list owns the element. The returned pointer is for setting it up and stays valid while
    // the list keeps the child, as growing moves only the owning pointers.
    auto item = std::make_unique<TQuickMenu2Element>(FOwner);
    item->FText = AText;
    item->FKey = AKey;
    item->FParent = this;
    TQuickMenu2Element *result = item.get();
    FChilds.push_back(std::move(item));
    return result;
}

TQuickMenu2ElementList *TQuickMenu2ElementList::AddGroup(const QString &AText, char16_t AKey)
{
    // The new list stands one level below this one: the root is 0, Plan and Objekt are 1. Layout,
    // visibility and hit-testing treat level 0 apart.
    auto group = std::make_unique<TQuickMenu2ElementList>(FOwner, FLevel + 1);
    group->FText = AText;
    group->FKey = AKey;
    group->FParent = this;
    TQuickMenu2ElementList *result = group.get();
    FChilds.push_back(std::move(group));
    return result;
}

int TQuickMenu2ElementList::GetWidth(TCanvas &ACanvas) const
{
    setMenuFont(ACanvas);
    qsizetype longest = 0;
    int widest = 0;
    // The length in characters decides what is measured: lengths 5, 9 and 7 measure the first two
    // and skip the third.
    for (const auto &e : FChilds) {
        if (e->FText.size() < longest)
            continue;
        longest = e->FText.size();
        widest = std::max(widest, ACanvas.TextWidth(e->FText));
    }
    // With a widest text of 100 the column is 145 and its rows 144 px wide. The text ends at 102
    // and the key box starts at 124, which leaves 22 px between them.
    return widest + 45;
}

void TQuickMenu2ElementList::CalculatePositions(
    TCanvas &ACanvas, QPoint APivot, bool SubMenuDirectionRightward, int XParent)
{
    const int w = GetWidth(ACanvas);
    const int h = GetHeight();
    const int W = FOwner->Width();
    const int H = FOwner->Height();
    const int s = FOwner->GetScrollBarSize();
    int y = APivot.y();
    // A column that would run past the bottom moves up as a whole: with H 600, s 17, h 200 and a
    // pivot at 450, 583 < 650 gives y = 383.
    if (H - s < APivot.y() + h)
        y = H - h - s;
    int x = APivot.x();
    if (W - s < APivot.x() + w) {
        // Without room on the right a submenu goes to the left of its parent's column, while the
        // root column is pushed back to the right edge. The false direction is handed down, so the
        // whole branch below opens leftwards.
        x = FLevel > 0 ? XParent - w : W - w - s;
        SubMenuDirectionRightward = false;
    }
    for (const auto &e : FChilds) {
        e->FArea = platform::canvas::Rect(x, y, x + w - 1, y + 19);
        // Closed groups are laid out as well, so opening one needs no new layout. A leftward
        // column subtracts the child's own width in order to end at this column's left edge.
        if (TQuickMenu2ElementList *group = e->AsList()) {
            const QPoint pivot = SubMenuDirectionRightward
                ? QPoint(APivot.x() + w, y)
                : QPoint(x - group->GetWidth(ACanvas), y);
            group->CalculatePositions(ACanvas, pivot, SubMenuDirectionRightward, x);
        }
        y += 20;
    }
}

void TQuickMenu2ElementList::Draw(TCanvas &ACanvas)
{
    // A column is entered only while its group is hot or expanded, and its rows still need their
    // own visible flag to appear.
    for (const auto &e : FChilds) {
        e->TQuickMenu2ElementBase::Draw(ACanvas, false);
        TQuickMenu2ElementList *group = e->AsList();
        if (group && (group->FHot || group->FExpanded))
            group->Draw(ACanvas);
    }
}

void TQuickMenu2ElementList::Expand(int ItemIndex)
{
    // Opens one item and closes its siblings with everything below them, so one child at most
    // stays expanded. Only the item's direct children are shown; groups further down keep their
    // state.
    for (int i = 0; i < Count(); ++i) {
        TQuickMenu2ElementBase *e = GetItem(i);
        TQuickMenu2ElementList *group = e->AsList();
        if (i == ItemIndex) {
            e->FExpanded = true;
            e->FVisible = true;
            if (group)
                group->SetVisible(true, false);
        } else {
            e->FExpanded = false;
            if (group)
                group->CollapseAll();
        }
    }
}

void TQuickMenu2ElementList::SetVisible(bool AValue, bool Recursive)
{
    for (const auto &e : FChilds) {
        // The root's rows cannot be hidden; a false value takes effect only in the groups below
        // them.
        e->FVisible = FLevel == 0 ? true : AValue;
        if (Recursive)
            if (TQuickMenu2ElementList *group = e->AsList())
                group->SetVisible(AValue, true);
    }
}

// Closes the columns below this list's children but leaves its own expanded flag and its
// children's visible flags alone; closeGroup therefore adds a call of SetVisible.
void TQuickMenu2ElementList::CollapseAll()
{
    for (const auto &e : FChilds) {
        e->FExpanded = false;
        if (TQuickMenu2ElementList *group = e->AsList()) {
            group->SetVisible(false, true);
            group->CollapseAll();
        }
    }
}

void TQuickMenu2ElementList::SetHotState(int X, int Y)
{
    // Inner columns are tested before this one. A column that the pointer is not over keeps its
    // expanded flags, so the path to a hovered inner row stays open.
    for (const auto &e : FChilds) {
        e->FHot = false;
        if (TQuickMenu2ElementList *group = e->AsList())
            group->SetHotState(X, Y);
    }
    for (int i = 0; i < Count(); ++i) {
        TQuickMenu2ElementBase *e = GetItem(i);
        // Closed columns keep their areas from the layout, so the expanded flag has to be asked
        // before a row may count as hit.
        if (e->FVisible && areaContains(e->FArea, X, Y) && (FLevel == 0 || FExpanded)) {
            Expand(i);
            e->FHot = true;
        }
    }
}

void TQuickMenu2ElementList::GetHotNode(TQuickMenu2ElementBase *&AHotElement)
{
    // The last assignment wins, so a group that is hot itself takes precedence over its hot
    // descendants. Without a hot element the argument stays as it was; the caller sets it to null
    // first.
    for (const auto &e : FChilds) {
        if (!e->FVisible)
            continue;
        if (TQuickMenu2ElementList *group = e->AsList())
            group->GetHotNode(AHotElement);
        if (e->FHot)
            AHotElement = e.get();
    }
}

TQuickMenu2ElementBase *TQuickMenu2ElementList::FindByName(const QString &AName)
{
    // Compares leaves only: Bogen yields the entry inside the group Bogen, not the group. The
    // current text is matched, so a German name stops matching once Localize has replaced it.
    for (const auto &e : FChilds) {
        if (TQuickMenu2ElementList *group = e->AsList()) {
            if (TQuickMenu2ElementBase *found = group->FindByName(AName))
                return found;
        } else if (e->FText == AName) {
            return e.get();
        }
    }
    return nullptr;
}

TQuickMenu2ElementBase *TQuickMenu2ElementList::FindByNameAll(const QString &AName)
{
    for (const auto &e : FChilds) {
        // A group is compared before its contents: Bogen yields the group first and, once that is
        // renamed, the entry inside it.
        if (e->FText == AName)
            return e.get();
        if (TQuickMenu2ElementList *group = e->AsList())
            if (TQuickMenu2ElementBase *found = group->FindByNameAll(AName))
                return found;
    }
    return nullptr;
}

// Finds the list that holds AItem and its index there, by identity and not by caption. Both
// results stay untouched when the item is not in the tree, so callers preset them to -1 and null.
// The root is in no list and is never found.
void TQuickMenu2ElementList::FindList(
    const TQuickMenu2ElementBase *AItem, int &AItemIndex, TQuickMenu2ElementList *&RNode)
{
    for (int i = 0; i < Count(); ++i) {
        TQuickMenu2ElementBase *e = GetItem(i);
        if (TQuickMenu2ElementList *group = e->AsList())
            group->FindList(AItem, AItemIndex, RNode);
        if (e == AItem) {
            AItemIndex = i;
            RNode = this;
            return;
        }
    }
}

void TQuickMenu2ElementList::HandleClick(int x, int y, bool &AResult)
{
    // Only open columns are searched. A click on a group's own row runs nothing and leaves AResult
    // false.
    AResult = false;
    for (const auto &e : FChilds) {
        if (TQuickMenu2ElementList *group = e->AsList()) {
            if (group->FExpanded) {
                group->HandleClick(x, y, AResult);
                if (AResult)
                    return;
            }
        } else if (areaContains(e->FArea, x, y)) {
            AResult = true;
            e->ExecuteAction();
            return;
        }
    }
}

void TQuickMenu2ElementList::HandleKeyDown(std::uint16_t AKey, std::uint8_t &AResult)
{
    // The result is 0 for an unused key, 1 for a leaf that ran and 2 for a group that opened. With
    // Ausrichtung open, S has no match there and falls back to Speichern in the column of Plan.
    AResult = 0;
    // An open column answers first, so the letters of the deepest open group win.
    for (const auto &e : FChilds) {
        TQuickMenu2ElementList *group = e->AsList();
        if (group && group->FExpanded) {
            std::uint8_t r = 0;
            group->HandleKeyDown(AKey, r);
            if (r != 0) {
                AResult = r;
                return;
            }
        }
    }
    for (int i = 0; i < Count() && AResult == 0; ++i) {
        TQuickMenu2ElementBase *e = GetItem(i);
        TQuickMenu2ElementList *group = e->AsList();
        if (group && group->FExpanded) {
            group->HandleKeyDown(AKey, AResult);
            if (AResult != 0)
                return;
        }
        // From a closed menu the keys O, F, F, F open Objekt, Fluchtwege and the inner group
        // Fluchtwege and then run Fluchtbereich, with the results 2, 2, 2 and 1.
        if (AKey != e->FKey)
            continue;
        if (group) {
            AResult = 2;
            Expand(i);
        } else {
            AResult = 1;
            e->ExecuteAction();
        }
    }
}

// ---- The menu

TQuickMenu2::TQuickMenu2(TZokCad *AOwner)
    : FOwner(AOwner)
    , FElements(std::make_unique<TQuickMenu2ElementList>(AOwner, 0))
{
}

void TQuickMenu2::Initialize()
{
    // The fixed tree, row by row: the depth below the root, whether the row is a group, its
    // German caption and its shortcut.
    struct TRow
    {
        int Depth;
        bool Group;
        const char16_t *Text;
        char16_t Key;
    };
    // Rows hold only place, caption and key; modes and callbacks have to be set on the elements
    // afterwards. Their order is the order on the screen. Shortcuts are upper-case letters or
    // digits because HandleKeyDown compares them with the key code as it comes.
    static constexpr TRow rows[] = {
        { 0, true, u"Plan", u'P' },
        { 1, false, u"Importieren", u'I' },
        { 1, false, u"Speichern", u'S' },
        { 1, false, u"Drucken", u'D' },
        { 1, true, u"Ausrichtung", u'A' },
        { 2, false, u"Quer", u'Q' },
        { 2, false, u"Hoch", u'H' },
        { 0, true, u"Objekt", u'O' },
        { 1, false, u"Linie", u'L' },
        { 1, true, u"Kreis", u'K' },
        { 2, false, u"Kreis durch einen Punkt", u'1' },
        { 2, false, u"Kreis durch 2 Punkte", u'2' },
        { 2, false, u"Kreis durch 3 Punkte", u'3' },
        { 2, false, u"Kreis mit Füllung", u'F' },
        { 1, true, u"Ellipse", u'E' },
        { 2, false, u"Ellipse", u'E' },
        { 2, false, u"Ellipse mit Füllung", u'F' },
        { 1, true, u"Bogen", u'B' },
        { 2, false, u"Bogen", u'B' },
        { 2, false, u"Bogen mit Füllung", u'F' },
        { 1, true, u"Rechteck", u'R' },
        { 2, false, u"Rechteck", u'R' },
        { 2, false, u"Rechteck mit Füllung", u'F' },
        { 1, false, u"Polygon", u'P' },
        { 1, false, u"N-Eck", u'N' },
        { 1, false, u"Schlauch", u'S' },
        { 1, false, u"Spline", u'I' },
        { 1, false, u"Text", u'T' },
        { 1, false, u"Bild", u'G' },
        { 1, false, u"Maßlinie", u'M' },
        { 1, true, u"Wand", u'W' },
        { 2, false, u"Wand 36,5 cm", u'1' },
        { 2, false, u"Wand 30,5 cm", u'2' },
        { 2, false, u"Wand 24 cm", u'3' },
        { 2, false, u"Wand 17,5 cm", u'4' },
        { 2, false, u"Wand 11,5 cm", u'5' },
        { 2, false, u"Variable Stärke", u'V' },
        { 2, false, u"Zauberstab", u'Z' },
        { 2, false, u"Orthogonal", u'O' },
        { 1, false, u"Raum", u'A' },
        { 1, true, u"Bauliche Objekte", u'U' },
        { 2, false, u"Fenster", u'F' },
        { 2, false, u"Tür", u'T' },
        { 2, false, u"Treppe", u'R' },
        { 2, false, u"Zaun", u'Z' },
        { 1, false, u"Maßstabsleiste", u'X' },
        { 1, false, u"Planraster", u'Y' },
        { 1, true, u"Fluchtwege", u'F' },
        { 2, true, u"Fluchtwege", u'F' },
        { 3, false, u"Fluchtbereich", u'F' },
        { 3, false, u"Fluchtbereich Polygon", u'P' },
        { 2, true, u"Befahrbare Flächen", u'B' },
        { 3, false, u"Befahrbare Flächen", u'B' },
        { 3, false, u"Befahrbare Flächen Polygon", u'P' },
        { 2, true, u"Nicht befahrbare Flächen", u'N' },
        { 3, false, u"Nicht befahrbare Flächen", u'N' },
        { 3, false, u"Nicht befahrbare Flächen Polygon", u'P' },
        { 2, true, u"Besondere Gefahren", u'G' },
        { 3, false, u"Besondere Gefahren", u'G' },
        { 3, false, u"Besondere Gefahren Polygon", u'P' },
        { 2, true, u"Löschwasser", u'L' },
        { 3, false, u"Löschwasser", u'L' },
        { 3, false, u"Löschwasser Polygon", u'P' },
        { 2, true, u"Fluchtweg mit Pfeil", u'W' },
        { 3, false, u"Fluchtweg mit Pfeil", u'F' },
        { 3, false, u"Fluchtweg mit Pfeil Halbkreis", u'H' },
        { 0, true, u"Legende/Schriftfelder", u'L' },
        { 1, false, u"Legende", u'L' },
        { 1, false, u"Feuerwehrplan Schriftfelder", u'F' },
        { 1, false, u"Rahmen Laufkarte", u'F' },
        { 0, true, u"Auswahl", u'A' },
        { 1, false, u"Alles", u'A' },
        { 1, false, u"Invertieren", u'I' },
        { 0, true, u"Ansicht", u'N' },
        { 1, false, u"Hereinzoomen", u'E' },
        { 1, false, u"Herauszoomen", u'A' },
        { 1, false, u"Anpassen", u'F' },
    };
    // The open group at each depth; a row goes into the group one depth above it.
    QList<TQuickMenu2ElementList *> open { FElements.get() };
    for (const TRow &row : rows) {
        // Drops the groups that the row no longer belongs to: after Hoch the list holds the root,
        // Plan and Ausrichtung, and Objekt at depth 0 cuts it back to the root. A row may be one
        // deeper than a group before it but no deeper than a leaf before it, else resize fills in
        // a null pointer.
        open.resize(row.Depth + 1);
        TQuickMenu2ElementList *list = open.at(row.Depth);
        const QString text = QString::fromUtf16(row.Text);
        if (row.Group)
            open.append(list->AddGroup(text, row.Key));
        else
            list->Add(text, row.Key);
    }
    // The rows are appended to what the root already holds, so a second call would double the
    // tree.
    FElements->SetVisible(true, false);
}

void TQuickMenu2::Localize()
{
    if (FOwner->Language() == lgGerman)
        return;
    for (const TCaptionPair &pair : captionPairs) {
        const QString german = QString::fromUtf16(pair.German);
        const bool repeat = isRepeated(german);
        // For Bogen the group becomes Arc in the first round and the entry inside it in the
        // second. A caption that is not repeated changes at its first match only.
        while (TQuickMenu2ElementBase *e = FElements->FindByNameAll(german)) {
            e->FText = QString::fromUtf16(pair.English);
            if (!repeat)
                break;
        }
    }
}

void TQuickMenu2::Draw(TCanvas &ACanvas)
{
    TQuickMenu2ElementList &root = *FElements;
    // Must come before painting, since the hot and expanded flags decide which columns appear.
    // Over empty ground the focus stays where it was. While this is on, hot flags set by
    // MoveFocused are overwritten at each draw.
    if (FSETHOTBYMOUSE) {
        root.SetHotState(MousePosX, MousePosY);
        TQuickMenu2ElementBase *hot = nullptr;
        root.GetHotNode(hot);
        if (hot)
            FocusedNode = hot;
    }
    if (root.Count() > 0) {
        const QString title = FOwner->Language() == lgEnglish ? QStringLiteral("Quick Access Menu")
                                                              : QStringLiteral("Schnellzugriffsmenü");
        // The canvas's font fallback stands in when the light face is missing.
        ACanvas.Font().Name = QStringLiteral("Segoe UI Light");
        ACanvas.Font().SetSize(FontSizeAt96Dpi(14));
        ACanvas.Font().Style = 0;
        ACanvas.Font().Color = titleColor;
        ACanvas.Brush().Style = TBrushStyle::bsClear;
        // The layout knows nothing of the title: it stands one text height above the first row, so
        // the root's pivot has to leave that room.
        const TRect &first = root.GetItem(0)->FArea;
        ACanvas.TextOut(first.Left, first.Top - ACanvas.TextHeight(QStringLiteral("S")), title);
    }
    root.Draw(ACanvas);

    TRect frame { 0, 0, 0, 0 };
    getfocusedrect(&root, frame);
    if (!FocusedNode && root.Count() > 0)
        FocusedNode = root.GetItem(0);
    // Painted again after the tree, so that the focus fill covers the row's normal one.
    if (FocusedNode)
        FocusedNode->Draw(ACanvas, true);

    ACanvas.Brush().Style = TBrushStyle::bsClear;
    ACanvas.Pen().Style = platform::canvas::TPenStyle::psSolid;
    ACanvas.Pen().Width = 1;
    ACanvas.Pen().Color = titleColor;
    ACanvas.Rectangle(frame);
}

void TQuickMenu2::getfocusedrect(TQuickMenu2ElementList *AList, TRect &aRectResult)
{
    // Each open column overwrites the result, parents before children, so an inner open column
    // replaces the one around it. The root counts as open, and an empty column leaves the earlier
    // rectangle.
    if (AList->Level() > 0 && !AList->FExpanded)
        return;
    if (AList->Count() > 0) {
        const TRect &first = AList->GetItem(0)->FArea;
        const TRect &last = AList->GetItem(AList->Count() - 1)->FArea;
        aRectResult = platform::canvas::Rect(first.Left, first.Top, last.Right, last.Bottom);
    }
    for (int i = 0; i < AList->Count(); ++i)
        if (TQuickMenu2ElementList *group = AList->GetItem(i)->AsList())
            getfocusedrect(group, aRectResult);
}

void TQuickMenu2::HandleClick(int X, int Y, bool &AHandled)
{
    FElements->HandleClick(X, Y, AHandled);
}

void TQuickMenu2::HandleKeyDown(std::uint16_t AKey, std::uint8_t &AResult)
{
    AResult = 0;
    // Enter and the arrows are taken by their key codes; other keys go to the shortcuts of the
    // tree. Enter reports 1 even when the focused element has nothing to run, and an arrow reports
    // 2 even when the focus cannot move.
    switch (AKey) {
    case 13:
        if (FocusedNode) {
            FocusedNode->ExecuteAction();
            AResult = 1;
        }
        return;
    case 37:
        MoveFocused(3);
        break;
    case 38:
        MoveFocused(1);
        break;
    case 39:
        MoveFocused(4);
        break;
    case 40:
        MoveFocused(2);
        break;
    default:
        FElements->HandleKeyDown(AKey, AResult);
        return;
    }
    AResult = 2;
}

namespace {

void loseHotAndExpanded(TQuickMenu2ElementBase *AElement)
{
    AElement->FHot = false;
    AElement->FExpanded = false;
}

// A group whose column closes: not hot, not expanded, its descendants hidden.
void closeGroup(TQuickMenu2ElementList *AGroup)
{
    loseHotAndExpanded(AGroup);
    AGroup->CollapseAll();
    AGroup->SetVisible(false, true);
}

// The neighbour that takes the focus: hot, and expanded when it is a group.
TQuickMenu2ElementBase *enter(TQuickMenu2ElementBase *AElement)
{
    AElement->FHot = true;
    // Only the flag is set. Whether the column's rows show depends on their visible flags, which
    // the right arrow sets.
    if (AElement->AsList())
        AElement->FExpanded = true;
    return AElement;
}

// Leaves the sibling G for its neighbour at j + AStep; null when there is none.
TQuickMenu2ElementBase *stepFromGroup(
    TQuickMenu2ElementList *AList, int j, int AStep, TQuickMenu2ElementList *G)
{
    // The range test comes before any flag is changed, so a null return leaves the tree as it was.
    const int k = j + AStep;
    if (k < 0 || k >= AList->Count())
        return nullptr;
    loseHotAndExpanded(G);
    G->CollapseAll();
    return enter(AList->GetItem(k));
}

} // namespace

void TQuickMenu2::MoveFocused(int Direction)
{
    TQuickMenu2ElementBase *F = FocusedNode;
    if (!F)
        return;
    int i = -1;
    TQuickMenu2ElementList *L = nullptr;
    FElements->FindList(F, i, L);
    if (i < 0 || !L)
        return;
    const bool inGroup = L != FElements.get();

    switch (Direction) {
    case 1: // up
    case 2: { // down
        const int step = Direction == 1 ? -1 : 1;
        // Inside a column the focus moves by one row, which becomes hot but, unlike in enter, not
        // expanded. At either end of the root column nothing changes.
        if (i + step >= 0 && i + step < L->Count()) {
            loseHotAndExpanded(F);
            TQuickMenu2ElementBase *e = L->GetItem(i + step);
            e->FHot = true;
            FocusedNode = e;
        } else if (inGroup) {
            // Past the end of a group's column: the column closes and the group's
            // neighbour takes the focus; without one, up keeps it and down gives the group.
            loseHotAndExpanded(F);
            closeGroup(L);
            // Down on Ausrichtung, the last row of Plan: Plan closes and is found at j = 0 in the
            // root, and Objekt at 1 takes the focus.
            int j = -1;
            TQuickMenu2ElementList *GL = nullptr;
            FElements->FindList(L, j, GL);
            TQuickMenu2ElementBase *next = j >= 0 ? stepFromGroup(GL, j, step, L) : nullptr;
            if (next)
                FocusedNode = next;
            else if (step > 0)
                FocusedNode = L;
        }
        break;
    }
    case 3: // left
        if (inGroup) {
            // The focus goes back to the group's own row, while the column stays open because L
            // keeps its expanded flag.
            F->FHot = false;
            FocusedNode = L;
        }
        break;
    case 4: // right
        F->FHot = false;
        F->FExpanded = true;
        if (TQuickMenu2ElementList *group = F->AsList(); group && group->Count() > 0) {
            TQuickMenu2ElementBase *first = group->GetItem(0);
            first->FExpanded = true;
            first->FHot = true;
            // Closes the other children and, when the first child is a group, shows its rows too:
            // the right arrow on the outer Fluchtwege also opens the inner one. Expand shows only
            // the item itself, so SetVisible is needed for the rest of the column.
            group->Expand(0);
            group->SetVisible(true, false);
            FocusedNode = first;
        }
        break;
    default:
        break;
    }
}

} // namespace plan
