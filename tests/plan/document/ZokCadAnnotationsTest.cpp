// Texts laid out again after the plan scale changed, wherever the plan holds them.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/TextObject.h"
#include "platform/canvas/RecordingCanvas.h"

#include <gtest/gtest.h>

using namespace plan;
using namespace plantest;

namespace {

struct Annotations : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;

    void SetUp() override { cad.SetRatio(100); }
    // A laid-out text of 6 mm made at the current scale, which it ignores.
    TTextObject *text()
    {
        auto *t = dynamic_cast<TTextObject *>(cad.NewShape(soText));
        t->FText = QStringLiteral("Flur 2");
        t->FSizeinMM = 6;
        t->FOriginRatio = cad.Ratio();
        t->AddPoint(MyPoint(3, 4));
        t->ReBuild();
        return t;
    }
    template <class T> T *holding(TBaseShape *AChild)
    {
        auto *holder = dynamic_cast<T *>(
            cad.NewShape(std::is_same_v<T, TGroupedObject> ? soGroup : soContainer));
        holder->AddShape(AChild);
        return holder;
    }
};

// Texts at the top, in a group, in a container and in a group inside a container get the new
// size and the layout of a top-level text.
TEST_F(Annotations, RatioChangeLaysOutTextsInGroupsAndContainers)
{
    TTextObject *top = text();
    cad.AddShape(top);
    const struct
    {
        const char *Where;
        TTextObject *Text;
    } cases[] = {
        { "in a group", text() },
        { "in a container", text() },
        { "in a group in a container", text() },
    };
    cad.AddShape(holding<TGroupedObject>(cases[0].Text));
    cad.AddShape(holding<TContainerObject>(cases[1].Text));
    cad.AddShape(holding<TContainerObject>(holding<TGroupedObject>(cases[2].Text)));

    cad.SetRatio(200);
    cad.UpdateTextAfterRatioChanged();
    ASSERT_DOUBLE_EQ(top->FSizeinMM, 3);
    ASSERT_GT(top->Points.size(), 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Where);
        EXPECT_DOUBLE_EQ(c.Text->FSizeinMM, 3);
        EXPECT_EQ(c.Text->FOriginRatio, 200);
        EXPECT_EQ(c.Text->Points, top->Points);
        EXPECT_EQ(c.Text->TextInfo.Glyphs.size(), top->TextInfo.Glyphs.size());
    }
}

// Shapes draw their names under the selection frame only while the last paint counted at
// most 100 selected shapes; a selection that grows after that paint changes nothing until the
// next one.
TEST(SelectionDetails, FollowTheLastPaintsCountOfSelectedShapes)
{
    const QString name = QStringLiteral("Schacht 4");
    auto namesDrawn = [&](TBaseShape &AShape) {
        platform::canvas::TRecordingCanvas canvas(800, 600);
        AShape.Draw(canvas, true, false, false, false, false, true);
        int count = 0;
        for (const auto &call : canvas.CallsNamed(QStringLiteral("TextOut")))
            count += call.Text == name ? 1 : 0;
        return count;
    };
    for (const int selected : { 0, 99, 100, 101, 150 }) {
        SCOPED_TRACE(selected);
        ConverterFixture f;
        TZokCad &cad = *f.cad;
        cad.SetRatio(100);
        for (int i = 0; i < std::max(selected, 120); ++i)
            cad.AddShape(soRectangle, { MyPoint(i, 0), MyPoint(i + 0.5f, 1) })
                ->SetSelected(i < selected);
        TBaseShape *probe = cad.AddShape(soPolyLine, { MyPoint(1, 2), MyPoint(3, 3) });
        probe->FName = name;
        cad.Paint();
        // The probe and every other shape selected after the paint.
        for (TBaseShape *s : std::as_const(cad.Shapes))
            s->SetSelected(true);
        EXPECT_EQ(namesDrawn(*probe), selected <= 100 ? 1 : 0);
        cad.Paint();
        EXPECT_EQ(namesDrawn(*probe), 0) << "the next paint counts them all";
    }
}

} // namespace
