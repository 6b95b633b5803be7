// Merging plan files into a plan: placement, grouping, the other file's layers, the version
// rule, the modified flag, GUIDs, and damaged files.
#include "PlanFileFixture.h"

#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Wall.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cmath>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

TMyPoint pt(float x, float y)
{
    return MyPoint(x, y);
}

// ASSERT_TRUE in a void helper ends only this helper. If the file can't be opened, the failure is
// recorded but the calling test runs on without it. The QFile destructor closes the file, so the
// bytes are on disk when the call returns.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every GUID of the plan, the parts of wall sets and groups included, with repeats.
void allGUIDs(const TBaseShape *s, QStringList &out)
{
    // Empty GUIDs go into the list as well. The order is depth first: a set or group, then its
    // parts, so two lists are equal only if the nesting order is the same.
    out.append(s->FGUID);
    if (const auto *set = dynamic_cast<const TWallSet *>(s)) {
        for (const TWall *wall : set->Walls) {
            out.append(wall->FGUID);
            // Shapes placed on a wall can be sets or groups themselves, so they go through the
            // recursion; the wall adds just its own GUID.
            for (const TBaseShape *o : wall->ShapesOnWall)
                allGUIDs(o, out);
        }
    } else if (const auto *group = dynamic_cast<const TGroupedObject *>(s)) {
        for (const TBaseShape *c : group->Childs())
            allGUIDs(c, out);
    }
}

// Fixture for merging into the converter-like control `cad`. The static helpers build source plans
// in separate controls, which are written to files in a temporary directory and then merged from
// there.
struct PlanFileMerge : ::testing::Test
{
    ConverterFixture f;
    // A reference into `f`, so `f` has to be declared before it. Swapping the two members would
    // bind it before the control exists.
    TZokCad &cad = *f.cad;
    QTemporaryDir dir;

    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }

    // The page size in metres is millimetres / 1000 * ratio: 420 mm at 1:100 gives 42 m, 297 mm
    // gives 29.7 m. The merge tests take their ranges and factors from these two numbers.
    static std::unique_ptr<TZokCad> source()
    {
        auto s = std::make_unique<TZokCad>(&platform::canvas::ConverterScreenDensity());
        s->SetDimensionMM(420, 297);
        s->SetRatio(100);
        return s;
    }

    static TBaseShape *rect(TZokCad &c, float x1, float y1, float x2, float y2)
    {
        return c.AddShape(soRectangle, { pt(x1, y1), pt(x2, y2) });
    }

    // A plan of three rectangles on a 420 x 297 mm page at 1:100 (42 x 29.7 m).
    QString threeShapes(const char *name)
    {
        auto s = source();
        // This first rectangle is the one whose corners the placement test follows. The last of
        // the three ends exactly in the page's corner at (42, 29.7).
        rect(*s, 2, 4, 6, 10);
        rect(*s, 0, 0, 1, 1);
        rect(*s, 40, 28, 42, 29.7f);
        const QString file = path(name);
        s->SaveToFileRAW(file);
        return file;
    }

    // A plan of one shape written by version 2030.
    QString newerPlan()
    {
        auto newer = source();
        // The number goes into the file, and a control with a lower Version of its own refuses the
        // plan. Tests using this file therefore set cad.Version to 2025 first.
        newer->Version = 2030;
        rect(*newer, 0, 0, 1, 1);
        const QString file = path("newer.zokcad");
        newer->SaveToFileRAW(file);
        return file;
    }

    // The plan's own shapes sit at x from 100 to 105, right of the 42 m wide range the tests merge
    // into, so a shape with a left edge below 100 must have come from the merge.
    void fiveShapes()
    {
        for (int i = 0; i < 5; ++i)
            rect(cad, 100 + i, 100, 101 + i, 101);
    }

    // Compared before and after a merge. Adding the fixture's own shapes may change the count, so
    // it is read after them.
    int undoSteps() const { return cad.UndoRedoStack().UndoCount(); }

    // After any merge: no hold left set, the import layers gone, the options back.
    void expectReleased(const QString &flags)
    {
        EXPECT_FALSE(cad.UndoBlocked());
        EXPECT_FALSE(cad.FShapesCountEventMutex);
        EXPECT_FALSE(cad.FSelectionEventMutex);
        EXPECT_FALSE(cad.FDocumentModifiedMutex);
        EXPECT_TRUE(cad._impLayers.isEmpty());
        EXPECT_EQ(cad.FShapeReadDepth, 0);
        // The caller takes `flags` from defaultFlags before it starts the merge, so the comparison
        // shows that the options were put back.
        EXPECT_EQ(defaultFlags(cad), flags);
    }
};

TEST_F(PlanFileMerge, AppendsAfterThePlanAndGroupsWhenAsked)
{
    const QString file = threeShapes("three.zokcad");
    for (const bool group : { false, true }) {
        SCOPED_TRACE(group);
        cad.Clear();
        fiveShapes();
        cad.Shapes[0]->SetSelected(true);
        const int steps = undoSteps();
        // The range equals the source page, so the factor is 1 and the shapes keep their size and
        // place.
        ASSERT_TRUE(cad.ImportFromZOKCAD(file, pt(0, 0), pt(42, 29.7f), true, group));
        EXPECT_EQ(undoSteps(), steps);
        if (!group) {
            ASSERT_EQ(cad.Shapes.size(), 8);
            // Merged shapes go behind the existing ones: indices 0 to 4 are the plan's own, 5 to 7
            // come from the file.
            for (int i = 5; i < 8; ++i)
                EXPECT_EQ(ShapeTypeOf(cad.Shapes[i]), soRectangle);
            EXPECT_TRUE(cad.Shapes[0]->Selected());
        } else {
            // Five own shapes plus one group that holds the three from the file. Grouping works
            // through the selection, so the earlier selection of shape 0 is lost here, while a
            // plain merge keeps it.
            ASSERT_EQ(cad.Shapes.size(), 6);
            const auto *g = dynamic_cast<const TGroupedObject *>(cad.Shapes[5]);
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->Childs().size(), 3);
            EXPECT_FALSE(cad.Shapes[0]->Selected());
        }
        expectReleased(defaultFlags(cad));
    }
}

TEST_F(PlanFileMerge, TheStreamFormTellsTheSourcePage)
{
    QFile file(threeShapes("three.zokcad"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray plan = file.readAll();
    // A plan file: its page of 420 x 297 mm at 1:100 in metres.
    {
        TMemoryStream stream(plan);
        // A page can't have negative sides, so -1 shows whether the call wrote the dimension.
        TMyPoint page = pt(-1, -1);
        EXPECT_TRUE(cad.ImportFromStream(stream, page));
        EXPECT_NEAR(page.X, 42, 1e-5);
        EXPECT_NEAR(page.Y, 29.7, 1e-5);
        EXPECT_EQ(cad.Shapes.size(), 3);
    }
    // Another stream: false, the position and the page dimension untouched.
    QByteArray other = plan;
    // An item is a 4-byte ID, a 2-byte type and then the value, so byte 6 is the first byte of the
    // value behind ID 1002. XOR with a nonzero number is sure to change it, whatever it held.
    other[6] = char(other[6] ^ 0x55);
    TMemoryStream stream(other);
    stream.SetPosition(0);
    TMyPoint page = pt(-1, -1);
    EXPECT_FALSE(cad.ImportFromStream(stream, page));
    // With the position unmoved, the caller can still read the same stream as something else.
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(page.X, -1);
    EXPECT_EQ(page.Y, -1);
    // These are the three shapes of the successful merge above; the refused stream added none.
    EXPECT_EQ(cad.Shapes.size(), 3);
    EXPECT_TRUE(f.messages().isEmpty());
}

TEST_F(PlanFileMerge, PlacesIntoTheRangeOrOntoThePage)
{
    const QString file = threeShapes("three.zokcad");
    // The source page is 42 x 29.7 m. Into (10, 5)-(31, 20) the factor is min(21 / 42,
    // 15 / 29.7) = 0.5; onto a 84 x 59.4 m page (1:200) it is 2.
    struct Case
    {
        // When false, the range passed to the merge has no influence and the plan is scaled from
        // its own page onto the control's page.
        bool intoRange;
        float ratio;
        // Expected corners of the first rectangle, (2, 4)-(6, 10) in the file. Into the range: 10
        // + 2 * 0.5 = 11 and 5 + 4 * 0.5 = 7, then 10 + 6 * 0.5 = 13 and 5 + 10 * 0.5 = 10. Onto
        // the page each coordinate is doubled, with no offset.
        TMyPoint topLeft, rightBottom;
    } cases[] = {
        { true, 100, pt(11, 7), pt(13, 10) },
        { false, 200, pt(4, 8), pt(12, 20) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.intoRange);
        cad.Clear();
        cad.SetDimensionMM(420, 297);
        cad.SetRatio(c.ratio);
        TMyPoint page;
        ASSERT_TRUE(cad.ImportFromZOKCAD(file, pt(10, 5), pt(31, 20), c.intoRange, false));
        ASSERT_EQ(cad.Shapes.size(), 3);
        const TMyPoint tl = cad.Shapes[0]->GetTopLeftWithoutPenOffset();
        const TMyPoint rb = cad.Shapes[0]->GetRightBottomWithoutPenOffset();
        EXPECT_NEAR(tl.X, c.topLeft.X, 1e-5);
        EXPECT_NEAR(tl.Y, c.topLeft.Y, 1e-5);
        EXPECT_NEAR(rb.X, c.rightBottom.X, 1e-5);
        EXPECT_NEAR(rb.Y, c.rightBottom.Y, 1e-5);
    }
}

TEST_F(PlanFileMerge, TheFilesLayersDecideAndColourButStayOut)
{
    auto s = source();
    TLayer *shown = s->AddLayer(s->Layers, QStringLiteral("shown"), QString());
    // The layer's colours and width differ from those each rectangle gets below, so the merged
    // shape shows which of the two won.
    shown->Pen.Color = 0x0000FF;
    shown->Brush.Color = 0x00FF00;
    shown->LineWidth = 0.7;
    TLayer *hidden = s->AddLayer(s->Layers, QStringLiteral("hidden"), QString());
    hidden->Visible = false;
    TLayer *frozen = s->AddLayer(s->Layers, QStringLiteral("frozen"), QString());
    frozen->Frozen = true;
    const auto onLayer = [&](const TLayer *layer, TOBJColorMode mode, const char *name) {
        TBaseShape *r = rect(*s, 0, 0, 1, 1);
        r->FLayer = layer->GUID;
        r->FName = QLatin1String(name);
        r->SetColor(0x123456, mode);
        r->SetBrushColor(0x654321, mode);
        r->SetLineWidthMM(0.2);
        r->FColorMode = mode;
    };
    onLayer(shown, cmLAYERDefinesColor, "by layer");
    onLayer(hidden, cmLAYERDefinesColor, "hidden");
    // This shape has its own colours, which shows that a frozen layer drops its shapes whatever
    // their colour mode is.
    onLayer(frozen, cmOBJECTDefinesColor, "frozen");
    onLayer(shown, cmOBJECTDefinesColor, "by itself");
    const QString file = path("layers.zokcad");
    s->SaveToFileRAW(file);

    const int ownLayers = cad.Layers.size();
    ASSERT_TRUE(cad.ImportFromZOKCAD(file, pt(0, 0), pt(42, 29.7f), true, false));
    EXPECT_EQ(cad.Layers.size(), ownLayers);
    // Of the four rectangles in the file, those on the hidden and the frozen layer are left out.
    ASSERT_EQ(cad.Shapes.size(), 2);
    const TBaseShape *byLayer = cad.Shapes[0];
    EXPECT_EQ(byLayer->FName, QStringLiteral("by layer"));
    EXPECT_EQ(byLayer->FPen.Color, 0x0000FFu);
    EXPECT_EQ(byLayer->GetBrushColor(), 0x00FF00u);
    EXPECT_NEAR(byLayer->LineWidthMM(), 0.7, 1e-6);
    // Pen, brush and width were copied from the layer into the shape. The layer itself doesn't
    // come along, so the reference to it is cleared.
    EXPECT_TRUE(byLayer->FLayer.isEmpty());
    const TBaseShape *byItself = cad.Shapes[1];
    EXPECT_EQ(byItself->FName, QStringLiteral("by itself"));
    EXPECT_EQ(byItself->FPen.Color, 0x123456u);
    // A shape with its own colours keeps the GUID of its layer, although the merge adds no such
    // layer to the plan.
    EXPECT_EQ(byItself->FLayer, shown->GUID);
    EXPECT_TRUE(cad._impLayers.isEmpty());

    // A plan opened afterwards is neither filtered nor recoloured by the merged layers.
    ConverterFixture other;
    ASSERT_TRUE(other.cad->LoadFromFileRAW(file));
    // Opening keeps the shapes on hidden and frozen layers, so four come back where the merge gave
    // two.
    EXPECT_EQ(other.cad->Shapes.size(), 4);
}

TEST_F(PlanFileMerge, RefusedOrForeignFilesAddNothing)
{
    const QString newerFile = newerPlan();
    const QString textFile = path("text.zokcad");
    writeFile(textFile, QByteArrayLiteral("not a plan file at all"));
    const QString shortFile = path("short.zokcad");
    // Two bytes are less than the 4-byte ID of a first item, so the file ends inside it.
    writeFile(shortFile, QByteArrayLiteral("\x02\x00"));

    struct Case
    {
        QString file;
        bool group;
        // The text of the one expected message; empty means the merge must fail silently.
        QString message;
    } cases[] = {
        { newerFile, false,
            QStringLiteral("Der Plan wurde mit der neueren Programmversion 2030 erstellt und "
                           "kann daher nicht geöffnet werden.") },
        { textFile, false, QString() },
        { shortFile, false, QString() },
        { path("missing.zokcad"), false, QString() },
        // Grouping still runs: it clears the selection, and the empty group it adds is one
        // that readers drop.
        { textFile, true, QString() },
    };
    // Lower than the 2030 of the newer plan, so the version rule refuses that file.
    cad.Version = 2025;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        cad.Clear();
        fiveShapes();
        // The dialog service keeps its calls across the loop, so they are cleared to count just
        // this merge's messages.
        f.dialogs->ClearCalls();
        const QString flags = defaultFlags(cad);
        EXPECT_FALSE(cad.ImportFromZOKCAD(c.file, pt(0, 0), pt(42, 29.7f), true, c.group));
        const QStringList messages = f.messages();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
        } else {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages.first(), c.message);
        }
        // Counts shapes left of x = 100, where none of the plan's own five are. The empty group is
        // the one thing that can turn up here.
        int added = 0;
        for (const TBaseShape *s : std::as_const(cad.Shapes))
            if (s->GetTopLeftWithoutPenOffset().X < 100)
                ++added;
        if (c.group) {
            EXPECT_EQ(cad.Shapes.size(), 6);
            EXPECT_EQ(cad.SelectedCount(), 0);
        } else {
            EXPECT_EQ(cad.Shapes.size(), 5);
        }
        EXPECT_EQ(added, c.group ? 1 : 0);
        expectReleased(flags);
    }
}

TEST_F(PlanFileMerge, MarksTheDocumentModifiedOnlyWhenShapesCame)
{
    const QString good = threeShapes("three.zokcad");
    const QString newerFile = newerPlan();
    const QString textFile = path("text.zokcad");
    writeFile(textFile, QByteArrayLiteral("not a plan file at all"));
    cad.Version = 2025;

    struct Case
    {
        QString file;
        bool group;
        // The flag after a merge is the flag before it, or true if shapes came. A failed merge
        // must neither set it nor clear it.
        bool modifiedBefore;
        bool modifiedAfter;
    } cases[] = {
        { good, false, false, true },
        { good, true, false, true },
        { good, false, true, true },
        { newerFile, false, false, false },
        { newerFile, false, true, true },
        { textFile, false, false, false },
        { textFile, false, true, true },
        { path("missing.zokcad"), false, true, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.file.toStdString() << " group " << c.group
                                        << " before " << c.modifiedBefore);
        cad.Clear();
        fiveShapes();
        // Set after fiveShapes, so that adding those shapes can't decide the starting value.
        cad.SetDocumentModified(c.modifiedBefore);
        const int steps = undoSteps();
        // The result is not checked, since the table mixes files that merge with files that are
        // refused.
        cad.ImportFromZOKCAD(c.file, pt(0, 0), pt(42, 29.7f), true, c.group);
        EXPECT_EQ(cad.DocumentModified(), c.modifiedAfter);
        EXPECT_EQ(undoSteps(), steps);
    }
}

TEST_F(PlanFileMerge, MergingTheSameFileTwiceLeavesNoGUIDTwice)
{
    auto s = source();
    // Plain shapes, groups and wall sets together, so that GUIDs of nested parts are compared as
    // well as those at the top level.
    fillPlan(*s, 6);
    addGroupShapes(*s, 5, 0);
    addWallShapes(*s, 5, 0);
    const QString file = path("rich.zokcad");
    s->SaveToFileRAW(file);
    QStringList fileGUIDs;
    for (const TBaseShape *shape : std::as_const(s->Shapes))
        allGUIDs(shape, fileGUIDs);

    ASSERT_TRUE(cad.ImportFromZOKCAD(file, pt(0, 0), pt(42, 29.7f), true, false));
    const int once = cad.Shapes.size();
    QStringList first;
    for (const TBaseShape *shape : std::as_const(cad.Shapes))
        allGUIDs(shape, first);
    // Into an empty plan the shapes keep the GUIDs of their file.
    EXPECT_EQ(first, fileGUIDs);

    ASSERT_TRUE(cad.ImportFromZOKCAD(file, pt(0, 0), pt(42, 29.7f), true, false));
    // The second merge goes into a plan that already has these GUIDs, so its shapes need new ones,
    // down to their parts.
    ASSERT_EQ(cad.Shapes.size(), 2 * once);
    QStringList all;
    for (const TBaseShape *shape : std::as_const(cad.Shapes))
        allGUIDs(shape, all);
    QSet<QString> distinct(all.begin(), all.end());
    distinct.remove(QString());
    // Parts without a GUID share the empty string, so that one is taken out on both sides. With 10
    // entries, 2 of them empty, 8 distinct GUIDs are required.
    EXPECT_EQ(distinct.size(), all.size() - all.count(QString()));
    // A deletion by GUID now reaches the copy it names, not the first shape of the file.
    const QString second = cad.Shapes[once]->FGUID;
    cad.DeleteShape(second);
    EXPECT_EQ(cad.Shapes.size(), 2 * once - 1);
    EXPECT_EQ(cad.Shapes[0]->FGUID, first.first());
}

// ---- Damaged merge files ----

QByteArray smallPlan()
{
    // The truncation loop runs one merge for each byte of this plan, so adding shapes here
    // lengthens the test by more than their number suggests.
    TZokCad s(&platform::canvas::ConverterScreenDensity());
    fillPlan(s, 4);
    addBasicShapes(s, 20, 0);
    addGroupShapes(s, 40, 0);
    addWallShapes(s, 20, 0);
    return planFileBytes(s);
}

// A plan file whose section count item (3002 layers, 4002 shapes) claims Count records.
QByteArray planWithCount(int countId, double count)
{
    TMemoryStream s;
    WriteRawValue(s, 1002, TRawVariant::LongWord(21121978));
    WriteRawValue(s, 2998, TRawVariant::LongWord(21121978));
    WriteRawValue(s, 1001, TRawVariant::Byte(0));
    // The layer section comes first: the reader looks for it before the shapes.
    WriteRawValue(s, 3000, TRawVariant::Int8(-1));
    // The section that isn't under test gets a valid count of zero, so the reader gets past it to
    // the shapes.
    WriteRawValue(s, 3002, countId == 3002 ? TRawVariant(count) : TRawVariant::Int64(0));
    WriteRawValue(s, 3001, TRawVariant::Int8(-1));
    if (countId == 4002) {
        WriteRawValue(s, 4000, TRawVariant::Int8(-1));
        // The count is written as a floating-point item because integer items hold 32 bits in the
        // file, and the counts used are larger.
        WriteRawValue(s, 4002, TRawVariant(count));
        WriteRawValue(s, 4001, TRawVariant::Int8(-1));
    }
    return s.Data();
}

TEST_F(PlanFileMerge, DamagedFilesLoadOrRaiseWithEverythingReleased)
{
    setAllDefaultFlags(cad, true);
    // One flag is off among those that are on, so a restore that sets them all alike shows up as a
    // difference.
    cad.DefaultDoorOptions.UseOptions = false;
    const QString flags = defaultFlags(cad);
    int failures = 0;
    const auto mergeBytes = [&](const QByteArray &bytes, const char *what, qsizetype detail) {
        cad.Clear();
        TMemoryStream stream(bytes);
        TMyPoint page;
        try {
            // Loading and raising the library's exception are both accepted here; an exception of
            // another type leaves the lambda and fails the test.
            cad.ImportFromStream(stream, page);
        } catch (const platform::rtl::Exception &) {
        }
        const bool released = !cad.UndoBlocked() && !cad.FShapesCountEventMutex
            && !cad.FDocumentModifiedMutex && cad._impLayers.isEmpty()
            && cad.FShapeReadDepth == 0 && defaultFlags(cad) == flags;
        // Each failure is counted, but just the first five are reported, which keeps thousands of
        // truncations from flooding the output.
        if (!released && failures++ < 5)
            ADD_FAILURE() << what << " " << detail << " left a hold, layers or options behind";
    };
    const QByteArray bytes = smallPlan();
    // The range includes both ends: the empty stream at 0 and the whole plan at bytes.size().
    for (qsizetype n = 0; n <= bytes.size(); ++n)
        mergeBytes(bytes.left(n), "truncation", n);
    // 2^31 is one more than a signed 32-bit integer can hold, and 2^40 cut to 32 bits would be 0,
    // so a reader that narrows the count too early would misjudge both.
    for (const int id : { 3002, 4002 })
        for (const double count : { 2147483648.0, 1099511627776.0 })
            mergeBytes(planWithCount(id, count), "count", qsizetype(count));
    cad.Clear();
    EXPECT_EQ(defaultFlags(cad), flags);

    // Through the file form, whose guard releases the stream and the holds on a raise.
    const QString file = path("count.zokcad");
    writeFile(file, planWithCount(4002, 1099511627776.0));
    fiveShapes();
    const QString before = defaultFlags(cad);
    // Here the raise itself is required, unlike in the loop above.
    EXPECT_THROW(cad.ImportFromZOKCAD(file, pt(0, 0), pt(1, 1), true, true),
        platform::rtl::Exception);
    expectReleased(before);
    // Grouping was asked for, yet the raise leaves no group behind, not even an empty one.
    EXPECT_EQ(cad.Shapes.size(), 5);
}

} // namespace
