// Selecting by colour words, names and types, the selection counts, the drawing order, and
// deleting selections, layers and reference lines.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/Door.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/NoteObject.h"
#include "plan/shapes/TextObject.h"
#include "plan/shapes/Wall.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace plan;
using namespace plantest;

namespace {

// Checks which shapes the selecting commands reach and what ordering, deleting, layer and copy
// commands do to the plan's lists. Shapes come from box or wallSet, precalc brings their visible
// and modifiable state up to date, and the command then works on the selection flags. Results are
// read from the flags, from the order of cad.Shapes, from the undo stack and from events.
// selectionEvents counts every selection change from SetUp on, so a test sets it to 0 right before
// the call it measures.
struct Selection : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    int selectionEvents = 0;

    void SetUp() override
    {
        cad.SetRatio(100);
        cad.OnSelectionChanged = [this](TObject *) { ++selectionEvents; };
    }
    // A rectangle of the pen colour with a grey fill that no colour word names.
    TBaseShape *box(float x, float y, TColor pen = 0x808080, float size = 1)
    {
        TBaseShape *s = cad.AddShape(soRectangle, { MyPoint(x, y), MyPoint(x + size, y + size) });
        s->FColorIndex = 0;
        s->FBrushColorIndex = 0;
        s->FPen.Color = pen;
        s->FBrush.Color = 0x808080;
        return s;
    }
    void precalc() { cad.DoPreCalc_VisibilityAndModifiableCheck(); }
    // Spells the drawing order from back to front, each shape as the letter of its place in named:
    // the first is A, the second B. A shape missing from named has index -1 and shows up as @.
    QString order(const QList<TBaseShape *> &named) const
    {
        QString s;
        for (const TBaseShape *shape : cad.Shapes)
            s += QChar(char16_t(u'A' + named.indexOf(const_cast<TBaseShape *>(shape))));
        return s;
    }
    TWallSet *wallSet(const QList<TMyPoint> &corners)
    {
        TWallSet *s = AddWallSet(cad, corners);
        return s;
    }
};

// The eight order commands on [A, B, C, D], all overlapping, B and D selected where it counts.
TEST_F(Selection, DrawingOrder)
{
    // Index 0 of cad.Shapes is the back and the last index the front. Moving the selected shapes
    // together keeps their order, so B and D go to the back as BD.
    struct Case
    {
        const char *name;
        std::function<void(TZokCad &, const QList<TBaseShape *> &)> run;
        const char *want;
    };
    // With true as second argument a single step does not stop at a selected neighbour: C passes B
    // and then A as well, giving CABD instead of ACBD. In the selected variants each shape steps
    // past one unselected neighbour, so B passes A and D passes C, giving BADC; going forward, D
    // is already in front and stays.
    const QList<Case> cases {
        { "SendToBack C", [](TZokCad &c, auto &s) { c.SendToBack(s[2]); }, "CABD" },
        { "SendToFront B", [](TZokCad &c, auto &s) { c.SendToFront(s[1]); }, "ACDB" },
        { "SendToBackSelected", [](TZokCad &c, auto &) { c.SendToBackSelected(); }, "BDAC" },
        { "SendToFrontSelected", [](TZokCad &c, auto &) { c.SendToFrontSelected(); }, "ACBD" },
        { "SendToBack_OneStep C", [](TZokCad &c, auto &s) { c.SendToBack_OneStep(s[2], false); },
            "ACBD" },
        { "SendToBack_OneStep C past selected B",
            [](TZokCad &c, auto &s) { c.SendToBack_OneStep(s[2], true); }, "CABD" },
        { "SendToFront_OneStep A", [](TZokCad &c, auto &s) { c.SendToFront_OneStep(s[0], false); },
            "BACD" },
        { "SendToFront_OneStep A past selected B",
            [](TZokCad &c, auto &s) { c.SendToFront_OneStep(s[0], true); }, "BCAD" },
        { "SendToBack_OneStepSelected", [](TZokCad &c, auto &) { c.SendToBack_OneStepSelected(); },
            "BADC" },
        { "SendToFront_OneStepSelected",
            [](TZokCad &c, auto &) { c.SendToFront_OneStepSelected(); }, "ACBD" },
    };
    for (const Case &k : cases) {
        while (!cad.Shapes.isEmpty())
            cad.FastDeleteShape(0);
        // The list is built again for every case because the shapes of the previous one have been
        // deleted.
        QList<TBaseShape *> s;
        for (int i = 0; i < 4; ++i)
            s << box(float(i) * 0.1f, 0);
        s[1]->SetSelected(true);
        s[3]->SetSelected(true);
        cad.SetDocumentModified(false);
        k.run(cad, s);
        EXPECT_EQ(order(s), QString::fromLatin1(k.want)) << k.name;
    }
    // Overlapping nothing below or above: no change; a shape outside the list: no change.
    while (!cad.Shapes.isEmpty())
        cad.FastDeleteShape(0);
    QList<TBaseShape *> s;
    // Now the boxes stand 2 apart with size 1, so there is a gap between any two and a single step
    // finds nothing to pass.
    for (int i = 0; i < 4; ++i)
        s << box(float(i) * 2, 0);
    cad.SendToBack_OneStep(s[2], false);
    cad.SendToFront_OneStep(s[1], false);
    // Never added to cad, so the test keeps ownership.
    std::unique_ptr<TBaseShape> outside(cad.NewShape(soRectangle));
    cad.SendToBack(outside.get());
    cad.SendToFront(outside.get());
    EXPECT_EQ(order(s), QStringLiteral("ABCD"));
    // Touching edges do not overlap.
    TBaseShape *touching = box(1, 0, 0x808080, 1);
    const QList<TBaseShape *> t { s[0], s[1], s[2], s[3], touching };
    cad.SendToBack_OneStep(touching, false);
    EXPECT_EQ(order(t), QStringLiteral("ABCDE"));
}

// The colour rules at their borders: near (sum of differences 9 in, 10 out) and the strong
// colours (differences 50 out, 51 in), in both languages.
TEST_F(Selection, ColourWordsAndTheirBorders)
{
    struct Case
    {
        const char *name;
        const char *german;
        const char *english;
        TColor colour; // $00BBGGRR
        bool selected;
    };
    // Yellow is measured from 0x00FFFF: green F6 is 9 short and still in, F5 is 10 short and out.
    // For strong blue 0x3C0900 has blue 60 and green 9, a lead of 51, while 0x3B0900 leads by 50.
    // The other two channels may differ by 9 but not by 10. The listed blue 0x734800 meets neither
    // limit, leading by only 43 with green and red 72 apart.
    const QList<Case> cases {
        { "yellow, sum 9", "Gelb", "yellow", 0x00F6FF, true },
        { "yellow, sum 10", "Gelb", "yellow", 0x00F5FF, false },
        { "strong green, 51 above", "dunkelgrün", "dark green", 0x093300, true },
        { "green, 50 above", "dunkelgrün", "dark green", 0x093200, false },
        { "green, red and blue 10 apart", "gruen", "green", 0x0A3300, false },
        { "strong blue, 51 above", "Hellblau", "light blue", 0x3C0900, true },
        { "blue, 50 above", "Hellblau", "light blue", 0x3B0900, false },
        { "blue, red and green 10 apart", "Hellblau", "light blue", 0x3C0A00, false },
        { "strong red, 51 above", "rot", "red", 0x00093C, true },
        { "red, 50 above", "rot", "red", 0x00093B, false },
        { "one of the six blues", "blau", "blue", 0x734800, true },
        { "no colour word", "kariert", "checked", 0x0000FF, false },
    };
    for (TZokLanguagesSet language : { lgGerman, lgEnglish }) {
        cad.SetLanguage(language);
        for (const Case &k : cases) {
            while (!cad.Shapes.isEmpty())
                cad.FastDeleteShape(0);
            TBaseShape *s = box(0, 0, k.colour);
            // The box is new in each round, so its state has to be worked out before the colour
            // search looks at it.
            precalc();
            selectionEvents = 0;
            cad.SelectShapeColor(QString::fromUtf8(language == lgGerman ? k.german : k.english));
            EXPECT_EQ(s->Selected(), k.selected) << k.name << " language " << int(language);
            // One event for each search, also when no shape matches or the word names no colour.
            EXPECT_EQ(selectionEvents, 1) << k.name;
        }
    }
    // A group is selected by a matching child, whatever the group's own state.
    cad.SetLanguage(lgGerman);
    while (!cad.Shapes.isEmpty())
        cad.FastDeleteShape(0);
    // Only the child is given a pen colour, so the group can be selected through its child alone.
    auto *group = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
    TBaseShape *child = cad.NewShape(soRectangle);
    child->AddPoint(MyPoint(0, 0));
    child->AddPoint(MyPoint(1, 1));
    child->FColorIndex = 0;
    child->FPen.Color = 0x0000FF;
    group->AddShape(child);
    cad.AddShape(group);
    precalc();
    // Cleared after precalc, because an earlier value would be replaced by it. The group must be
    // selected even though it is marked inactive.
    group->FPreCalcActive = false;
    // A text may hold several colour words; here green matches nothing and red matches the child.
    cad.SelectShapeColor(QStringLiteral("grün und rot"));
    EXPECT_TRUE(group->Selected());
}

TEST_F(Selection, NamesTypesAllAndInvert)
{
    TBaseShape *named = box(0, 0);
    named->FName = QStringLiteral("Küche Nord");
    TBaseShape *symbol = box(2, 0);
    symbol->FSymbolID = 4;
    // Index 4 is the last language entry searched and index 5 the first one left out, so the same
    // word is placed on both sides of the border.
    TBaseShape *language = box(4, 0);
    language->F_SP[4] = QStringLiteral("Nordflur");
    TBaseShape *sixth = box(6, 0);
    sixth->F_SP[5] = QStringLiteral("Nordflur");
    auto *text = dynamic_cast<TTextObject *>(cad.NewShape(soText));
    text->AddPoint(MyPoint(8, 0));
    text->SetText(QStringLiteral("Treppe NORD"));
    cad.AddShape(text);
    precalc();

    // Upper and lower case make no difference: nord finds Nord, Nordflur and NORD. For the text
    // object it is the text itself that is searched.
    cad.SelectShapeName(QStringLiteral("nord"));
    EXPECT_TRUE(named->Selected() && language->Selected() && text->Selected());
    EXPECT_FALSE(symbol->Selected() || sixth->Selected()) << "only the first five languages";
    cad.SelectShapeName(QStringLiteral("Symbole"));
    EXPECT_TRUE(symbol->Selected()) << "symbols by the word, whatever their names";
    EXPECT_TRUE(named->Selected()) << "selecting never deselects";

    cad.DeselectAll();
    cad.SelectShapeType(soText);
    EXPECT_TRUE(text->Selected());
    EXPECT_EQ(cad.SelectedCount(), 1);
    // The text was added fifth, after four boxes, so its index is 4.
    EXPECT_EQ(cad.GetIndexOfFirstSelected(), 4);

    // Invert: visible shapes toggle, locked ones too; hidden ones stay.
    sixth->FLocked = true;
    symbol->FVisible = false;
    // The lock and the hidden flag take effect through this check, so it has to run before the
    // selection is inverted.
    precalc();
    cad.InvertSelect();
    EXPECT_TRUE(sixth->Selected());
    EXPECT_FALSE(symbol->Selected());
    EXPECT_FALSE(text->Selected());
    cad.SelectAll();
    EXPECT_FALSE(sixth->Selected() && symbol->Selected()) << "only active shapes";
    EXPECT_TRUE(named->Selected());
}

TEST_F(Selection, DeselectAllResetsEverything)
{
    TBaseShape *a = box(0, 0);
    TWallSet *set = wallSet({ MyPoint(0, 3), MyPoint(4, 3), MyPoint(4, 6) });
    precalc();
    // Three levels are selected, a shape, a wall inside a set and a single point, because
    // deselecting has to reach each of them.
    a->SetSelected(true);
    set->Walls[0]->SetSelected(true);
    a->Points[0].Selected = true;
    // Makes sure the counter has moved, as otherwise finding it at 0 afterwards would prove
    // nothing.
    ASSERT_GT(cad.FSelectedIDCtr, 0);
    // Half-typed keyboard input and the marked shape belong to the operation in progress, and
    // deselecting has to end that too.
    cad.CurKeyboardInputMode = 3;
    cad.KeyInpX = "12";
    cad.KeyInpWallClear = true;
    cad.LastOperationMarkShape = a;
    QStringList hints;
    cad.OnSetHintMessage = [&](TObject *, const QString &h) { hints << h; };
    // The selecting above may have raised events of its own; from here on exactly one is expected,
    // however many flags are cleared.
    selectionEvents = 0;
    cad.DeselectAll();
    EXPECT_FALSE(a->Selected() || set->Walls[0]->Selected() || a->Points[0].Selected);
    EXPECT_EQ(selectionEvents, 1);
    EXPECT_EQ(cad.FSelectedIDCtr, 0);
    EXPECT_EQ(cad.LastOperationMarkShape, nullptr);
    EXPECT_FALSE(cad.FSelectionEventMutex);
    EXPECT_EQ(cad.CurKeyboardInputMode, 0);
    EXPECT_TRUE(cad.KeyInpX.isEmpty());
    EXPECT_FALSE(cad.KeyInpWallClear);
    // Exactly one hint is sent, and it is empty, which clears the old text.
    EXPECT_EQ(hints, QStringList { QString() });
    EXPECT_EQ(cad.GetIndexOfFirstSelected(), -1);
}

TEST_F(Selection, DeleteSelectedShapesAsOneStep)
{
    TLayer *locked = cad.AddLayer(cad.Layers, QStringLiteral("gesperrt"), QString());
    locked->Locked = true;
    TBaseShape *plain = box(0, 0);
    TBaseShape *onLocked = box(2, 0);
    onLocked->FLayer = locked->GUID;
    TWallSet *set = wallSet({ MyPoint(0, 3), MyPoint(4, 3) });
    auto *container = dynamic_cast<TContainerObject *>(cad.NewShape(soContainer));
    cad.AddShape(container);
    cad.FActiveContainer = container;
    precalc();
    // SetSelected also works on the shape of the locked layer and on the container, so it is the
    // delete command that has to spare them.
    for (TBaseShape *s : { plain, onLocked, static_cast<TBaseShape *>(container) })
        s->SetSelected(true);
    // The walls are selected and not their set. Once its last wall is gone, the set has to go as
    // well.
    for (TWall *w : set->Walls)
        w->SetSelected(true);
    // The GUIDs are copied first because both shapes are gone from the plan after the command.
    const QString plainGUID = plain->FGUID, setGUID = set->FGUID;
    cad.UndoRedoStack().Clear();
    int counts = 0, closes = 0;
    cad.OnShapesCountChanged = [&](TObject *) { ++counts; };
    cad.OnCloseNote = [&](TObject *sender) {
        ++closes;
        EXPECT_EQ(sender, nullptr);
    };
    cad.DeleteSelectedShapes();
    // Four shapes were in the plan; the plain box and the wall set go, two remain.
    EXPECT_EQ(cad.Shapes.size(), 2);
    EXPECT_TRUE(cad.Shapes.contains(onLocked)) << "a locked layer keeps its shapes";
    EXPECT_TRUE(cad.Shapes.contains(container)) << "the container being edited stays";
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 1);
    // The plain shape and the emptied wall set are among the step's elements (with what the
    // walls' own deletion recorded).
    const auto &guids = cad.UndoRedoStack().UndoList().back().Elements.FGUIDS;
    EXPECT_EQ(std::count(guids.begin(), guids.end(), plainGUID), 1);
    EXPECT_GE(std::count(guids.begin(), guids.end(), setGUID), 1);
    EXPECT_FALSE(cad.Shapes.contains(set));
    // Several shapes are deleted, but the count event comes once, and its mutex must be free again
    // at the end.
    EXPECT_EQ(counts, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(cad.FShapesCountEventMutex);
    // Ends the editing of the container before the fixture is torn down.
    cad.FActiveContainer = nullptr;
}

TEST_F(Selection, DeleteLayerAndReferenceLines)
{
    TLayer *layer = cad.AddLayer(cad.Layers, QStringLiteral("OG"), QString());
    layer->Visible = true;
    layer->Frozen = false;
    layer->Locked = true;
    layer->LineWidth = 0.35;
    layer->Brush.Color = 0x112233;
    layer->Pen.Color = 0x445566;
    layer->BrushColorIndex = 3;
    layer->ColorIndex = 5;
    const QString guid = layer->GUID;
    cad.ActiveLayerGUID = guid;
    TBaseShape *s = box(0, 0);
    s->FLayer = guid;
    for (TZokLanguagesSet language : { lgGerman, lgEnglish }) {
        cad.SetLanguage(language);
        // The first round deletes the original layer, so the second adds one with the same name
        // and GUID. The box therefore refers to a layer that exists in both rounds.
        TLayer *copy = language == lgGerman ? layer : cad.AddLayer(cad.Layers, "OG", guid);
        cad.UndoRedoStack().Clear();
        if (language == lgEnglish) {
            // The new layer gets the same settings again, so one set of expectations serves both
            // languages.
            copy->Locked = true;
            copy->LineWidth = 0.35;
            copy->Brush.Color = 0x112233;
            copy->Pen.Color = 0x445566;
            copy->BrushColorIndex = 3;
            copy->ColorIndex = 5;
        }
        const qsizetype before = cad.Layers.size();
        cad.ActiveLayerGUID = guid;
        cad.DeleteLayer(copy);
        EXPECT_EQ(cad.Layers.size(), before - 1);
        EXPECT_TRUE(cad.ActiveLayerGUID.isEmpty());
        EXPECT_EQ(s->FLayer, guid) << "the shapes keep their layer text";
        ASSERT_EQ(cad.UndoRedoStack().UndoCount(), 1);
        const TUndoRedoStackEntry &e = cad.UndoRedoStack().UndoList().back();
        EXPECT_EQ(e.Caption,
            language == lgGerman ? QStringLiteral("Layer löschen") : QStringLiteral("Delete Layer"));
        EXPECT_EQ(e.ActionID, uaDELETELAYER);
        // The step carries all that is needed to build the layer again: line width, GUID and name
        // in the parameters, the two colours and their indexes in the centre entry. No shape is
        // stored with it.
        EXPECT_EQ(e.Param1, 0.35);
        EXPECT_EQ(e.Param5, guid);
        EXPECT_EQ(e.Param6, QStringLiteral("OG"));
        EXPECT_EQ(e.Elements.FGUIDS[0], QStringLiteral("101"));
        EXPECT_EQ(e.Elements.CenterPts[0], ScaleInfoEntry(0x112233, 0x445566, 3, 5));
        EXPECT_EQ(e.Elements.Shapes[0], nullptr);
    }
    // A layer that is not in the list: only the active layer is cleared.
    TLayer stray(&cad);
    stray.GUID = QStringLiteral("{X}");
    cad.ActiveLayerGUID = stray.GUID;
    cad.UndoRedoStack().Clear();
    cad.DeleteLayer(&stray);
    EXPECT_TRUE(cad.ActiveLayerGUID.isEmpty());
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);

    struct Case
    {
        int id;
        QList<double> left;
    };
    // The id is the index in the list. Index 3 is one past the end and -1 is before the start, and
    // both leave the three lines alone.
    for (const Case &k : { Case { 0, { 2, 3 } }, Case { 1, { 1, 3 } }, Case { 2, { 1, 2 } },
             Case { 3, { 1, 2, 3 } }, Case { -1, { 1, 2, 3 } } }) {
        cad.ClearReferenceLines();
        for (double v : { 1.0, 2.0, 3.0 })
            cad.AddReferenceLine(v, true);
        cad.DeleteReferenceLine(k.id);
        QList<double> left;
        for (const TReferenceLine &l : cad.ReferenceLines)
            left << l.Value;
        EXPECT_EQ(left, k.left) << k.id;
    }
    cad.ClearReferenceLines();
    // An empty list has no index 0, and the call must leave it empty.
    cad.DeleteReferenceLine(0);
    EXPECT_TRUE(cad.ReferenceLines.isEmpty());
}

TEST_F(Selection, RemoveSelectedShapesFromLayerReachesTheParts)
{
    TLayer *layer = cad.AddLayer(cad.Layers, QStringLiteral("EG"), QString());
    // Gives the shape back, so it can be put on the layer and added in one expression. The colour
    // mode is set too, because removal has to reset both values.
    auto onLayer = [&](TBaseShape *s) {
        s->FLayer = layer->GUID;
        s->FColorMode = cmLAYERDefinesColor;
        return s;
    };
    auto *group = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
    TBaseShape *child = onLayer(cad.NewShape(soRectangle));
    group->AddShape(child);
    cad.AddShape(onLayer(group));
    auto *hatch = dynamic_cast<THatch *>(cad.NewShape(soHatch));
    // The hatch gets a path before a shape is added to it.
    hatch->AddPath();
    TBaseShape *part = onLayer(cad.NewShape(soPolyLine));
    hatch->AddShape(part);
    cad.AddShape(onLayer(hatch));
    TWallSet *set = wallSet({ MyPoint(0, 0), MyPoint(4, 0) });
    onLayer(set);
    onLayer(set->Walls[0]);
    auto *door = dynamic_cast<TDoor *>(cad.NewShape(soDoor));
    door->AddPoint(MyPoint(1, 0));
    door->AddPoint(MyPoint(2, 0));
    onLayer(door);
    set->Walls[0]->AddShapeOnWall(door);
    delete door;
    ASSERT_EQ(set->Walls[0]->ShapesOnWall.size(), 1);
    // The wall holds a shape of its own, so the layer is set on that one directly and the check
    // does not rest on what was taken over from the deleted door.
    onLayer(set->Walls[0]->ShapesOnWall[0]);
    TBaseShape *unselected = onLayer(box(5, 5));
    // Only the three outer shapes are selected; child, part, wall and door must be reached from
    // them.
    for (TBaseShape *s : { static_cast<TBaseShape *>(group), static_cast<TBaseShape *>(hatch),
             static_cast<TBaseShape *>(set) })
        s->SetSelected(true);
    cad.FTriggerVisibilityCheck = false;
    cad.RemoveSelectedShapesFromLayer();
    for (const TBaseShape *s : { static_cast<TBaseShape *>(group), child,
             static_cast<TBaseShape *>(hatch), part, static_cast<TBaseShape *>(set),
             static_cast<TBaseShape *>(set->Walls[0]), set->Walls[0]->ShapesOnWall[0] }) {
        EXPECT_TRUE(s->FLayer.isEmpty());
        EXPECT_EQ(s->FColorMode, cmOBJECTDefinesColor);
    }
    EXPECT_EQ(unselected->FLayer, layer->GUID);
    EXPECT_TRUE(cad.FTriggerVisibilityCheck);
}

TEST_F(Selection, InsertCopyAtIndex)
{
    TBaseShape *a = box(0, 0), *b = box(2, 0);
    struct Case
    {
        int index;
        int at;
    };
    // The plan holds two shapes, so 0 to 2 are valid places and 2 means the end. An index beyond
    // that, such as 7, or a negative one puts the copy at the end as well.
    for (const Case &k : { Case { 0, 0 }, Case { 1, 1 }, Case { 2, 2 }, Case { 7, 2 },
             Case { -1, 2 } }) {
        cad.UndoRedoStack().Clear();
        int counts = 0;
        cad.OnShapesCountChanged = [&](TObject *) { ++counts; };
        cad.FTriggerVisibilityCheck = false;
        TBaseShape *copy = cad.InsertCopyAtIndex(a, k.index);
        ASSERT_EQ(cad.Shapes.size(), 3) << k.index;
        EXPECT_EQ(cad.Shapes.indexOf(copy), k.at) << k.index;
        EXPECT_NE(copy, a);
        // The copy keeps the GUID of its source, so the two can be told apart only by pointer or
        // index, and the step below names a's GUID.
        EXPECT_EQ(copy->FGUID, a->FGUID);
        EXPECT_EQ(copy->Points, a->Points);
        EXPECT_EQ(counts, 1);
        EXPECT_TRUE(cad.FTriggerVisibilityCheck);
        ASSERT_EQ(cad.UndoRedoStack().UndoCount(), 1);
        const TUndoRedoStackEntry &e = cad.UndoRedoStack().UndoList().back();
        EXPECT_EQ(e.ActionID, uaCREATESHAPE);
        EXPECT_EQ(e.Caption, cad.GetLangText("objekterzeugen", "?"));
        EXPECT_EQ(e.Elements.FGUIDS[0], a->FGUID);
        EXPECT_EQ(e.Elements.Shapes[0], nullptr);
        // Found by pointer and removed, so every case starts again from a and b. An extra shape
        // left behind would shift the expected places.
        cad.FastDeleteShape(int(cad.Shapes.indexOf(copy)));
        EXPECT_EQ(cad.Shapes, (TArrMyShapes { a, b }));
    }
}

TEST_F(Selection, CloseNote)
{
    auto *note = dynamic_cast<TNoteObject *>(cad.NewShape(soNoteObject));
    cad.AddShape(note);
    // The note has to be open first, or finding it inactive afterwards would say nothing about
    // CloseNote.
    cad.ShowNote(note);
    ASSERT_TRUE(note->Active());
    TObject *sender = nullptr;
    cad.OnCloseNote = [&](TObject *s) { sender = s; };
    cad.CloseNote();
    EXPECT_FALSE(note->Active());
    // Closing a note directly passes cad as the sender, while deleting a selection raises the same
    // event with a null sender, so a handler has to accept both.
    EXPECT_EQ(sender, &cad);
}

} // namespace
