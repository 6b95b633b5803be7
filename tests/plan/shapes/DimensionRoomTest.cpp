// Room labels: the second line, the label rectangle, fills with and without border, the hit
// test and the export.
#include "ShapeDrawFixture.h"

#include "plan/shapes/DimensionRoom.h"
#include "plan/shapes/ShapeFactory.h"

#include <cmath>

using namespace plan;

namespace {

struct DimensionRoomTest : ShapeDrawFixture
{
    // The plan owns the room once it is added, so the tests keep plain references. The pen and
    // fill colours are fixed to differ, which lets the fill tests tell border from area.
    TDimensionRoom *room(const QList<TMyPoint> &points)
    {
        auto *r = dynamic_cast<TDimensionRoom *>(cad.NewShape(soDimRoom));
        r->FColorIndex = 0;
        r->FPen.Color = 0x000000;
        r->FBrush.Color = 0x40C0FF;
        for (const TMyPoint &p : points)
            r->AddPoint(p);
        cad.AddShape(r);
        return r;
    }
    TDimensionRoom *rect(float x, float y, float w, float h)
    {
        return room({ MyPoint(x, y), MyPoint(x + w, y), MyPoint(x + w, y + h), MyPoint(x, y + h) });
    }
    // clear() also empties the canvas's record of calls, so the texts found afterwards come from
    // this one drawing.
    void draw(TDimensionRoom &r)
    {
        clear();
        r.Draw(canvas, false, false, false, false, false, false);
    }
};

TEST_F(DimensionRoomTest, SecondLineShowsTheAreaOrTheFreeText)
{
    struct Case
    {
        const char *what;
        QList<TMyPoint> points;
        int accuracy;
        bool area;
        QString sublabel;
        QString expected;
    };
    const QList<TMyPoint> r4 = { MyPoint(0, 0), MyPoint(4, 0), MyPoint(4, 2.5f), MyPoint(0, 2.5f) };
    const QList<TMyPoint> third
        = { MyPoint(0, 0), MyPoint(3.333f, 0), MyPoint(3.333f, 1), MyPoint(0, 1) };
    // r4 measures 4 by 2.5, which gives 10, shown without decimals even at accuracy 2. The other
    // rectangle measures 3.333 by 1: accuracy 0 shows 3 and accuracy 2 shows 3,33 with a decimal
    // comma. Three points on one diagonal enclose nothing and must give 0.
    const Case cases[] = {
        { "area", r4, 2, true, QString(), QStringLiteral("10 m²") },
        { "area rounded to no decimals", third, 0, true, QString(), QStringLiteral("3 m²") },
        { "area with two decimals", third, 2, true, QString(), QStringLiteral("3,33 m²") },
        { "the area wins over the text", r4, 2, true, QStringLiteral("Flur"),
            QStringLiteral("10 m²") },
        { "the free text", r4, 2, false, QStringLiteral("Flur"), QStringLiteral("Flur") },
        { "none", r4, 2, false, QString(), QString() },
        { "zero area", { MyPoint(1, 1), MyPoint(2, 2), MyPoint(3, 3) }, 2, true, QString(),
            QStringLiteral("0 m²") },
    };
    for (const Case &c : cases) {
        // The accuracy belongs to the plan, not to the room, so it has to be set before the text
        // is asked for. It is put back to 2 after the loop.
        cad.Accuracy = c.accuracy;
        TDimensionRoom &r = *room(c.points);
        r.FSubLabelArea = c.area;
        r.FSubLabel = c.sublabel;
        r.FLabel = QStringLiteral("Raum (1)");
        EXPECT_EQ(r.SecondLine(), c.expected) << c.what;
        draw(r);
        QStringList texts;
        for (const auto &call : canvas.CallsNamed(QStringLiteral("TextOut")))
            texts << call.Text;
        QStringList want { QStringLiteral("Raum (1)") };
        // An empty second line must cause no TextOut call at all, not a call with an empty text.
        if (!c.expected.isEmpty())
            want << c.expected;
        EXPECT_EQ(texts, want) << c.what;
        const TMyRect rect = r.GetLabelRect(canvas, false);
        const TMyPoint centre = r.GetCenterPoint();
        // y grows downwards. The first line stands on the centre, so without a second line the
        // rectangle ends exactly there; with one it reaches below.
        if (c.expected.isEmpty()) {
            EXPECT_DOUBLE_EQ(rect.Bottom, centre.Y) << c.what;
        } else {
            EXPECT_GT(rect.Bottom, centre.Y) << c.what;
        }
        EXPECT_LT(rect.Top, centre.Y);
    }
    cad.Accuracy = 2;
}

TEST_F(DimensionRoomTest, LabelsSitAboveAndBelowTheCentre)
{
    TDimensionRoom &r = *rect(1, 1, 6, 4);
    r.FLabel = QStringLiteral("Büro");
    draw(r);
    const auto calls = canvas.CallsNamed(QStringLiteral("TextOut"));
    ASSERT_EQ(calls.size(), 2);
    const int first = calls[0].FontHeight, second = calls[1].FontHeight;
    EXPECT_EQ(first, cad.GetFontSize(3.0, canvas, false));
    // The second line has 70 percent of the first one's height. Heights are negative here: with
    // -20 the second gets -14, and the first line's top at c.y() - 20 puts its lower end on the
    // centre.
    EXPECT_EQ(second, int(std::lrint(first / 100.0 * 70)));
    const TPoint c = MyPointToPoint(cad.DrawPointFromLogical(MyPoint(4, 3)));
    EXPECT_EQ(calls[0].Args[1], c.y() + first) << "the first line ends at the centre";
    EXPECT_EQ(calls[1].Args[1], c.y()) << "the second line starts there";
    // The width has to be measured in the first line's size, so that height is set again. The 1.5
    // pixels allow for rounding when the text is centred.
    canvas.Font().SetHeight(first);
    EXPECT_NEAR(calls[0].Args[0] + canvas.TextWidth(QStringLiteral("Büro")) / 2.0, c.x(), 1.5);
}

// Fills with and without border, pixel for pixel against the polygon drawn by hand.
TEST_F(DimensionRoomTest, FilledRoomsWithAndWithoutBorder)
{
    for (bool border : { true, false }) {
        TDimensionRoom &r = *rect(1, 1, 5, 3);
        // With no area, free text or label, the picture holds just the polygon and can be compared
        // pixel for pixel.
        r.FSubLabelArea = false;
        r.FDrawBorder = border;
        draw(r);
        EXPECT_EQ(canvas.Pen().Color, 0u) << "the pen has its colour again";
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        platform::canvas::TCanvas expected(&image);
        // Without a border the edge is drawn in the fill colour, so the shape keeps its size. The
        // room has to change the pen for this and restore it, hence the check that it is 0 again.
        expected.Pen().Color = border ? 0x000000 : 0x40C0FF;
        expected.Brush().Color = 0x40C0FF;
        QList<QPoint> corners;
        for (const TMyPoint &p : r.Points)
            corners << MyPointToPoint(cad.DrawPointFromLogical(p));
        expected.Polygon(corners);
        // Painting has to be finished before the image is compared.
        expected.FinishPainting();
        EXPECT_EQ(canvas.Picture(), image) << "border " << border;
        screenshot(border ? QStringLiteral("room-filled-border.png")
                          : QStringLiteral("room-filled-no-border.png"));
    }
    TDimensionRoom &labelled = *rect(1, 1, 8, 5);
    labelled.FLabel = QStringLiteral("Küche");
    draw(labelled);
    screenshot(QStringLiteral("room-labels.png"));
}

TEST_F(DimensionRoomTest, OutlinedRoomsAreHitOnTheOutlineAndTheLabelsOnly)
{
    TDimensionRoom &r = *rect(1, 1, 6, 4);
    r.FLabel = QStringLiteral("Lager");
    r.FSolidFuellung = false;
    r.FDrawBorder = false;
    draw(r);
    // Only the labels: nothing along the outline.
    const TPoint corner = MyPointToPoint(cad.DrawPointFromLogical(MyPoint(1, 1)));
    // The 3 by 3 pixels around one corner stay blank, as neither fill nor border is on.
    EXPECT_EQ(inkedCount(QRect(corner.x() - 1, corner.y() - 1, 3, 3)), 0);
    EXPECT_EQ(canvas.CallsNamed(QStringLiteral("TextOut")).size(), 2);
    TBaseShape *hit = nullptr;
    // The room spans (1, 1) to (7, 5) with its centre at (4, 3). The first label stands just above
    // the centre, so y = 2.95 meets it. The right edge at x = 7 is hit although no border is
    // drawn.
    EXPECT_FALSE(r.IsClicked(MyPoint(2, 4), &canvas, hit, 3)) << "inside, away from the labels";
    EXPECT_TRUE(r.IsClicked(MyPoint(4, 2.95f), &canvas, hit, 3)) << "on the first label";
    EXPECT_TRUE(r.IsClicked(MyPoint(7, 3), &canvas, hit, 3)) << "on the outline";
    // With the fill on, the same inner point counts as a hit, while x = 8 lies one unit past the
    // right edge.
    r.FSolidFuellung = true;
    EXPECT_TRUE(r.IsClicked(MyPoint(2, 4), &canvas, hit, 3));
    EXPECT_FALSE(r.IsClicked(MyPoint(8, 4), &canvas, hit, 3));

    TDimensionRoom &flat = *room({ MyPoint(1, 1), MyPoint(2, 2), MyPoint(3, 3) });
    EXPECT_FALSE(flat.IsClicked(MyPoint(2, 2.5f), &canvas, hit, 3)) << "zero area has no inside";
    // The bounds must stay finite even though the area is zero.
    EXPECT_TRUE(std::isfinite(flat.GetTopLeft().X));
}

TEST_F(DimensionRoomTest, ExportHasTheFillAndBothLines)
{
    TDimensionRoom &r = *rect(0, 0, 4, 2.5f);
    r.FLabel = QStringLiteral("Bad");
    r.CreateExportItems();
    const auto &items = cad.ExportUtil.ExportItems;
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].ItemType, epMultiFillPoly);
    EXPECT_EQ(items[0].FColor, 0x40C0FFu);
    // The four corners become five points.
    EXPECT_EQ(items[0].MultiPoints.size(), 5);
    EXPECT_EQ(items[1].FText, QStringLiteral("Bad"));
    EXPECT_EQ(items[2].FText, QStringLiteral("10 m²"));
    EXPECT_EQ(items[1].Angle, 0);
    EXPECT_GT(items[1].FFontHeight, items[2].FFontHeight);
}

TEST_F(DimensionRoomTest, PreviewShowsTheLastAndTheClosingEdge)
{
    // The triangle has sides of 5 and 3 at a right angle, so its area is 7.5. The last edge is 3
    // long, and the closing edge back to the first point is the root of 25 + 9, about 5.83.
    TDimensionRoom &r = *room({ MyPoint(1, 1), MyPoint(6, 1), MyPoint(6, 4) });
    r.FLabel = QStringLiteral("Neu");
    clear();
    r.DrawWhileCreating(canvas, 0);
    QStringList texts;
    for (const auto &call : canvas.CallsNamed(QStringLiteral("TextOut")))
        texts << call.Text;
    EXPECT_TRUE(texts.contains(QStringLiteral("Neu")));
    EXPECT_TRUE(texts.contains(QStringLiteral("7,5 m²")));
    EXPECT_TRUE(texts.contains(QStringLiteral("3 m"))) << qPrintable(texts.join(QLatin1Char('|')));
    EXPECT_TRUE(texts.contains(QStringLiteral("5,83 m"))) << "the closing edge";
}

TEST_F(DimensionRoomTest, TheControlCountsItsRoomLabels)
{
    EXPECT_EQ(cad.CountDimensionRooms(), 0);
    rect(0, 0, 1, 1);
    // A plain line stands between the two rooms, so counting all shapes would give 3 and not 2.
    add(shape({ QPoint(0, 0), QPoint(10, 10) }));
    rect(2, 2, 1, 1);
    EXPECT_EQ(cad.CountDimensionRooms(), 2);
}

} // namespace
