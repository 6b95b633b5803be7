// The note marker's icon: the control's note picture is our pin unless it was given one, and
// the marker pass shows it pixel for pixel in the 32 x 32 square above the anchor.
#include "ShapeDrawFixture.h"

#include "plan/shapes/NoteObject.h"
#include "plan/shapes/NotePinIcon.h"
#include "platform/canvas/Bitmap.h"

using namespace plan;

namespace {

struct NotePin : ShapeDrawFixture
{
    TNoteObject *note(double px, double py)
    {
        auto *n = dynamic_cast<TNoteObject *>(cad.NewShape(soNoteObject));
        n->AddPoint(at(px, py));
        cad.AddShape(n);
        return n;
    }
};

} // namespace

TEST_F(NotePin, TheMarkerShowsThePinAboveItsAnchor)
{
    const auto icon = NotePinIcon();
    ASSERT_EQ(icon->Width(), 32);
    ASSERT_EQ(icon->Height(), 32);
    EXPECT_EQ(icon, NotePinIcon()) << "drawn once";
    TNoteObject *n = note(100, 200);
    EXPECT_FALSE(cad.FNoteObjectGraphic);
    clear();
    n->DrawNote(canvas, true, false, false, false);
    EXPECT_EQ(cad.FNoteObjectGraphic, icon);
    const auto stretched = canvas.CallsNamed(QStringLiteral("StretchDraw"));
    ASSERT_EQ(stretched.size(), 1);
    EXPECT_EQ(stretched[0].Args, (QList<int> { 84, 168, 116, 200 }));
    const QImage &pin = icon->Image();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(canvas.Picture().pixel(84 + x, 168 + y), pin.pixel(x, y)) << x << "," << y;
    // The pin's red head near the top centre, the card's colour around it.
    EXPECT_GT(qRed(pin.pixel(16, 8)), 180);
    EXPECT_LT(qGreen(pin.pixel(16, 8)), 80);
    EXPECT_EQ(pin.pixel(3, 3), qRgb(0xFF, 0xF4, 0xB0));
    screenshot(QStringLiteral("note-pin.png"));

    // Printing shows no marker; an own note picture of the control is kept.
    clear();
    n->DrawNote(canvas, true, false, false, true);
    EXPECT_TRUE(canvas.Calls().isEmpty());
    auto own = std::make_shared<platform::canvas::TBitmap>(32, 32);
    cad.FNoteObjectGraphic = own;
    clear();
    n->DrawNote(canvas, true, false, false, false);
    EXPECT_EQ(cad.FNoteObjectGraphic, own);
    EXPECT_EQ(canvas.Pixel(90, 180), platform::canvas::clWhite);
}

// At any zoom the pin keeps its 32 x 32 pixels.
TEST_F(NotePin, ThePinKeepsItsSizeAtEveryZoom)
{
    for (const float zoom : { 0.01f, 1.0f, 40.0f }) {
        cad.SetZoom(zoom);
        cad.Clear();
        auto *n = dynamic_cast<TNoteObject *>(cad.NewShape(soNoteObject));
        n->AddPoint(MyPoint(1, 1));
        cad.AddShape(n);
        clear();
        n->DrawNote(canvas, true, false, false, false);
        const auto stretched = canvas.CallsNamed(QStringLiteral("StretchDraw"));
        ASSERT_EQ(stretched.size(), 1) << zoom;
        EXPECT_EQ(stretched[0].Args[2] - stretched[0].Args[0], 32);
        EXPECT_EQ(stretched[0].Args[3] - stretched[0].Args[1], 32);
    }
    cad.SetZoom(1);
}
