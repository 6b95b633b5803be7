// Selecting shapes by colour words, names and types, counting the selection, and the
// drawing order of the plan's shapes.
#include "plan/document/ZokCad.h"

#include "plan/document/ZokDynamicGroup.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/TextObject.h"
#include "plan/shapes/Wall.h"

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

namespace plan {

namespace {

// Holds the selection events back for one pass and fires OnSelectionChanged once after it,
// also when the pass raises.
class TSelectionPass
{
public:
    // The flag is a plain bool and not a counter: an inner pass would clear it in its destructor
    // while the outer one is still running, so passes must not be nested.
    explicit TSelectionPass(TZokCad &ACad)
        : FCad(ACad)
    {
        FCad.FSelectionEventMutex = true;
    }
    // The flag drops before the handler is called, so the handler itself runs with events enabled.
    // The handler must not raise, because an exception that leaves a destructor ends the program.
    ~TSelectionPass()
    {
        FCad.FSelectionEventMutex = false;
        if (FCad.OnSelectionChanged)
            FCad.OnSelectionChanged(&FCad);
    }
    // A copy would clear the flag early and fire the event a second time.
    TSelectionPass(const TSelectionPass &) = delete;
    TSelectionPass &operator=(const TSelectionPass &) = delete;

private:
    TZokCad &FCad;
};

// Red sits in the lowest byte, then green, then blue: 0x0080FF splits into red 255, green 128 and
// blue 0.
int red(TColor c)
{
    return int(c & 0xFF);
}
int green(TColor c)
{
    return int((c >> 8) & 0xFF);
}
int blue(TColor c)
{
    return int((c >> 16) & 0xFF);
}

// A shape colour S near the searched colour C, or any strong green, blue or red for the
// basic colours.
bool colourMatches(TColor S, TColor C)
{
    const int rs = red(S), gs = green(S), bs = blue(S);
    // The three channel differences are summed, so 10 is the limit for all of them together.
    // 0x0300FC against 0x0000FF differs by 3 in red and 3 in blue, sum 6, and matches.
    if (std::abs(rs - red(C)) + std::abs(gs - green(C)) + std::abs(bs - blue(C)) < 10)
        return true;
    // The wide rule for green: red and blue nearly equal, and green more than 50 above red.
    // 0x20A020 (32, 160, 32) is 96 away from 0x008000 by the sum above, but matches here because
    // green leads by 128.
    if (C == 0x008000)
        return std::abs(rs - bs) < 10 && std::abs(gs - rs) > 50 && gs > rs;
    if (C == 0xFF0000)
        return std::abs(rs - gs) < 10 && std::abs(bs - gs) > 50 && bs > rs;
    if (C == 0x0000FF)
        return std::abs(gs - bs) < 10 && std::abs(rs - gs) > 50 && rs > bs;
    return false;
}

// One hit is enough, either in the line colour or in the fill colour.
bool shapeHasColour(const TBaseShape &AShape, TColor C)
{
    return colourMatches(AShape.GetDrawColor(), C) || colourMatches(AShape.GetBrushColor(), C);
}

// An initializer_list does not own its elements. The arrays behind these lists live as long as the
// table because the lists are written in place as braces; building an entry from a temporary list
// elsewhere would leave it dangling.
struct TColourWord
{
    const char16_t *Key;
    std::initializer_list<TColor> Colours;
};

// The values are written blue, green, red. 0x008000, 0xFF0000 and 0x0000FF also switch on the wide
// rules in colourMatches, which compare for exactly these numbers; altering one here leaves its
// word with the near match only.
const TColourWord colourWords[] = {
    { u"weiß", { 0xFFFFFF } },
    { u"schwarz", { 0x000000 } },
    { u"rot", { 0x0000FF } },
    { u"blau", { 0xFF0000, 0x800000, 0xE50000, 0x734800, 0x854700, 0x7A2E00 } },
    { u"gelb", { 0x00FFFF, 0x28BFE8 } },
    { u"orange", { 0x0080FF, 0x1961CB } },
    { u"grün", { 0x008000, 0x5E8E00, 0xAACFAF, 0x528100, 0x6CAA06 } },
    { u"braun", { 0x004C99 } },
};

bool nameMatches(const TBaseShape &AShape, const QString &AText)
{
    // An empty AText is contained in every string, so it matches every shape.
    const auto has = [&](const QString &s) { return s.contains(AText, Qt::CaseInsensitive); };
    if (has(AShape.FName) || has(AShape.FSymbolName))
        return true;
    for (int i = 0; i < 5; ++i) {
        if (has(AShape.F_SP[i]))
            return true;
    }
    // A search text that contains this word selects whatever has a positive symbol ID, even when
    // its names do not contain the text.
    if (AText.contains(QStringLiteral("symbol"), Qt::CaseInsensitive) && AShape.FSymbolID > 0)
        return true;
    if (const auto *text = dynamic_cast<const TTextObject *>(&AShape))
        return has(text->Text());
    return false;
}

// Moves the entry at AFrom to ATo, shifting the entries in between by one.
void moveEntry(TArrMyShapes &AList, qsizetype AFrom, qsizetype ATo)
{
    if (AFrom != ATo)
        AList.move(AFrom, ATo);
}

} // namespace

// Does nothing unless the group is both switched on and present, so callers need no check of their
// own.
void TZokCad::UpdateDynamicGroup()
{
    if (UseDynamicGroup && FDynamicGroup)
        FDynamicGroup->UpdateFromSelection();
}

void TZokCad::SelectAll()
{
    {
        // The inner block ends the pass before UpdateDynamicGroup, so OnSelectionChanged has
        // already fired when the group is updated.
        const TSelectionPass pass(*this);
        for (TBaseShape *shape : std::as_const(Shapes))
            if (shape->FPreCalcActive)
                shape->SetSelected(true);
    }
    UpdateDynamicGroup();
}

// Goes by IsVisible, where the other selecting commands go by FPreCalcActive. Each shape's flag is
// read just before it is flipped.
void TZokCad::InvertSelect()
{
    {
        const TSelectionPass pass(*this);
        for (TBaseShape *shape : std::as_const(Shapes))
            if (shape->IsVisible())
                shape->SetSelected(!shape->FSelected);
    }
    UpdateDynamicGroup();
}

// Adds to the present selection and deselects nothing. Only the entries of Shapes are compared,
// not the children of groups.
void TZokCad::SelectShapeType(int AShapeType)
{
    {
        const TSelectionPass pass(*this);
        for (TBaseShape *shape : std::as_const(Shapes))
            if (shape->FPreCalcActive && ShapeObjectToWord(GetShapeType(shape)) == AShapeType)
                shape->SetSelected(true);
    }
    UpdateDynamicGroup();
}

void TZokCad::SelectShapeName(const QString &APartialText)
{
    // This pass lasts to the end of the method, so here the dynamic group is updated first and the
    // event fires afterwards.
    const TSelectionPass pass(*this);
    for (TBaseShape *shape : std::as_const(Shapes)) {
        bool select = shape->FPreCalcActive && nameMatches(*shape, APartialText);
        // A match in a child selects the group as a whole. Once select is true the remaining
        // children are no longer tested.
        if (const auto *group = dynamic_cast<const TGroupedObject *>(shape)) {
            for (const TBaseShape *child : group->Childs())
                select = select || nameMatches(*child, APartialText);
        }
        if (select)
            shape->SetSelected(true);
    }
    UpdateDynamicGroup();
}

void TZokCad::SelectShapeColor(const QString &AColorAsText)
{
    const QString input = AColorAsText.toLower();
    QList<TColor> colours;
    for (const TColourWord &word : colourWords) {
        const QString key = QString::fromUtf16(word.Key);
        // The word searched for is the translation of the key, so the user types colours in the
        // language of the program.
        QString text = GetLangText(key, QString());
        // The spelling without umlaut gets its chance only when the first translation is not in
        // the input.
        if (key == QStringLiteral("grün") && !input.contains(text, Qt::CaseInsensitive))
            text = GetLangText(QStringLiteral("gruen"), QString());
        // An empty translation would be contained in every input and add its colours each time,
        // hence the first test. Several words may match: an input naming red and blue collects the
        // colours of both.
        if (!text.isEmpty() && input.contains(text, Qt::CaseInsensitive)) {
            for (TColor c : word.Colours)
                colours.append(c);
        }
    }
    {
        const TSelectionPass pass(*this);
        // The shapes are scanned once per collected colour and the hits add up; a shape that fits
        // two colours is simply selected twice, still within one event.
        for (TColor c : std::as_const(colours)) {
            for (TBaseShape *shape : std::as_const(Shapes)) {
                bool select = shape->FPreCalcActive && shapeHasColour(*shape, c);
                if (const auto *group = dynamic_cast<const TGroupedObject *>(shape)) {
                    for (const TBaseShape *child : group->Childs())
                        select = select || shapeHasColour(*child, c);
                }
                if (select)
                    shape->SetSelected(true);
            }
        }
    }
    UpdateDynamicGroup();
}

// Remembers the answers of the casts for the last dynamic type, so a run of equal shapes costs one
// round of casts: fifty wall sets followed by a text take two rounds. Should one type have two
// type_info addresses, that costs only another round.
void TZokCad::TSelectionWalkClass::Take(const TBaseShape &AShape)
{
    const std::type_info *type = &typeid(AShape);
    if (type == Type)
        return;
    Type = type;
    Kind = ShapeTypeOf(&AShape);
    WallSet = dynamic_cast<const TWallSet *>(&AShape) != nullptr;
    Group = dynamic_cast<const TGroupedObject *>(&AShape) != nullptr;
}

// AClass is handed from shape to shape and holds the answers of the previous one until Take is
// called, so it must be read only after that call. Points are cleared on unselected shapes too.
void TZokCad::deselectInWalk(TBaseShape &AShape, TSelectionWalkClass &AClass)
{
    AShape.DeselectAllPoints();
    if (AShape.FSelected)
        AShape.SetSelected(false);
    AClass.Take(AShape);
    // The static casts below rest on the dynamic casts Take made for this same type.
    if (AClass.WallSet)
        static_cast<TWallSet &>(AShape).Deselect();
    else if (AClass.Group) {
        for (TBaseShape *child : static_cast<const TGroupedObject &>(AShape).Childs())
            child->SetSelected(false);
    }
}

// The closing half of DeselectAll, to be called after the walk, so that the handler finds the
// shapes already deselected.
void TZokCad::endDeselectAll()
{
    // Here UseDynamicGroup is not asked: a group that exists is deselected even while its use is
    // switched off.
    if (FDynamicGroup)
        FDynamicGroup->Deselect();
    FSelectedPointsList.clear();
    FSelectionEventMutex = false;
    if (OnSelectionChanged)
        OnSelectionChanged(this);
    CurKeyboardInputMode = 0;
    CurrKeyInp.clear();
    KeyInpX.clear();
    KeyInpY.clear();
    KeyInpWallClear = false;
    showHint(QString());
}

void TZokCad::DeselectAll()
{
    // Runs on every way out, also when the walk or the handler raises, so the event flag cannot
    // stay set. On the normal way the mark shape and the ID counter are reset only after
    // OnSelectionChanged has run.
    struct Reset
    {
        TZokCad &Cad;
        ~Reset()
        {
            Cad.LastOperationMarkShape = nullptr;
            Cad.FSelectedIDCtr = 0;
            Cad.FSelectionEventMutex = false;
        }
    } reset { *this };
    FSelectionEventMutex = true;
    TSelectionWalkClass walkClass;
    for (TBaseShape *shape : std::as_const(Shapes))
        deselectInWalk(*shape, walkClass);
    endDeselectAll();
}

int TZokCad::GetIndexOfFirstSelected() const
{
    for (qsizetype i = 0; i < Shapes.size(); ++i)
        if (Shapes[i]->FSelected)
            return int(i);
    return -1;
}

// A wall set adds its selected objects to its own count: a selected set with two selected objects
// on its walls gives 3. Selected children of groups are not counted.
int TZokCad::SelectedCount() const
{
    int n = 0;
    for (const TBaseShape *shape : Shapes) {
        if (shape->FSelected)
            ++n;
        if (const auto *set = dynamic_cast<const TWallSet *>(shape))
            n += set->SelectedShapesOnWallCount();
    }
    return n;
}

// Index 0 is the back and the last index the front. A shape that is not in the list is ignored.
void TZokCad::SendToBack(const TBaseShape *AShape)
{
    const qsizetype i = Shapes.indexOf(const_cast<TBaseShape *>(AShape));
    if (i >= 0)
        moveEntry(Shapes, i, 0);
}

void TZokCad::SendToFront(const TBaseShape *AShape)
{
    const qsizetype i = Shapes.indexOf(const_cast<TBaseShape *>(AShape));
    if (i >= 0)
        moveEntry(Shapes, i, Shapes.size() - 1);
}

// One step goes to the place of the nearest lower shape that overlaps this one, however many
// others lie between. From index 5 with the nearest overlap at 2 it moves to 2, and the entries 2
// to 4 become 3 to 5. Without an overlap nothing moves.
void TZokCad::SendToBack_OneStep(const TBaseShape *AShape, bool ExcludeSelected)
{
    const qsizetype i = Shapes.indexOf(const_cast<TBaseShape *>(AShape));
    if (i < 0)
        return;
    for (qsizetype j = i - 1; j >= 0; --j) {
        if (ShapesOverlap(AShape, Shapes[j]) && !(ExcludeSelected && Shapes[j]->FSelected)) {
            moveEntry(Shapes, i, j);
            return;
        }
    }
}

// The mirror of the step back: from index 2 with the nearest overlap at 5 it moves to 5, and the
// entries 3 to 5 become 2 to 4.
void TZokCad::SendToFront_OneStep(const TBaseShape *AShape, bool ExcludeSelected)
{
    const qsizetype i = Shapes.indexOf(const_cast<TBaseShape *>(AShape));
    if (i < 0)
        return;
    for (qsizetype j = i + 1; j < Shapes.size(); ++j) {
        if (ShapesOverlap(AShape, Shapes[j]) && !(ExcludeSelected && Shapes[j]->FSelected)) {
            moveEntry(Shapes, i, j);
            return;
        }
    }
}

// The selected shapes in one stable pass: the scans of the command handle the selected
// shapes from the top down (to the back) or from the bottom up (to the front), each moved to
// the end, which keeps their order among themselves and the order of the others.
void TZokCad::SendToBackSelected()
{
    // With B and D selected, a B c D becomes B D a c.
    std::stable_partition(Shapes.begin(), Shapes.end(),
        [](const TBaseShape *s) { return s->FSelected; });
    SetDocumentModified(true);
    Repaint();
}

void TZokCad::SendToFrontSelected()
{
    // With B and D selected, a B c D becomes a c B D.
    std::stable_partition(Shapes.begin(), Shapes.end(),
        [](const TBaseShape *s) { return !s->FSelected; });
    SetDocumentModified(true);
    Repaint();
}

// Each selected shape once, one step past the unselected shapes it overlaps: scanned from the
// bottom up when sending back, from the top down when sending to the front.
void TZokCad::sendSelectedOneStep(bool ABack)
{
    // FTemp marks the shapes already handled; left-over values would make the loop below skip a
    // selected shape.
    for (TBaseShape *shape : std::as_const(Shapes))
        shape->FTemp = 0;
    // A move changes the indices, so each round searches again from the end for the first selected
    // shape without a mark. Each round marks one shape, so the loop ends.
    for (;;) {
        TBaseShape *next = nullptr;
        const qsizetype n = Shapes.size();
        for (qsizetype k = 0; k < n && !next; ++k) {
            TBaseShape *shape = Shapes[ABack ? k : n - 1 - k];
            if (shape->FSelected && shape->FTemp == 0)
                next = shape;
        }
        if (!next)
            break;
        next->FTemp = 1;
        // Passing true keeps selected shapes from stepping past each other. With x A B all
        // overlapping and A and B selected, A goes first and gives A x B, then B passes x and
        // gives A B x.
        if (ABack)
            SendToBack_OneStep(next, true);
        else
            SendToFront_OneStep(next, true);
    }
    for (TBaseShape *shape : std::as_const(Shapes))
        shape->FTemp = 0;
    SetDocumentModified(true);
    Repaint();
}

void TZokCad::SendToBack_OneStepSelected()
{
    sendSelectedOneStep(true);
}

void TZokCad::SendToFront_OneStepSelected()
{
    sendSelectedOneStep(false);
}

} // namespace plan
