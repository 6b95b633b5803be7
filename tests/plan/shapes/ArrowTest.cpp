// Arrows and escape areas: the four arrow outlines, their drawing, hits and export, the
// options both take on creation, and their stored forms.
#include "ShapeDrawFixture.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/PlanValueStream.h"
#include "plan/shapes/Arrow.h"
#include "plan/shapes/ShapeFactory.h"
#include "platform/canvas/Bitmap.h"

#include <cmath>
#include <limits>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

// Used as coordinates of an arrow's ends, from which no outline can be computed.
constexpr float fnan = std::numeric_limits<float>::quiet_NaN();
constexpr float finf = std::numeric_limits<float>::infinity();

struct ArrowShapes : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    void SetUp() override { cad.SetRatio(100); }

    // The order of the two points sets the direction: the tail goes in first, the tip second. The
    // arrow is returned without an outline, which appears only once something builds it.
    std::unique_ptr<TArrow> arrow(const TMyPoint &tail, const TMyPoint &tip, int form)
    {
        std::unique_ptr<TArrow> a(dynamic_cast<TArrow *>(cad.NewShape(soArrow)));
        a->SetArrowType(form);
        a->AddPoint(tail);
        a->AddPoint(tip);
        return a;
    }
    // Returns a copy, so the points outlive the arrow when a test passes in a temporary one.
    static TArrMyPoint outline(TArrow &a)
    {
        a.BuildArrowDrawPoints();
        return a.ArrowDrawPoints();
    }
};

TEST_F(ArrowShapes, StraightOutlineToThreeDecimals)
{
    const auto a = arrow(MyPoint(0, 0), MyPoint(10, 0), 0);
    // The outline starts at the tip, runs along the negative side to the tail and returns on the
    // positive side. With a length of 10, the head's half width is 44.4 % = 4.440 and the shaft's
    // is 12.79 % = 1.279.
    const TArrMyPoint expected { MyPoint(10, 0), MyPoint(5.560f, -4.440f), MyPoint(2.304f, -4.440f),
        MyPoint(5.449f, -1.279f), MyPoint(0, -1.279f), MyPoint(0, 1.279f), MyPoint(5.449f, 1.279f),
        MyPoint(2.304f, 4.440f), MyPoint(5.560f, 4.440f) };
    const TArrMyPoint got = outline(*a);
    ASSERT_EQ(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        // The tolerance is half a unit of the third decimal.
        EXPECT_NEAR(got[i].X, expected[i].X, 5e-4) << i;
        EXPECT_NEAR(got[i].Y, expected[i].Y, 5e-4) << i;
    }
    // Building the outline also fills HelpPoints with the same nine points.
    ASSERT_EQ(a->HelpPoints.size(), 9);
    EXPECT_FLOAT_EQ(a->HelpPoints[1].X, got[1].X);
}

TEST_F(ArrowShapes, FormsMirrorAcrossTheAxisAndFollowTheEnds)
{
    // In per cent of L along the axis (a) and across it (s, positive to +90 degrees of travel).
    struct Case
    {
        int form;
        qsizetype count;
        // Points 0 to 3 and the last three belong to the head and its joints with the shaft. The
        // bar replaces the two tail points of form 0, so four bar points give 4 + 4 + 3 = 11 and
        // six give 13.
        QList<QPair<double, double>> bar; // points 4.. of the tail
    };
    const Case cases[] = {
        { 1, 11, { { 12.79, -12.79 }, { 12.79, -62.21 }, { -12.79, -62.21 }, { -12.79, 12.79 } } },
        { 2, 11, { { -12.79, -12.79 }, { -12.79, 62.21 }, { 12.79, 62.21 }, { 12.79, 12.79 } } },
        { 3, 13,
            { { 12.79, -12.79 }, { 12.79, -62.21 }, { -12.79, -62.21 }, { -12.79, 62.21 },
                { 12.79, 62.21 }, { 12.79, 12.79 } } },
    };
    for (const Case &c : cases) {
        // Tail at (0, 0), tip at (100, 0): a is X, s is Y.
        const auto a = arrow(MyPoint(0, 0), MyPoint(100, 0), c.form);
        const TArrMyPoint got = outline(*a);
        ASSERT_EQ(got.size(), c.count) << c.form;
        for (qsizetype i = 0; i < c.bar.size(); ++i) {
            EXPECT_NEAR(got[4 + i].X, c.bar[i].first, 0.01) << c.form << " point " << 4 + i;
            EXPECT_NEAR(got[4 + i].Y, c.bar[i].second, 0.01) << c.form << " point " << 4 + i;
        }
    }
    // Forms 1 and 2 are mirror images, form 3 is symmetric.
    const TArrMyPoint one = outline(*arrow(MyPoint(0, 0), MyPoint(100, 0), 1));
    const TArrMyPoint two = outline(*arrow(MyPoint(0, 0), MyPoint(100, 0), 2));
    // The mirrored outline runs the other way round, so each point is looked for anywhere in the
    // second outline and not at the same index.
    for (const TMyPoint &p : one) {
        const bool mirrored = std::any_of(two.cbegin(), two.cend(), [&](const TMyPoint &q) {
            return std::abs(q.X - p.X) < 1e-3 && std::abs(q.Y + p.Y) < 1e-3;
        });
        EXPECT_TRUE(mirrored) << p.X << "," << p.Y;
    }
    const TArrMyPoint three = outline(*arrow(MyPoint(0, 0), MyPoint(100, 0), 3));
    // Point 0 is the tip and its own mirror image, which the modulo provides: 13 % 13 = 0. After
    // it, 1 pairs with 12, 2 with 11 and so on.
    for (qsizetype i = 0; i < three.size(); ++i) {
        EXPECT_NEAR(three[i].X, three[(13 - i) % 13].X, 1e-3) << i;
        EXPECT_NEAR(three[i].Y, -three[(13 - i) % 13].Y, 1e-3) << i;
    }
    // Swapped ends turn the arrow round; a longer arrow is the same shape larger.
    const TArrMyPoint back = outline(*arrow(MyPoint(10, 0), MyPoint(0, 0), 0));
    // Turning the point (5.560, -4.440) by 180 degrees about the middle (5, 0) gives (4.440,
    // 4.440).
    EXPECT_NEAR(back[1].X, 4.440, 1e-3);
    EXPECT_NEAR(back[1].Y, 4.440, 1e-3);
    const TArrMyPoint twice = outline(*arrow(MyPoint(0, 0), MyPoint(20, 0), 0));
    // Twice the length doubles the coordinate: 2 * 2.304 = 4.608.
    EXPECT_NEAR(twice[2].X, 4.608, 1e-3);
}

TEST_F(ArrowShapes, ZeroLengthOrUnknownFormKeepsTheLastOutline)
{
    auto a = arrow(MyPoint(0, 0), MyPoint(10, 0), 0);
    EXPECT_TRUE(a->ArrowDrawPoints().isEmpty());
    TBaseShape *clicked = nullptr;
    // The point lies on the shaft, but a hit test does not build the outline itself.
    EXPECT_FALSE(a->IsClicked(MyPoint(5, 0), nullptr, clicked, 0)) << "never built: no outline";
    // Exporting does build it, which also provides the outline the loop below compares with.
    a->CreateExportItems();
    EXPECT_EQ(cad.ExportUtil.ExportItems.size(), 9) << "nine sides, closed";
    const TArrMyPoint built = a->ArrowDrawPoints();
    // The cases are a zero length, the forms 4 and -1 on either side of the range 0 to 3, a NaN
    // and an infinity. None of them may touch the outline built before.
    for (const auto &[tail, tip, form] : { std::tuple { MyPoint(3, 3), MyPoint(3, 3), 0 },
             std::tuple { MyPoint(0, 0), MyPoint(20, 0), 4 }, std::tuple { MyPoint(0, 0), MyPoint(20, 0), -1 },
             std::tuple { MyPoint(fnan, 0), MyPoint(20, 0), 0 }, std::tuple { MyPoint(0, 0), MyPoint(finf, 0), 0 } }) {
        a->Points = { tail, tip };
        a->SetArrowType(form);
        EXPECT_EQ(outline(*a), built) << form;
    }
    // An arrow of zero length that never had an outline draws and exports nothing.
    auto zero = arrow(MyPoint(3, 3), MyPoint(3, 3), 0);
    zero->CreateExportItems();
    // The list still held the first arrow's nine items, so an export has to clear it even when it
    // adds nothing.
    EXPECT_TRUE(cad.ExportUtil.ExportItems.isEmpty());
    platform::canvas::TBitmap picture { 100, 100 };
    EXPECT_NO_THROW(zero->Draw(picture.Canvas(), true, true, false, false, false, false));
    EXPECT_TRUE(zero->ArrowDrawPoints().isEmpty());
    EXPECT_TRUE(f.messages().isEmpty());
}

TEST_F(ArrowShapes, CreationTakesTheOptions)
{
    auto plain = arrow(MyPoint(0, 0), MyPoint(1, 0), 0);
    EXPECT_EQ(plain->FSymbolID, 10);
    EXPECT_FALSE(plain->FShowInLegende);
    EXPECT_EQ(plain->ArrowType(), 0);
    std::unique_ptr<TBaseShape> area(cad.NewShape(soEscape));
    EXPECT_TRUE(dynamic_cast<TEscapeArea *>(area.get()));
    EXPECT_TRUE(area->FSymbolName.isEmpty());
    EXPECT_TRUE(area->F_SP[0].isEmpty());
    EXPECT_EQ(cad.GetShapeType(area.get()), soEscape);

    // The two symbols lie on either side of the limit: 7 is taken over together with the legend
    // flag, while 1000 leaves the defaults, 10 for the arrow and 0 for the area, and no legend
    // entry. The names and colours are taken in both cases.
    for (const int symbol : { 7, 1000 }) {
        auto &ao = cad.DefaultArrowOptions;
        ao.UseOptions = true;
        ao.ArrowType = 3;
        ao.PenColor = 0x112233;
        ao.BrushColor = 0x445566;
        ao.Name = QStringLiteral("Pfeil");
        ao.SymbolID = symbol;
        ao.ShowInLegende = true;
        ao.F_SP10 = QStringLiteral("arrow");
        auto &eo = cad.DefaultEscapeAreaOptions;
        eo.UseOptions = true;
        eo.FillColor = 0x00AA00;
        eo.Name = QStringLiteral("Sammelplatz");
        eo.SymbolID = symbol;
        eo.ShowInLegende = true;
        eo.F_SP1 = QStringLiteral("assembly");
        std::unique_ptr<TBaseShape> a(cad.NewShape(soArrow));
        std::unique_ptr<TBaseShape> e(cad.NewShape(soEscape));
        // Switched off before the checks, so the shapes have to hold the values themselves.
        ao.UseOptions = eo.UseOptions = false;
        EXPECT_EQ(dynamic_cast<TArrow &>(*a).ArrowType(), 3);
        EXPECT_EQ(a->FArrowType, 0) << "the line-end heads stay apart";
        EXPECT_EQ(a->GetDrawColor(), 0x112233u);
        EXPECT_EQ(a->GetBrushColor(), 0x445566u);
        EXPECT_EQ(a->FSymbolName, QStringLiteral("Pfeil"));
        // The options count these texts from 1 and the array from 0, so F_SP10 lands in F_SP[9]
        // and F_SP1 in F_SP[0].
        EXPECT_EQ(a->F_SP[9], QStringLiteral("arrow"));
        // The area has a single fill colour option, which sets both the pen and the brush.
        EXPECT_EQ(e->GetDrawColor(), 0x00AA00u);
        EXPECT_EQ(e->GetBrushColor(), 0x00AA00u);
        EXPECT_EQ(e->FSymbolName, QStringLiteral("Sammelplatz"));
        EXPECT_EQ(e->F_SP[0], QStringLiteral("assembly"));
        EXPECT_EQ(a->FSymbolID, symbol < 1000 ? 7 : 10) << symbol;
        EXPECT_EQ(a->FShowInLegende, symbol < 1000) << symbol;
        EXPECT_EQ(e->FSymbolID, symbol < 1000 ? 7 : 0) << symbol;
        EXPECT_EQ(e->FShowInLegende, symbol < 1000) << symbol;
    }
}

TEST_F(ArrowShapes, StoredFormsBothWays)
{
    auto a = arrow(MyPoint(1, 2), MyPoint(5, 2), 2);
    // Differs from the arrow's form 2, so a mix-up of the two fields on saving or loading would
    // show.
    a->FArrowType = 3; // the base's line-end heads
    TMemoryStream common;
    a->TBaseShape::SaveToRaw(common, 12, a->DetailSaveMode(), 0);
    TMemoryStream out;
    a->SaveToRaw(out, 12, a->DetailSaveMode(), 0);
    TMemoryStream tail;
    // The form comes first, then the closing item with the shape ID, 10 bytes each. The whole
    // record has to equal the base part plus these 20 bytes.
    tail.WriteInt32(28002);
    tail.WriteUInt16(3);
    tail.WriteInt32(2);
    tail.WriteInt32(28001);
    tail.WriteUInt16(3);
    tail.WriteInt32(12);
    EXPECT_EQ(out.Data(), common.Data() + tail.Data());
    // Writing left the position at the end, so the stream is rewound before the read.
    out.SetPosition(0);
    CreateAdditionalValues();
    std::unique_ptr<TBaseShape> back(cad.NewShape(soArrow));
    back->LoadFromRaw(out, 12, 2015);
    EXPECT_EQ(dynamic_cast<TArrow &>(*back).ArrowType(), 2);
    EXPECT_EQ(back->FArrowType, 3);
    EXPECT_EQ(back->Points, a->Points);

    const QByteArray bytes = QByteArray(10, '\0') + deviceRecord(*a, false);
    QByteArray block;
    for (const plantest::Block &b : blocksOf(bytes))
        if (b.tag == 10006)
            block = bytes.mid(b.offset, b.size);
    // The class block holds the bare form as an Int32, without ID or type word.
    TMemoryStream expected;
    expected.WriteInt32(2);
    EXPECT_EQ(block, expected.Data());
    const auto read = readDeviceRecord(cad, deviceRecord(*a, false));
    ASSERT_TRUE(dynamic_cast<TArrow *>(read.get()));
    EXPECT_EQ(dynamic_cast<TArrow &>(*read).ArrowType(), 2);
    EXPECT_EQ(read->FArrowType, 3);
    std::unique_ptr<TBaseShape> copy(cad.NewShape(soArrow));
    copy->Assign(a.get());
    EXPECT_EQ(dynamic_cast<TArrow &>(*copy).ArrowType(), 2);

    // The escape area stores the polygon's record under its own type word.
    std::unique_ptr<TBaseShape> e(cad.NewShape(soEscape));
    e->AddPoint(MyPoint(0, 0));
    e->AddPoint(MyPoint(1, 0));
    e->AddPoint(MyPoint(1, 1));
    TMemoryStream area;
    e->SaveToRaw(area, 3, e->DetailSaveMode(), 0);
    const QByteArray rec = area.Data();
    EXPECT_EQ(rec.left(8), QByteArray::fromHex("9e0f000012001400")) << "3998, Word, 20";
    // Little-endian bytes again: item 12001, type word 3, then the shape ID 3. The area thus
    // closes with another item than the arrow's 28001.
    EXPECT_EQ(rec.right(10), QByteArray::fromHex("e12e00000300") + QByteArray::fromHex("03000000"));
}

struct ArrowDraw : ShapeDrawFixture
{
};

TEST_F(ArrowDraw, FourFormsFilledAndHitInsideTheirOutline)
{
    for (int form = 0; form < 4; ++form) {
        auto *a = dynamic_cast<TArrow *>(cad.NewShape(soArrow));
        a->FColorIndex = 0;
        a->FBrushColorIndex = 0;
        a->FBrush.Color = 0x00AA00;
        a->SetArrowType(form);
        a->AddPoint(at(100, 150));
        a->AddPoint(at(300, 150));
        cad.AddShape(a);
        // Wipes the canvas, so that ink from the form before cannot satisfy the checks.
        clear();
        a->Draw(canvas, false, false, false, false, false, false);
        screenshot(QStringLiteral("arrow-form%1.png").arg(form));
        // The shaft (12.79 % of 200 px to each side) and the head are filled.
        EXPECT_EQ(pixel(150, 150), 0x00AA00u) << form;
        // This pixel lies 50 px off the axis and 60 px behind the tip, inside the head, whose edge
        // runs back at 45 degrees.
        EXPECT_EQ(pixel(240, 100), 0x00AA00u) << form << " the head";
        EXPECT_FALSE(inked(150, 120)) << form << " beside the shaft";
        // Forms 1 and 3 reach to the negative side at the tail, 2 and 3 to the positive.
        EXPECT_EQ(inked(100, 40), form == 1 || form == 3) << form;
        EXPECT_EQ(inked(100, 260), form == 2 || form == 3) << form;
        TBaseShape *clicked = nullptr;
        EXPECT_TRUE(a->IsClicked(at(150, 150), &canvas, clicked, 0)) << form;
        // The shaft ends about 25.6 px from the axis, so a click 30 px away has to miss.
        EXPECT_FALSE(a->IsClicked(at(150, 120), &canvas, clicked, 0)) << form;
        // The drawing's list holds the raw pointer, so the shape is taken out before it is
        // deleted; otherwise a dangling pointer would stay behind.
        cad.Shapes.removeOne(a);
        delete a;
    }
}

} // namespace
