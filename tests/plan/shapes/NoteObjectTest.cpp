// Note pins: the marker's fixed pixel size, the hit test, the marker pass with the open
// note's box and fading, which note is open, the multi-selection frame, and the records.
#include "tests/plan/files/PlanFileFixture.h"
#include "ShapeDrawFixture.h"

#include "plan/document/ZokDynamicGroup.h"
#include "plan/shapes/NoteObject.h"
#include "plan/shapes/ShapeFactory.h"
#include "platform/canvas/Bitmap.h"
#include "platform/rtl/Streams.h"

#include <QRgb>

using namespace plan;
using platform::rtl::TMemoryStream;

namespace {

constexpr QRgb boxRgb = 0x1A5E39; // the open note's box, $395E1A as red, green, blue

// Plan-file items written by hand.
struct Items
{
    TMemoryStream s;
    Items &integer(std::int32_t id, std::int32_t v)
    {
        s.WriteInt32(id);
        s.WriteUInt16(3);
        s.WriteInt32(v);
        return *this;
    }
    // An Int64 item keeps 32 bits of value.
    Items &int64(std::int32_t id, std::int32_t v)
    {
        s.WriteInt32(id);
        s.WriteUInt16(20);
        s.WriteInt32(v);
        return *this;
    }
    Items &text(std::int32_t id, const QString &v)
    {
        s.WriteInt32(id);
        s.WriteUInt16(258);
        s.WriteInt32(std::int32_t(v.size()));
        for (const QChar c : v)
            s.WriteUInt16(c.unicode());
        return *this;
    }
    Items &note(std::int32_t i, const TNotizItem &n)
    {
        return integer(150004, i)
            .text(150006, n.Datum)
            .text(150007, n.Notiz)
            .text(150008, n.User)
            .integer(150005, i);
    }
    QByteArray bytes() const { return s.Data(); }
};

} // namespace

namespace plan {
void PrintTo(const TNotizItem &n, std::ostream *os)
{
    *os << qPrintable(QStringLiteral("{%1|%2|%3}").arg(n.Datum, n.Notiz, n.User));
}
} // namespace plan

namespace {

struct NoteObjectTest : ShapeDrawFixture
{
    // The marker pass is looked at without an icon (the pin has tests of its own).
    NoteObjectTest() { cad.FNoteObjectGraphic = std::make_shared<const platform::canvas::TBitmap>(); }

    // A note whose anchor lands on the view pixel (px, py).
    TNoteObject *note(double px, double py, bool inPlan = true)
    {
        auto *n = dynamic_cast<TNoteObject *>(cad.NewShape(soNoteObject));
        n->AddPoint(at(px, py));
        if (inPlan)
            cad.AddShape(n);
        return n;
    }
    QPointF pixelOf(const TMyPoint &p) const
    {
        const TMyPoint q = cad.DrawPointFromLogical(p);
        return QPointF(q.X, q.Y);
    }
    // The common record of the shape (a fresh note at (2, 3) without one).
    QByteArray commonRecord(int shapeId, TBaseShape *s = nullptr)
    {
        std::unique_ptr<TBaseShape> fresh;
        if (!s) {
            fresh.reset(cad.NewShape(soNoteObject));
            fresh->AddPoint(MyPoint(2, 3));
            s = fresh.get();
        }
        TMemoryStream out;
        s->TBaseShape::SaveToRaw(out, shapeId, s->DetailSaveMode(), 0);
        return out.Data();
    }
    std::unique_ptr<TNoteObject> load(const QByteArray &bytes, int shapeId, qint64 *left = nullptr)
    {
        CreateAdditionalValues();
        TMemoryStream in(bytes);
        std::unique_ptr<TNoteObject> n(dynamic_cast<TNoteObject *>(cad.NewShape(soNoteObject)));
        n->FActive = true;
        n->LoadFromRaw(in, shapeId, 2015);
        if (left)
            *left = in.Size() - in.Position();
        return n;
    }
};

TEST_F(NoteObjectTest, FactoryMakesAnInactiveEmptyNote)
{
    std::unique_ptr<TBaseShape> s(cad.NewShape(soNoteObject));
    auto *n = dynamic_cast<TNoteObject *>(s.get());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(ShapeTypeOf(n), soNoteObject);
    EXPECT_EQ(Get_ShapeStr(n), QStringLiteral("Notiz"));
    EXPECT_FALSE(n->Active());
    EXPECT_TRUE(n->Notes.isEmpty());
    EXPECT_EQ(n->GetTopLeft(), MyPoint(0, 0)) << "no point yet";
    EXPECT_EQ(n->GetRightBottom(), MyPoint(0, 0));
    TBaseShape *hit = nullptr;
    EXPECT_FALSE(n->IsClicked(MyPoint(0, 0), &canvas, hit, 5));
}

// The marker keeps 32 x 32 pixels at every zoom; its corners in metres follow the zoom.
TEST_F(NoteObjectTest, MarkerKeepsItsPixelSizeAtEveryZoom)
{
    TNoteObject *n = note(100, 200);
    const TMyPoint anchor = n->Points.first();
    double widthAtZoom1 = 0;
    for (float zoom : { 1.0f, 2.0f, 0.5f }) {
        cad.SetZoom(zoom);
        const QPointF a = pixelOf(anchor);
        const QPointF tl = pixelOf(n->GetTopLeft());
        const QPointF br = pixelOf(n->GetRightBottom());
        EXPECT_NEAR(tl.x(), a.x() - 16, 0.01) << zoom;
        EXPECT_NEAR(tl.y(), a.y() - 32, 0.01) << zoom;
        EXPECT_NEAR(br.x() - tl.x(), 32, 0.01) << zoom;
        EXPECT_NEAR(br.y() - tl.y(), 32, 0.01) << zoom;
        EXPECT_EQ(n->GetTopLeftWithoutPenOffset(), n->GetTopLeft());
        EXPECT_EQ(n->GetRightBottomWithoutPenOffset(), n->GetRightBottom());
        const double metres = n->GetRightBottom().X - n->GetTopLeft().X;
        if (zoom == 1.0f)
            widthAtZoom1 = metres;
        else
            EXPECT_NEAR(metres, widthAtZoom1 / zoom, widthAtZoom1 * 1e-4) << zoom;
    }
}

// Left and top edges inside, right and bottom edges outside; the sensitivity plays no part.
TEST_F(NoteObjectTest, HitTestCoversTheMarkerSquare)
{
    TNoteObject *n = note(100, 200);
    const struct
    {
        int x, y;
        bool hit;
    } cases[] = {
        { 84, 168, true }, // top-left corner
        { 115, 199, true }, // last pixel inside
        { 100, 185, true },
        { 116, 190, false }, // 16 pixels right of the anchor
        { 100, 200, false }, // the anchor's own row
        { 83, 190, false },
        { 100, 167, false },
    };
    for (const auto &c : cases) {
        for (int sensitivity : { 0, 50 }) {
            TBaseShape *hit = nullptr;
            EXPECT_EQ(n->IsClicked(at(c.x, c.y), &canvas, hit, sensitivity), c.hit)
                << c.x << "," << c.y;
            EXPECT_EQ(hit, c.hit ? n : nullptr);
        }
    }
}

// Selected: the one-pixel anchor of the creation look and a dashed grey rounded frame 2
// pixels outside the marker; nothing else. Without an icon nothing is drawn in the square.
TEST_F(NoteObjectTest, SelectedMarkerDrawsItsDashedFrame)
{
    TNoteObject *n = note(100, 200);
    clear();
    n->DrawNote(canvas, true, false, false, false);
    EXPECT_TRUE(canvas.CallsNamed(QStringLiteral("RoundRect")).isEmpty()) << "not selected";
    EXPECT_EQ(inkedCount(QRect(0, 0, 400, 300)), 1) << "only the anchor pixel";

    n->SetSelected(true);
    clear();
    n->DrawNote(canvas, true, false, false, false);
    const auto frames = canvas.CallsNamed(QStringLiteral("RoundRect"));
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].Args, QList<int>({ 82, 166, 118, 202, 10, 10 }));
    EXPECT_EQ(frames[0].Pen.Style, platform::canvas::TPenStyle::psDash);
    // Frame (82, 166)-(118, 202): its right and bottom edge lie at 117 and 201.
    int onFrame = 0;
    for (int y = 160; y < 210; ++y) {
        for (int x = 75; x < 125; ++x) {
            if (!inked(x, y) || (x == 100 && y == 200))
                continue;
            EXPECT_EQ(pixel(x, y), 0xC0C0C0) << x << "," << y;
            const bool edge = x == 82 || x == 117 || y == 166 || y == 201;
            EXPECT_TRUE(edge || ((x < 87 || x > 112) && (y < 171 || y > 196)))
                << x << "," << y << " lies off the frame";
            ++onFrame;
        }
    }
    EXPECT_GT(onFrame, 40);
    EXPECT_LT(onFrame, 130) << "dashed, not solid";
    for (int x = 92; x < 108; ++x)
        EXPECT_FALSE(inked(x, 185)) << "nothing inside the frame";
    EXPECT_EQ(inkedCount(QRect(0, 0, 400, 150)) + inkedCount(QRect(0, 210, 400, 90)), 0);
}

// The open note fades everything drawn before it and draws its box with a line to the right
// edge of the view; printing draws nothing and fades nothing.
TEST_F(NoteObjectTest, OpenNoteFadesTheViewAndDrawsItsBox)
{
    cad.SetClientSize(400, 300);
    // The rulers are drawn after the note, unfaded.
    cad.ShowRuler = false;
    // The paper sign is drawn after the shapes and the markers, on top of the fading.
    cad.ShowFormatInfoOnDocumnet = false;
    cad.ShowTitleOnDocument = false;
    add(shape({ { 20, 20 }, { 60, 20 }, { 60, 60 } }));
    TNoteObject *n = note(100, 200);
    cad.Paint();
    const QImage closed = cad.BackBitmap().copy();
    n->SetSelected(true);
    ASSERT_EQ(closed.format(), QImage::Format_RGB32);

    cad.SetActiveNote(n);
    cad.Paint();
    const QImage open = cad.BackBitmap();
    EXPECT_TRUE(open.save(
        QDir(testsupport::artifactsDir(QStringLiteral("plan"))).filePath("note_open.png")));
    ASSERT_EQ(open.size(), closed.size());
    auto fade = [](QRgb c) {
        auto f = [](int v) { return int(255 - 0.25 * (255 - v)); };
        return qRgb(f(qRed(c)), f(qGreen(c)), f(qBlue(c)));
    };
    // Box (79, 163)-(121, 205) with a 3-pixel pen; the line at y = 184 from x = 121.
    const QRect box(77, 161, 47, 47);
    const QRect line(120, 182, open.width() - 120, 5);
    int boxPixels = 0, mismatches = 0;
    for (int y = 0; y < open.height(); ++y) {
        for (int x = 0; x < open.width(); ++x) {
            const QRgb now = open.pixel(x, y) & 0xFFFFFF;
            if (now == boxRgb && (box.contains(x, y) || line.contains(x, y))) {
                ++boxPixels;
                continue;
            }
            // The anchor pixel of the creation look is drawn after the fading.
            if (x == 100 && y == 200)
                continue;
            if (now != (fade(closed.pixel(x, y)) & 0xFFFFFF) && mismatches++ < 5)
                ADD_FAILURE() << x << "," << y << " not faded";
        }
    }
    EXPECT_EQ(mismatches, 0);
    ASSERT_EQ(closed.pixel(40, 20) & 0xFFFFFF, 0u);
    EXPECT_EQ(open.pixel(40, 20) & 0xFFFFFF, 0xBFBFBFu) << "black became a pale grey";
    for (const QPoint p : { QPoint(79, 184), QPoint(120, 170), QPoint(100, 163), QPoint(100, 204),
             QPoint(200, 184), QPoint(open.width() - 1, 184) })
        EXPECT_EQ(open.pixel(p) & 0xFFFFFF, boxRgb) << p.x() << "," << p.y();
    EXPECT_NE(open.pixel(100, 185) & 0xFFFFFF, boxRgb) << "the box is not filled";
    EXPECT_NE(open.pixel(150, 180) & 0xFFFFFF, boxRgb);
    EXPECT_GT(boxPixels, 400);
    EXPECT_EQ(open.pixel(82, 190), fade(closed.pixel(82, 190)))
        << "an open note draws no selection frame";

    // Printing: nothing drawn and nothing faded.
    const QImage before = cad.BackBitmap().copy();
    clear();
    n->DrawNote(canvas, true, false, false, true);
    EXPECT_TRUE(canvas.Calls().isEmpty());
    EXPECT_EQ(cad.BackBitmap(), before);
    cad.DrawDocument(canvas, true);
    EXPECT_EQ(cad.BackBitmap(), before);
    EXPECT_TRUE(canvas.CallsNamed(QStringLiteral("RoundRect")).isEmpty());
}

// The markers come after every shape, in list order, and only on the screen.
TEST_F(NoteObjectTest, MarkersArePaintedAfterTheShapes)
{
    TNoteObject *first = note(100, 200);
    add(shape({ { 10, 10 }, { 50, 10 } }));
    TNoteObject *second = note(200, 200);
    first->SetSelected(true);
    second->SetSelected(true);
    clear();
    cad.DrawDocument(canvas, false);
    const auto calls = canvas.Calls();
    QStringList names;
    for (const auto &c : calls)
        names << c.Name;
    const qsizetype line = names.indexOf(QStringLiteral("LineTo"));
    const auto frames = canvas.CallsNamed(QStringLiteral("RoundRect"));
    ASSERT_EQ(frames.size(), 2);
    EXPECT_LT(line, names.indexOf(QStringLiteral("RoundRect"))) << "the polyline first";
    EXPECT_LT(frames[0].Args[0], frames[1].Args[0]) << "list order";
    clear();
    cad.DrawDocument(canvas, true);
    EXPECT_TRUE(canvas.CallsNamed(QStringLiteral("RoundRect")).isEmpty());
}

TEST_F(NoteObjectTest, OnlyOneNoteIsOpen)
{
    TNoteObject *a = note(100, 200);
    TNoteObject *b = note(200, 200);
    std::unique_ptr<TNoteObject> outside(note(300, 200, false));
    QList<TObject *> shown;
    cad.OnShowNote = [&](TObject *sender) { shown << sender; };

    cad.SetActiveNote(a);
    cad.SetActiveNote(b);
    EXPECT_FALSE(a->Active());
    EXPECT_TRUE(b->Active());
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1], static_cast<TObject *>(b)) << "the note is the sender";

    cad.SetActiveNote(outside.get());
    EXPECT_FALSE(b->Active());
    EXPECT_FALSE(outside->Active());
    cad.SetActiveNote(nullptr);
    EXPECT_FALSE(a->Active());
    EXPECT_EQ(shown.size(), 2) << "no event without a note of the plan";
}

// Notes take no part in the multi-selection frame.
TEST_F(NoteObjectTest, MultiSelectionFrameLeavesNotesOut)
{
    cad.UseDynamicGroup = true;
    TZokDynamicGroup &group = cad.DynamicGroup();
    note(100, 200)->SetSelected(true);
    note(150, 100)->SetSelected(true);
    group.UpdateFromSelection();
    EXPECT_EQ(group.ObjectCount(), 0);
    EXPECT_TRUE(group.Points.isEmpty());
    clear();
    group.Draw(canvas, true, true, false, false, false, true);
    EXPECT_TRUE(canvas.Calls().isEmpty()) << "only notes selected: no frame";

    TBaseShape *line = add(shape({ { 20, 20 }, { 60, 40 } }));
    line->SetSelected(true);
    group.UpdateFromSelection();
    EXPECT_EQ(group.ObjectCount(), 1);
    ASSERT_EQ(group.Points.size(), 2);
    EXPECT_EQ(group.Points[0].X, line->GetTopLeft().X);
    EXPECT_EQ(group.Points[0].Y, line->GetTopLeft().Y);
    EXPECT_EQ(group.Points[1].X, line->GetRightBottom().X);
    EXPECT_EQ(group.Points[1].Y, line->GetRightBottom().Y);
}

TEST_F(NoteObjectTest, ScalingLeavesANoteRotatingTurnsIt)
{
    TNoteObject *n = note(100, 200);
    const TMyPoint before = n->Points.first();
    n->Scale(MyPoint(0, 0), 3, 3, nullptr, &canvas);
    EXPECT_EQ(n->Points.first(), before);
    n->Rotate(MyPoint(0, 0), 90, nullptr, &canvas);
    EXPECT_NE(n->Points.first(), before);
    EXPECT_NEAR(
        std::hypot(n->Points.first().X, n->Points.first().Y), std::hypot(before.X, before.Y), 1e-3);
}

TEST_F(NoteObjectTest, AddNoteAndAssign)
{
    cad.CurrentUserName = QStringLiteral("Prüfer");
    TNoteObject *n = note(100, 200);
    n->AddNote(QStringLiteral("erste"));
    n->AddNote(QStringLiteral("zweite"));
    ASSERT_EQ(n->Notes.size(), 2);
    EXPECT_EQ(n->Notes[0].Notiz, QStringLiteral("erste"));
    EXPECT_EQ(n->Notes[1].Notiz, QStringLiteral("zweite"));
    for (const TNotizItem &item : n->Notes) {
        EXPECT_EQ(item.User, QStringLiteral("Prüfer"));
        EXPECT_FALSE(item.Datum.isEmpty());
    }
    n->FActive = true;
    std::unique_ptr<TNoteObject> copy(note(0, 0, false));
    copy->Assign(n);
    EXPECT_EQ(copy->Notes, n->Notes);
    EXPECT_TRUE(copy->Active());
    EXPECT_EQ(copy->Points, n->Points);
}

TEST_F(NoteObjectTest, PlanFileItemsBothWays)
{
    const QList<TNotizItem> notes { { QStringLiteral("19.12.2026 08:00:00"), QStringLiteral("Riss"),
                                        QStringLiteral("Prüfer") },
        { QString(), QStringLiteral("Zwei\r\nZeilen"), QStringLiteral("Bauleitung") } };
    for (const auto &list : { QList<TNotizItem>(), notes }) {
        std::unique_ptr<TNoteObject> n(note(0, 0, false));
        n->Points = { MyPoint(2, 3) };
        n->Notes = list;
        n->FActive = true;
        TMemoryStream out;
        n->SaveToRaw(out, 12, n->DetailSaveMode(), 0);
        Items tail;
        tail.int64(150003, list.size());
        for (int i = 0; i < list.size(); ++i)
            tail.note(i, list[i]);
        tail.integer(150002, 12);
        EXPECT_EQ(out.Data(), commonRecord(12, n.get()) + tail.bytes()) << list.size();

        // Back, followed by an item that must stay in the stream; a loaded note is closed.
        qint64 left = 0;
        const auto back = load(out.Data() + Items().integer(4000, 13).bytes(), 12, &left);
        EXPECT_EQ(back->Notes, list);
        EXPECT_FALSE(back->Active());
        EXPECT_EQ(back->Points.size(), 1);
        EXPECT_EQ(left, 10);
    }
}

TEST_F(NoteObjectTest, PlanFileReadsDamagedNoteLists)
{
    const TNotizItem one { QStringLiteral("d"), QStringLiteral("n"), QStringLiteral("u") };
    const QByteArray next = Items().integer(4000, 13).bytes();
    struct Case
    {
        const char *what;
        QByteArray items;
        QList<TNotizItem> notes;
        qint64 left;
    };
    const Case cases[] = {
        // Fewer notes than announced: the own end item still ends the record, so the next
        // shape's items are not swallowed.
        { "fewer notes than announced",
            Items().int64(150003, 3).note(0, one).integer(150002, 12).bytes() + next,
            { one, {}, {} }, next.size() },
        { "another shape's end item closes a note",
            Items().int64(150003, 2)
                    .text(150007, QStringLiteral("a"))
                    .integer(150002, 99)
                    .note(1, one)
                    .integer(150002, 12)
                    .bytes()
                + next,
            { { QString(), QStringLiteral("a"), QString() }, one }, next.size() },
        { "a negative count", Items().int64(150003, -5).integer(150002, 12).bytes() + next, {},
            next.size() },
        // A count far beyond the bytes left makes no list of that length.
        { "a count beyond the stream",
            Items().int64(150003, 0x7FFFFFFF).note(0, one).integer(150002, 12).bytes(),
            { one, {}, {}, {}, {}, {} }, 0 },
        { "the stream ends inside the notes", Items().int64(150003, 2).note(0, one).bytes(),
            { one, {} }, 0 },
    };
    for (const Case &c : cases) {
        qint64 left = -1;
        const auto n = load(commonRecord(12) + c.items, 12, &left);
        EXPECT_EQ(n->Notes, c.notes) << c.what;
        EXPECT_EQ(left, c.left) << c.what;
    }
}

// The device format carries the point, not the notes; a whole plan keeps its notes in the
// plan file.
TEST_F(NoteObjectTest, PlanThroughBothFormats)
{
    TZokCad source(&platform::canvas::ConverterScreenDensity());
    source.SetRatio(100);
    plantest::addNoteShapes(source, 1, 2);
    const auto *first = dynamic_cast<const TNoteObject *>(source.Shapes.at(0));
    ASSERT_EQ(first->Notes.size(), 2);

    plantest::ConverterFixture raw;
    {
        TMemoryStream stream(plantest::planFileBytes(source));
        ASSERT_TRUE(raw.cad->LoadFromFileRAW(stream));
    }
    plantest::ConverterFixture device;
    {
        TMemoryStream stream(plantest::deviceBytes(source));
        ASSERT_TRUE(device.cad->LoadFromStream(stream));
    }
    for (TZokCad *loaded : { raw.cad.get(), device.cad.get() }) {
        ASSERT_EQ(loaded->Shapes.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const auto *n = dynamic_cast<const TNoteObject *>(loaded->Shapes.at(i));
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(plantest::describe(*n, true), plantest::describe(*source.Shapes.at(i), true));
            const bool notesTravel = loaded == raw.cad.get();
            EXPECT_EQ(n->Notes,
                notesTravel ? dynamic_cast<const TNoteObject *>(source.Shapes.at(i))->Notes
                            : QList<TNotizItem>());
        }
    }
}

} // namespace
