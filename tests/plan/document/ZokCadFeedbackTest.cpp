// What the editor draws over the plan while the user works: the hint panel, labels, the
// measuring tools, the note hover box, the keyboard input boxes and the wall hint panel.
#include "tests/plan/files/PlanFileFixture.h"
#include "tests/support/TestSupport.h"

#include "plan/core/GraphicOps.h"
#include "plan/shapes/NoteObject.h"
#include "plan/shapes/Wall.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/ColorAdjustLuma.h"
#include "platform/canvas/RecordingCanvas.h"
#include "platform/rtl/RegionalSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <cmath>
#include <memory>

using namespace plan;
using namespace plantest;
using platform::canvas::ColorAdjustLuma;
using platform::canvas::TCanvas;
using platform::canvas::TRecordingCanvas;
using platform::canvas::ToQColor;

namespace {

// Base fixture for the drawing tests, which check the feedback in two ways. Some hand a
// TRecordingCanvas to a single Draw method and compare the recorded texts, coordinates, pens and
// brushes; others paint real pixels, probe a few of them and save the picture for a person to look
// at. Both work on the same plan control, so a test that changes its language, rulers or ratio has
// to set them again before a later step that depends on them.
struct Feedback : ::testing::Test
{
    // Declared before cad because members are initialised in declaration order and the reference
    // is taken from this fixture's control.
    ConverterFixture f;
    TZokCad &cad = *f.cad;

    // The format information is switched off so that it does not add its own pixels to the
    // pictures the tests probe.
    Feedback() { cad.ShowFormatInfoOnDocumnet = false; }
    // The regional settings are global to the process, and the length label test switches them to
    // English for one of its cases. Putting German back here keeps the decimal comma for the next
    // test, even when an ASSERT has left the body early.
    ~Feedback() override { platform::rtl::SetRegionalSettings(platform::rtl::TFormatSettings::German()); }
    // Runs the control's whole paint path and returns a deep copy of its back buffer. The copy
    // matters where two pictures are compared: the later Paint must not alter the earlier one. The
    // picture has the back buffer's size, not the client's: 400 pixels of client width give 403
    // here.
    QImage paint(int w = 400, int h = 300)
    {
        cad.SetClientSize(w, h);
        cad.Paint();
        return cad.BackBitmap().copy();
    }
    // Collects the strings of one kind of recorded call in drawing order. The keyboard boxes write
    // with TextRect, so their test passes that name; the other callers rely on the TextOut
    // default.
    static QStringList texts(const TRecordingCanvas &rc, const QString &name = QStringLiteral("TextOut"))
    {
        QStringList list;
        for (const auto &c : rc.CallsNamed(name))
            list << c.Text;
        return list;
    }
    // A picture that cannot be written fails the test, but as an EXPECT it lets the remaining
    // checks run.
    void save(const QImage &img, const QString &name)
    {
        EXPECT_TRUE(img.save(QDir(testsupport::artifactsDir(QStringLiteral("plan"))).filePath(name)));
    }
};

// Format_RGB32 leaves the pixels uninitialised, so the fill is needed before anything is drawn or
// compared.
QImage whiteImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// The rectangle of pixels that differ between two pictures; null when none does.
QRect differingPixels(const QImage &a, const QImage &b)
{
    // Starts as a null rectangle; uniting that with a 1x1 square gives the square, so the result
    // grows into the bounding box of the differences. The loops run over a's size, so b must be at
    // least as large.
    QRect r;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                r = r.united(QRect(x, y, 1, 1));
        }
    }
    return r;
}

// Checks the panel by single pixels. The right and bottom limits are exclusive: with right = 373
// the outline is in column 372, and with a bottom of 80 it is in row 79, while row 80 is already
// outside. The title band takes the 20 rows 25 to 44 and the body the 35 rows 45 to 79, hence the
// names title19 and body34. The colours are read in column 360, to the right of the short message.
TEST_F(Feedback, HintPanelBoxBandsAndOutline)
{
    cad.DisplayMessage = QStringLiteral("Punkt setzen");
    const QImage img = paint();
    save(img, QStringLiteral("hint-panel.png"));
    // Box (25, 25)-(373, 80) on a back buffer 403 wide.
    const int right = img.width() - 30;
    ASSERT_EQ(right, 373);
    const QColor black(Qt::black);
    for (const QPoint p : { QPoint(25, 50), QPoint(right - 1, 50), QPoint(200, 25), QPoint(200, 79) })
        EXPECT_EQ(img.pixelColor(p), black) << p.x() << "," << p.y();
    EXPECT_NE(img.pixelColor(200, 80), black);
    EXPECT_NE(img.pixelColor(24, 50), black);
    // The title band from 60 to 10 tenths of a percent lighter, the body from the ruler
    // colour to 30: each band's first and last line.
    const TColor c = cad.RulerColor;
    const QColor title0 = ToQColor(ColorAdjustLuma(c, 60));
    const QColor title19 = ToQColor(ColorAdjustLuma(c, 10));
    const QColor body0 = ToQColor(c);
    const QColor body34 = ToQColor(ColorAdjustLuma(c, 30));
    EXPECT_EQ(img.pixelColor(360, 44), title19);
    EXPECT_EQ(img.pixelColor(360, 45), body0);
    auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1
            && std::abs(a.blue() - b.blue()) <= 1;
    };
    // Row 25 is the outline; the first title line at 25 lies under it, row 26 is the second.
    EXPECT_TRUE(near(img.pixelColor(360, 26), title0)) << img.pixelColor(360, 26).name().toStdString();
    EXPECT_TRUE(near(img.pixelColor(360, 78), body34)) << img.pixelColor(360, 78).name().toStdString();

    // Without rulers the panel moves to (5, 5).
    cad.SetShowRuler(false);
    const QImage bare = paint();
    EXPECT_EQ(bare.pixelColor(5, 50), black);
    EXPECT_EQ(bare.pixelColor(200, 5), black);
    EXPECT_NE(bare.pixelColor(4, 50), black);
}

// Checks the recorded texts first and then where real ink lands. The recording canvas is 403
// pixels wide like the back buffer, so the right limit of 373, and with it the place where a long
// message is cut, is the same as in the painted panel.
TEST_F(Feedback, HintPanelTextsAndTheirInk)
{
    cad.SetClientSize(400, 300);
    paint();
    struct Case
    {
        QString message;
        bool cut;
    };
    const Case cases[] = { { QStringLiteral("Ersten Punkt setzen"), false },
        { QString(60, QLatin1Char('W')), true } };
    for (const Case &c : cases) {
        cad.DisplayMessage = c.message;
        TRecordingCanvas rc(403, 303);
        cad.DrawDisplayMessage(rc);
        const auto calls = rc.CallsNamed(QStringLiteral("TextOut"));
        ASSERT_EQ(calls.size(), 2);
        EXPECT_EQ(calls[0].Text, QStringLiteral("Hinweise"));
        EXPECT_EQ(calls[0].Args, QList<int>({ 35, 27 }));
        EXPECT_EQ(calls[1].Args, QList<int>({ 35, 45 }));
        const QString shown = calls[1].Text;
        if (!c.cut) {
            EXPECT_EQ(shown, c.message);
            continue;
        }
        ASSERT_TRUE(shown.endsWith(QStringLiteral("[...]"))) << shown.toStdString();
        // Takes off the five characters of "[...]" to get back the part of the message that was
        // kept.
        const QString part = shown.chopped(5);
        EXPECT_TRUE(c.message.startsWith(part));
        // Characters are taken while the text so far is narrower than 373 - 25 - 50.
        TCanvas m;
        m.Font().Name = QStringLiteral("Verdana");
        m.Font().SetSize(FontSizeAt96Dpi(8));
        // The two checks pin the cut to one character: the kept part has reached 298 pixels, and
        // without its last character it had not. The kept part may therefore be up to one
        // character wider than the limit.
        EXPECT_GE(m.TextWidth(part), 298);
        EXPECT_LT(m.TextWidth(part.chopped(1)), 298);
    }

    // The message's ink lies within a pixel of its text box.
    cad.DisplayMessage = QStringLiteral(" ");
    // A single space gives the same panel without ink, so the difference from the next picture is
    // just the glyphs of "Kurz". Should the panel be missing from one of the two, the difference
    // would cover its whole box and fail the check.
    const QImage blank = paint();
    cad.DisplayMessage = QStringLiteral("Kurz");
    const QImage inked = paint();
    TCanvas m;
    m.Font().Name = QStringLiteral("Verdana");
    m.Font().SetSize(FontSizeAt96Dpi(8));
    const QRect glyphs(35, 45, m.TextWidth(QStringLiteral("Kurz")), m.TextHeight(QStringLiteral("Kurz")));
    const QRect ink = differingPixels(blank, inked);
    ASSERT_FALSE(ink.isNull());
    EXPECT_TRUE(glyphs.adjusted(-1, -1, 1, 1).contains(ink)) << ink.x() << "," << ink.y() << " "
                                                            << ink.width() << "x" << ink.height();
}

// Adds a measuring path to the fixture. The pixel scale comes from 96 / 0.0254 = 3779.5 pixels a
// metre at zoom 1, a tenth of that here, so a coordinate of 0.1 m lands at 20 + 37.8 = 57.8.
struct Measure : Feedback
{
    // Zoom 0.1: 377.95 px a metre, the origin at pixel 20.
    Measure()
    {
        cad.SetZoom(0.1f);
        cad.SetClientSize(600, 400);
    }
    // Sets the state the measuring tools draw from: the points already picked, in order, and the
    // snapped mouse position, which acts as the last point of the path. Two selected points and a
    // snap point thus make two segments or one angle.
    void points(std::initializer_list<TMySPoint> selected, const TMyPoint &snap)
    {
        cad.SelectPoints = QList<TMySPoint>(selected);
        cad.FSnapPt = snap;
    }
};

// The measured length is 1.337 - 0.1 = 1.237 m, which the accuracy cuts to 1,24 or 1 or leaves at
// 1,237. Unit 1 divides by the ratio and gives paper millimetres: 1.237 m / 100 = 12.37 mm, shown
// as 12,4.
TEST_F(Measure, LengthLabelsRoundHalfAwayFromZeroInTheUsersFormat)
{
    struct Case
    {
        int accuracy;
        std::uint8_t unit;
        bool english;
        QString label;
    };
    const Case cases[] = {
        { 2, 0, false, QStringLiteral("1,24 m") },
        { 2, 0, true, QStringLiteral("1.24 m") },
        { 0, 0, false, QStringLiteral("1 m") },
        { 3, 0, false, QStringLiteral("1,237 m") },
        { 1, 1, false, QStringLiteral("12,4 mm") }, // 1.237 m at 1:100: 12.37 mm on paper
    };
    cad.SetRatio(100);
    for (const Case &c : cases) {
        cad.Accuracy = c.accuracy;
        cad.MeasureUnit = c.unit;
        platform::rtl::SetRegionalSettings(c.english ? platform::rtl::TFormatSettings::English()
                                                     : platform::rtl::TFormatSettings::German());
        points({ TMySPoint { 0.1f, 0.1f } }, MyPoint(1.337f, 0.1f));
        TRecordingCanvas rc(600, 400);
        cad.DrawMeasureLine(rc);
        EXPECT_EQ(texts(rc), QStringList({ c.label })) << c.accuracy << " " << int(c.unit);
    }
    // Half away from zero: 0.125 is held exactly.
    cad.Accuracy = 2;
    cad.MeasureUnit = 0;
    // 0.125 * 100 is exactly 12.5, a true tie, so rounding half to even would show 0,12 instead.
    // The negative value shows that the tie moves away from zero and not upwards, which would give
    // -0,12.
    EXPECT_EQ(cad.MeasureLengthText(0.125), QStringLiteral("0,13 m"));
    EXPECT_EQ(cad.MeasureLengthText(-0.125), QStringLiteral("-0,13 m"));
}

// The path runs 1 m to the right and then 0.5 m down, so each segment is parallel to an axis and
// its end mark can be checked through one fixed coordinate. "1 m" beside "0,5 m" in the same
// drawing also shows that trailing zeros are dropped.
TEST_F(Measure, PolylineWithEndMarksCornerMarksAndTotal)
{
    cad.SetRatio(1);
    points({ TMySPoint { 0.1f, 0.1f }, TMySPoint { 1.1f, 0.1f } }, MyPoint(1.1f, 0.6f));
    TRecordingCanvas rc(600, 400);
    cad.DrawMeasureLine(rc);
    EXPECT_EQ(texts(rc), QStringList({ "1 m", "0,5 m", "Gesamt 1,5 m" }));
    const auto poly = rc.CallsNamed(QStringLiteral("Polyline"));
    ASSERT_EQ(poly.size(), 1);
    // (57.8, 57.8), (435.7, 57.8), (435.7, 246.8)
    EXPECT_EQ(poly[0].Args, QList<int>({ 58, 58, 436, 58, 436, 247 }));

    // GetFontSize may return a negative height, so its absolute value serves as the length t. The
    // marks are expected in the order start, end, corner, which is what the indexes 0, 1 and 2
    // below rely on.
    const int t = std::abs(cad.GetFontSize(5, rc, false));
    const auto moves = rc.CallsNamed(QStringLiteral("MoveTo"));
    const auto lines = rc.CallsNamed(QStringLiteral("LineTo"));
    ASSERT_GE(moves.size(), 3);
    ASSERT_GE(lines.size(), 3);
    // The end marks: across the first segment through its start, across the last through
    // its end, t to each side.
    auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
    EXPECT_TRUE(near(moves[0].Args[0], 58) && near(lines[0].Args[0], 58));
    // The first segment is horizontal, so its mark is vertical: both ends have x = 58 and their y
    // differ by 2 * t. For the vertical last segment the roles of x and y are swapped.
    EXPECT_TRUE(near(std::abs(moves[0].Args[1] - lines[0].Args[1]), 2 * t));
    EXPECT_TRUE(near(moves[1].Args[1], 247) && near(lines[1].Args[1], 247));
    EXPECT_TRUE(near(std::abs(moves[1].Args[0] - lines[1].Args[0]), 2 * t));
    // The corner mark: both ends within t / 3 of the corner.
    for (const auto *end : { &moves[2], &lines[2] }) {
        // The 1.5 on top of t / 3 absorbs the rounding of the corner and of the mark's ends to
        // whole pixels.
        EXPECT_LE(std::hypot(end->Args[0] - 436, end->Args[1] - 58), t / 3.0 + 1.5);
    }

    // Boxes: white, black frame, around each label.
    const auto boxes = rc.CallsNamed(QStringLiteral("Rectangle"));
    ASSERT_EQ(boxes.size(), 3);
    for (const auto &b : boxes) {
        EXPECT_EQ(b.Brush.Color, platform::canvas::clWhite);
        EXPECT_EQ(b.Pen.Color, platform::canvas::clBlack);
    }
    // The total sits below the last label: offset by the text height + 4 and + 8.
    const int h = rc.TextHeight(QStringLiteral("0,5 m"));
    // The top moves by h + 4 but the bottom by h + 8, so the box of the total is 4 pixels taller
    // than the box of the last label.
    EXPECT_EQ(boxes[2].Args[1], boxes[1].Args[1] + h + 4);
    EXPECT_EQ(boxes[2].Args[3], boxes[1].Args[3] + h + 8);

    // Paper millimetres in the total too.
    cad.SetRatio(100);
    cad.MeasureUnit = 1;
    TRecordingCanvas mm(600, 400);
    cad.DrawMeasureLine(mm);
    // At 1:100 the segments of 1 m and 0.5 m are 10 mm and 5 mm on paper, and the total follows
    // the same unit.
    EXPECT_EQ(texts(mm), QStringList({ "10 mm", "5 mm", "Gesamt 15 mm" }));

    // The picture, at zoom 1 where the marks are large enough to see.
    cad.SetRatio(1);
    cad.MeasureUnit = 0;
    QImage img = whiteImage(600, 400);
    TCanvas canvas(&img);
    canvas.SetPixelsPerInch(96);
    cad.DrawMeasureLine(canvas);
    // Painting is finished before the pixels are read or the image is saved; the other picture
    // tests keep this order too.
    canvas.FinishPainting();
    EXPECT_EQ(img.pixelColor(200, 58), QColor(Qt::black)) << "the measured line";
    EXPECT_EQ(img.pixelColor(58, 58 - t + 1), QColor(Qt::black)) << "the start mark";
    cad.SetZoom(1);
    // At ten times the scale the points have to be closer together to fit the image: 0.12 m lands
    // at 20 + 453.5 = 473.5 and 0.08 m at 322.4, inside 600 x 400.
    points({ TMySPoint { 0.02f, 0.02f }, TMySPoint { 0.12f, 0.02f } }, MyPoint(0.08f, 0.08f));
    QImage large = whiteImage(600, 400);
    TCanvas onLarge(&large);
    onLarge.SetPixelsPerInch(96);
    cad.DrawMeasureLine(onLarge);
    onLarge.FinishPainting();
    save(large, QStringLiteral("measure-line.png"));
}

// The points are picked in the order A, V, C, with C still at the mouse, so the vertex is the
// second selected point. Y grows downwards on the canvas, which puts C at 0.3 above V at 0.8. With
// one decimal allowed the label still reads "90 °" and not "90,0 °".
TEST_F(Measure, AngleWithArcLabelAndMarkers)
{
    cad.Accuracy = 1;
    // A to the right of V, C above it: 90 degrees.
    points({ TMySPoint { 1.1f, 0.8f }, TMySPoint { 0.3f, 0.8f } }, MyPoint(0.3f, 0.3f));
    TRecordingCanvas rc(600, 400);
    cad.DrawMeasureAngle(rc);
    EXPECT_EQ(texts(rc), QStringList({ QStringLiteral("90 °") }));
    const auto arcs = rc.CallsNamed(QStringLiteral("Arc"));
    ASSERT_EQ(arcs.size(), 1);
    // r: the height of a 10 mm text, about V at (133.4, 322.4).
    const int r = std::abs(cad.GetFontSize(10, rc, false));
    // An Arc call starts with its bounding box, so its width is the diameter 2 * r, and the mean
    // of opposite sides gives the centre, which must be V. The tolerances cover the rounding of
    // the box to whole pixels.
    EXPECT_NEAR(arcs[0].Args[2] - arcs[0].Args[0], 2 * r, 2);
    EXPECT_NEAR((arcs[0].Args[0] + arcs[0].Args[2]) / 2.0, 133, 1);
    EXPECT_NEAR((arcs[0].Args[1] + arcs[0].Args[3]) / 2.0, 322, 1);
    // The grey leg first, then the black part of it as long as V-A (the whole leg here is
    // shorter, so the black part goes beyond C).
    QList<TColor> pens;
    for (const auto &c : rc.CallsNamed(QStringLiteral("LineTo")))
        pens << c.Pen.Color;
    EXPECT_TRUE(pens.contains(0xC0C0C0));

    // With two points: the marker at A and the leg A-V only.
    points({ TMySPoint { 1.1f, 0.8f } }, MyPoint(0.3f, 0.8f));
    // While V is still at the mouse there is no angle to show, so neither label nor arc may
    // appear.
    TRecordingCanvas two(600, 400);
    cad.DrawMeasureAngle(two);
    EXPECT_TRUE(texts(two).isEmpty());
    EXPECT_TRUE(two.CallsNamed(QStringLiteral("Arc")).isEmpty());

    cad.SetZoom(1);
    points({ TMySPoint { 0.12f, 0.08f }, TMySPoint { 0.02f, 0.08f } }, MyPoint(0.05f, 0.01f));
    QImage img = whiteImage(600, 400);
    TCanvas canvas(&img);
    canvas.SetPixelsPerInch(96);
    cad.DrawMeasureAngle(canvas);
    canvas.FinishPainting();
    save(img, QStringLiteral("measure-angle.png"));
}

// The line break in the first note splits it into two drawn lines, whereas the second and third
// notes are merely counted in the closing line. A note object without texts draws nothing at all,
// not even an empty box.
TEST_F(Feedback, NoteHoverBoxShowsTheFirstTextAndCountsTheOthers)
{
    // The test owns this shape itself, as it is never added to the plan; the hover box needs just
    // the object and a mouse position.
    std::unique_ptr<TBaseShape> shape(cad.NewShape(soNoteObject));
    auto *note = dynamic_cast<TNoteObject *>(shape.get());
    ASSERT_NE(note, nullptr);
    TRecordingCanvas none(300, 200);
    cad.DrawNoteHoverBox(*note, none, 50, 40);
    EXPECT_TRUE(none.Calls().isEmpty());

    note->AddNote(QStringLiteral("Riss\r\nin der Wand"));
    note->AddNote(QStringLiteral("zweite"));
    note->AddNote(QStringLiteral("dritte"));
    TRecordingCanvas rc(300, 200);
    cad.DrawNoteHoverBox(*note, rc, 50, 40);
    const auto calls = rc.CallsNamed(QStringLiteral("TextOut"));
    ASSERT_EQ(texts(rc), QStringList({ "Riss", "in der Wand", "[...2 weitere...]" }));
    int widest = 0;
    int height = 0;
    for (const auto &c : calls) {
        EXPECT_EQ(c.Args[0], 50);
        // The text starts 20 pixels below the mouse position (40 + 20), and each line follows the
        // measured height of those before it. The loop also gathers the widest line and the total
        // height, from which the box and shadow below are computed.
        EXPECT_EQ(c.Args[1], 60 + height);
        EXPECT_EQ(c.FontColor, 0x395E1A);
        widest = std::max(widest, rc.TextWidth(c.Text));
        height += rc.TextHeight(c.Text);
    }
    const auto fills = rc.CallsNamed(QStringLiteral("FillRect"));
    ASSERT_EQ(fills.size(), 3);
    // The box leaves 5 pixels to the left and right of the text and below it, but none above: its
    // top is the top of the first line.
    EXPECT_EQ(fills[0].Args, QList<int>({ 45, 60, 50 + widest + 5, 60 + height + 5 }));
    EXPECT_EQ(fills[0].Brush.Color, 0xEBFAED);
    // The shadow, 3 pixels along the bottom and the right side.
    EXPECT_EQ(fills[1].Args, QList<int>({ 48, 65 + height, 58 + widest, 68 + height }));
    EXPECT_EQ(fills[2].Args, QList<int>({ 55 + widest, 63, 58 + widest, 68 + height }));
    EXPECT_EQ(fills[2].Brush.Color, 0x395E1A);
}

// The rows spell out which text a box shows. Box 1 takes KeyInpX, or else the text being typed, or
// else a placeholder. Box 2 appears once KeyInpX is set and does the same with KeyInpY, so in the
// row with "45" and "9" the stored "45" wins. Silver marks a box with a value, grey one with a
// placeholder, even where that placeholder is empty.
TEST_F(Feedback, KeyboardInputBoxesAndPlaceholders)
{
    struct Case
    {
        int kind;
        QString x, y, current;
        QStringList shown; // box 1, then box 2 when it is drawn
        QList<TColor> brushes;
    };
    const TColor grey = platform::canvas::clGray;
    const TColor silver = platform::canvas::clSilver;
    const Case cases[] = {
        { 1, {}, {}, {}, { "<X glob>" }, { grey } },
        { 2, {}, {}, {}, { "<X lokal>" }, { grey } },
        { 3, {}, {}, {}, { "<Distanz>" }, { grey } },
        { 4, {}, {}, {}, { "" }, { grey } },
        { 5, {}, {}, {}, { "<Länge>" }, { grey } },
        { 6, {}, {}, {}, { "<Distanz>" }, { grey } },
        { 1, {}, {}, "2,5", { "2,5" }, { silver } },
        { 1, "2,5", {}, {}, { "2,5", "<Y glob>" }, { silver, grey } },
        { 2, "2,5", {}, "-1", { "2,5", "-1" }, { silver, silver } },
        { 3, "2,5", "45", "9", { "2,5", "45" }, { silver, silver } },
        { 3, "2,5", {}, {}, { "2,5", "<Winkel>" }, { silver, grey } },
        { 5, "3", {}, {}, { "3", "<Länge>" }, { silver, grey } },
        { 6, "3", {}, {}, { "3", "" }, { silver, grey } },
    };
    cad.KeybInpPos = TPoint(30, 20);
    for (const Case &c : cases) {
        cad.KeyInpX = c.x;
        cad.KeyInpY = c.y;
        cad.CurrKeyInp = c.current;
        TRecordingCanvas rc(200, 100);
        cad.DrawKeyboardInput(rc, c.kind);
        EXPECT_EQ(texts(rc, QStringLiteral("TextRect")), c.shown) << c.kind << " " << c.x.toStdString();
        const auto boxes = rc.CallsNamed(QStringLiteral("Rectangle"));
        ASSERT_EQ(boxes.size(), c.brushes.size());
        for (int i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i].Brush.Color, c.brushes[i]) << c.kind << " box " << i;
            // The boxes are 40 wide and 12 high, side by side, and begin 42 pixels below
            // KeybInpPos (20 + 42 = 62).
            EXPECT_EQ(boxes[i].Args, QList<int>({ 30 + 40 * i, 62, 70 + 40 * i, 74 }));
            EXPECT_EQ(boxes[i].Pen.Color, platform::canvas::clBlack);
        }
        for (const auto &t : rc.CallsNamed(QStringLiteral("TextRect")))
            EXPECT_EQ(t.FontColor, platform::canvas::clWhite);
    }
    cad.SetLanguage(lgEnglish);
    cad.KeyInpX.clear();
    cad.CurrKeyInp.clear();
    TRecordingCanvas english(200, 100);
    cad.DrawKeyboardInput(english, 3);
    EXPECT_EQ(texts(english, QStringLiteral("TextRect")), QStringList({ "<distance>" }));

    // Every kind, empty and with a first value, one above the other.
    cad.SetLanguage(lgGerman);
    QImage img = whiteImage(200, 6 * 40 + 60);
    TCanvas canvas(&img);
    canvas.SetPixelsPerInch(96);
    for (int kind = 1; kind <= 6; ++kind) {
        cad.KeyInpX.clear();
        // The offset of -40 nearly cancels the 42 pixels between position and box: the first row's
        // box starts at y = 2, and each kind is 40 pixels lower. KeyInpY and CurrKeyInp are empty
        // here, so the second boxes in the right-hand column show placeholders.
        cad.KeybInpPos = TPoint(5, (kind - 1) * 40 - 40);
        cad.DrawKeyboardInput(canvas, kind);
        cad.KeyInpX = QStringLiteral("1,5");
        cad.KeybInpPos = TPoint(100, (kind - 1) * 40 - 40);
        cad.DrawKeyboardInput(canvas, kind);
    }
    canvas.FinishPainting();
    // (6, 10) lies just inside the left frame of the first box, which spans x from 5 to 45 and y
    // from 2 to 14, and so shows the grey of an empty input.
    EXPECT_EQ(img.pixelColor(6, 10), QColor(0x80, 0x80, 0x80));
    save(img, QStringLiteral("keyboard-input-boxes.png"));
}

// The panel depends on the wall set being created: it stays away while the first wall has no
// length, and then names the reference axis chosen in the set's input mode.
TEST_F(Feedback, WallHintPanelFollowsTheInputMode)
{
    auto *set = dynamic_cast<TWallSet *>(cad.NewShape(soWallset));
    // FCreatingShape takes ownership of the set; the plain pointer stays usable as long as the set
    // is not replaced.
    cad.FCreatingShape.reset(set);
    auto *wall = NewShapeObject<TWall>(&cad);
    wall->AddPoint(MyPoint(1, 1));
    wall->AddPoint(MyPoint(1, 1));
    set->AddWall(wall, false);
    TRecordingCanvas empty(300, 200);
    cad.DrawWallCreationHint(empty);
    EXPECT_TRUE(empty.Calls().isEmpty()) << "the first wall has no length yet";

    // Moves the second point 2 m away from the first. The set holds this same wall object, so the
    // change reaches the panel without adding the wall again.
    wall->Points[1].X = 3;
    struct Case
    {
        TMakeParLinesInputMode mode;
        QString word;
        int lineY;
    };
    // The line's height shows the axis within the wall symbol: 87 for the outer, 92 for the middle
    // and 98 for the inner line.
    const Case cases[] = { { TMakeParLinesInputMode::imCenterLine, QStringLiteral("Mitte"), 92 },
        { TMakeParLinesInputMode::imUpperLine, QStringLiteral("Außen"), 87 },
        { TMakeParLinesInputMode::imLowerLine, QStringLiteral("Innen"), 98 } };
    for (const Case &c : cases) {
        set->FWallInputMode = c.mode;
        TRecordingCanvas rc(300, 200);
        cad.DrawWallCreationHint(rc);
        const auto calls = rc.CallsNamed(QStringLiteral("TextOut"));
        ASSERT_EQ(calls.size(), 5);
        EXPECT_EQ(texts(rc),
            QStringList({ "Wände erstellen", "Drücken Sie        um die Referenzachse",
                "der zu erstellenden Wand zu ändern.", "[W]", c.word }));
        EXPECT_EQ(calls[0].Args, QList<int>({ 32, 26 }));
        // "[W]" is a separate white text placed over the run of spaces in the second line, so a
        // change to that sentence or its font has to keep the gap in step with x = 95.
        EXPECT_EQ(calls[3].Args, QList<int>({ 95, 52 }));
        EXPECT_EQ(calls[4].Args, QList<int>({ 47, 85 }));
        EXPECT_EQ(calls[1].FontColor, 0xCABEB7);
        EXPECT_EQ(calls[3].FontColor, platform::canvas::clWhite);
        const auto fills = rc.CallsNamed(QStringLiteral("FillRect"));
        ASSERT_EQ(fills.size(), 1);
        EXPECT_EQ(fills[0].Args, QList<int>({ 25, 25, 245, 105 }));
        EXPECT_EQ(fills[0].Brush.Color, 0x917C6C);
        const auto lines = rc.CallsNamed(QStringLiteral("LineTo"));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0].Args, QList<int>({ 43, c.lineY }));
        EXPECT_EQ(lines[0].Pen.Width, 3);
        // The font style must be plain again afterwards, or text drawn later on the same canvas
        // would inherit it.
        EXPECT_EQ(rc.Font().Style, 0);
    }

    cad.SetShowRuler(false);
    QImage img = whiteImage(240, 100);
    TCanvas canvas(&img);
    canvas.SetPixelsPerInch(96);
    cad.DrawWallCreationHint(canvas);
    canvas.FinishPainting();
    EXPECT_EQ(img.pixelColor(6, 6), ToQColor(0x917C6C)) << "at (5, 5) without rulers";
    save(img, QStringLiteral("wall-hint-panel.png"));
}

// Coordinates keep two decimals, so 1.5 reads 1,50, unlike the measuring labels, which drop
// trailing zeros. An empty text makes the cursor label fall back to the name of the current
// operation mode.
TEST_F(Feedback, CoordinateAndCursorLabels)
{
    TRecordingCanvas rc(300, 200);
    cad.DrawCoordinateLabel(rc, 10, 20, MyPoint(1.5f, -2.254f));
    EXPECT_EQ(texts(rc), QStringList({ "X :1,50 Y :-2,25" }));
    EXPECT_EQ(rc.Calls().value(0).Args, QList<int>({ 10, 20 }));

    cad.SetOperationMode(omRectangle);
    rc.ClearCalls();
    // A different pen mode is set on purpose, so that the final check shows the label drawing
    // leaves the pen in copy mode.
    rc.Pen().Mode = platform::canvas::TPenMode::pmNotXor;
    cad.DrawCursorLabel(rc, 10, 20, QString());
    cad.DrawCursorLabel(rc, 10, 20, QStringLiteral("Verschieben"));
    const auto calls = rc.CallsNamed(QStringLiteral("TextOut"));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].Text, cad.OperationModeToString(omRectangle));
    EXPECT_FALSE(calls[0].Text.isEmpty());
    EXPECT_EQ(calls[1].Text, QStringLiteral("Verschieben"));
    // The label sits 18 pixels below the given point (20 + 18), at the same x.
    EXPECT_EQ(calls[1].Args, QList<int>({ 10, 38 }));
    EXPECT_EQ(calls[1].FontColor, cad.Layer7Color());
    EXPECT_EQ(calls[1].Brush.Style, TBrushStyle::bsClear);
    EXPECT_EQ(rc.Pen().Mode, platform::canvas::TPenMode::pmCopy);
}

} // namespace
