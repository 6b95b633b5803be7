// External references against real plan files in a temporary folder: loading and fitting,
// the folder fallback, reloads after a change, refused self and enclosing references, files
// that are no plans, the locked control, the record, transforms and the drawing.
#include "tests/plan/files/PlanFileFixture.h"
#include "tests/plan/shapes/ShapeDrawFixture.h"

#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/XRefObject.h"
#include "platform/rtl/Streams.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <limits>

#include <sys/stat.h>
#include <unistd.h>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

// Loads plan files through a reference shape and inspects what arrives: its children, its loaded
// and not-found state, and the messages shown. writePlan saves files from a control of its own,
// while frame and reference build the shape, which opens its file only on a refresh, a draw,
// UpdateAllXRefs or OpenXRefFromFile. Loads work through cad, so several tests also look at what a
// load could leave behind there, such as the undo block, the collecting group or the reference
// chain. Tests of pure geometry put children straight into FChilds and need no file. The last test
// paints on a larger canvas and compares pixels and recorded calls.
struct XRef : ::testing::Test
{
    // f must be declared before cad: members are initialised in this order, and cad is bound to
    // the control that f holds.
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.filePath(name); }
    // A plan file of A3 landscape at 1:100 (42 x 29.7 m) with n lines, and optionally a
    // reference to another file.
    QString writePlan(const QString &name, int lines, const QString &referTo = QString())
    {
        TZokCad plan { &platform::canvas::ConverterScreenDensity() };
        plan.SetRatio(100);
        for (int i = 0; i < lines; ++i) {
            TBaseShape *s = plan.NewShape(soPolyLine);
            s->AddPoint(MyPoint(2, 2 + float(i)));
            s->AddPoint(MyPoint(4, 2 + float(i)));
            plan.AddShape(s);
        }
        // The reference comes after the lines, so a plan with one line yields the line as child 0
        // and the reference as child 1. The file named may not exist yet, since only its path is
        // stored.
        if (!referTo.isEmpty())
            plan.AddShape(frame(plan, referTo));
        plan.SaveToFileRAW(path(name));
        return path(name);
    }
    static TXRefObject *frame(TZokCad &owner, const QString &file, float w = 10, float h = 10)
    {
        // The caller has to find an owner for the shape: AddShape of a plan, group or container,
        // or the unique_ptr of reference().
        auto *r = dynamic_cast<TXRefObject *>(owner.NewShape(soXRef));
        // Corners in the order upper left, upper right, lower right, lower left, with Y growing
        // downwards. The tests count on it: Points[2].Y - Points[1].Y is the height, and 10 x 10
        // gives (5, 5) to (15, 15).
        for (const QPointF &p : { QPointF(5, 5), QPointF(5 + w, 5), QPointF(5 + w, 5 + h),
                 QPointF(5, 5 + h) })
            r->AddPoint(MyPoint(float(p.x()), float(p.y())));
        r->SetReferenceFile(file);
        return r;
    }
    std::unique_ptr<TXRefObject> reference(const QString &file, float w = 10, float h = 10)
    {
        return std::unique_ptr<TXRefObject>(frame(cad, file, w, h));
    }
    void draw(TBaseShape &s)
    {
        // The pixels are thrown away. Drawing matters here because it opens a reference not yet
        // loaded and reads a changed file again.
        platform::canvas::TRecordingCanvas canvas(200, 200);
        s.Draw(canvas, false, false, false, false, false, true);
    }
};

TEST_F(XRef, LoadsHashesAndFitsThePlanOntoTheFrame)
{
    const QString b = writePlan(QStringLiteral("b.zokcad"), 2);
    // The factors per side are 21 / 42 = 0.5 and 21 / 29.7 = 0.71; the smaller one applies, so the
    // whole page stays inside the frame.
    auto r = reference(b, 21, 21);
    r->RefreshXREF(false);
    EXPECT_TRUE(r->Loaded());
    EXPECT_FALSE(r->FileNotFound());
    ASSERT_EQ(r->Childs().size(), 2);
    QFile file(b);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(r->Hash(),
        QString::fromLatin1(
            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()));
    // A 42 x 29.7 m page on a 21 x 21 m frame: the factor 0.5, then moved to (5, 5).
    EXPECT_FLOAT_EQ(r->Childs()[0]->Points[0].X, 5 + 2 * 0.5f);
    EXPECT_FLOAT_EQ(r->Childs()[0]->Points[0].Y, 5 + 2 * 0.5f);
    EXPECT_FALSE(cad.UndoBlocked());

    // The frame takes the page's aspect, keeping its top edge and width.
    auto adjusted = reference(b, 20, 3);
    // True refits the frame, whose height goes from 3 to 20 * 29.7 / 42 = 14.14 m. With false, as
    // above, the corners stay where they were.
    adjusted->RefreshXREF(true);
    EXPECT_NEAR(adjusted->Points[2].Y - adjusted->Points[1].Y, 20 * 29.7 / 42, 1e-4);

    // Scaled uniformly by the first factor.
    r->Scale(MyPoint(5, 5), 2, 3, r.get(), nullptr);
    // Factors 2 and 3 are given, but both sides grow from 21 to 42; a height of 63 would distort
    // the page.
    EXPECT_FLOAT_EQ(r->Points[2].X - r->Points[0].X, 42);
    EXPECT_FLOAT_EQ(r->Points[2].Y - r->Points[0].Y, 42);
}

TEST_F(XRef, FindsAMovedFileBesideTheOpenPlan)
{
    writePlan(QStringLiteral("b.zokcad"), 1);
    cad.FBasePath = QDir::toNativeSeparators(dir.path()) + QDir::separator();
    for (const QString &stored : { QStringLiteral("/gone/away/b.zokcad"),
             QStringLiteral("C:\\Plaene\\alt\\b.zokcad") }) {
        // Neither stored folder exists here. The second path has Windows separators, which a Unix
        // file system treats as ordinary characters, so the bare name has to be cut off at the
        // backslash as well.
        auto r = reference(stored);
        r->RefreshXREF(false);
        EXPECT_EQ(r->ReferenceFile(), path(QStringLiteral("b.zokcad"))) << stored.toStdString();
        EXPECT_EQ(r->Childs().size(), 1);
    }
}

TEST_F(XRef, ReloadsOnlyWhenTheFileChanged)
{
    const QString b = writePlan(QStringLiteral("b.zokcad"), 1);
    auto r = reference(b);
    draw(*r);
    ASSERT_EQ(r->Childs().size(), 1);
    // Kept to compare addresses: a reload builds new shapes, so the same pointer means that the
    // children were left alone.
    const TBaseShape *first = r->Childs()[0];
    draw(*r);
    EXPECT_EQ(r->Childs()[0], first) << "an unchanged file is not read again";
    EXPECT_FALSE(r->CheckForUpdate());
    writePlan(QStringLiteral("b.zokcad"), 3);
    // No refresh is called: the draw itself notices the change and replaces the one child by
    // three.
    draw(*r);
    EXPECT_EQ(r->Childs().size(), 3);
}

TEST_F(XRef, RefusesThePlanItselfAndEnclosingReferences)
{
    const QString a = writePlan(QStringLiteral("a.zokcad"), 1);
    // The link has another path but leads to the same file, so comparing path strings alone would
    // let the plan load itself.
    ASSERT_EQ(::symlink(QFile::encodeName(a).constData(),
                  QFile::encodeName(path(QStringLiteral("link.zokcad"))).constData()),
        0);
    cad.FBaseFile = a;
    for (const QString &self : { a, path(QStringLiteral("link.zokcad")) }) {
        auto r = reference(self);
        r->RefreshXREF(false);
        // A refused reference loses its file name and stays unloaded, unlike an unreadable file,
        // which counts as loaded and not found.
        EXPECT_TRUE(r->ReferenceFile().isEmpty());
        EXPECT_FALSE(r->Loaded());
        EXPECT_TRUE(r->Childs().isEmpty());
        ASSERT_FALSE(f.messages().isEmpty());
        EXPECT_TRUE(f.messages().last().contains(QStringLiteral("zirkuläre Referenz")));
    }

    // Open plan c refers to p, p to q and q back to p: drawing ends, with q's reference
    // to p refused.
    const QString p = path(QStringLiteral("p.zokcad"));
    // q is saved while p does not exist yet; the circle closes when p is written.
    const QString q = writePlan(QStringLiteral("q.zokcad"), 1, p);
    writePlan(QStringLiteral("p.zokcad"), 1, q);
    // Plan c only supplies the path of the open plan. Its own reference is not loaded; outer plays
    // that part on cad.
    cad.FBaseFile = writePlan(QStringLiteral("c.zokcad"), 0, p);
    auto outer = reference(p);
    draw(*outer);
    // The second draw gives nested references that the first one did not open another chance, so a
    // circle that could run on would show.
    draw(*outer);
    ASSERT_EQ(outer->Childs().size(), 2);
    auto *toQ = dynamic_cast<TXRefObject *>(outer->Childs()[1]);
    ASSERT_NE(toQ, nullptr);
    ASSERT_EQ(toQ->Childs().size(), 2);
    auto *backToP = dynamic_cast<TXRefObject *>(toQ->Childs()[1]);
    ASSERT_NE(backToP, nullptr);
    EXPECT_TRUE(backToP->Childs().isEmpty());
    // After drawing, FXRefChain must be empty again, otherwise entries of this draw would carry
    // over into the next.
    EXPECT_TRUE(cad.FXRefChain.isEmpty());
}

TEST_F(XRef, FilesThatAreNoPlansAreNotReadAndShowAnError)
{
    // Opening a pipe for reading normally waits for a writer, and there is none, so a loader that
    // opens it in the ordinary way would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe.zokcad"))).constData(), 0600), 0);
    QDir(dir.path()).mkdir(QStringLiteral("folder.zokcad"));
    QFile text(path(QStringLiteral("text.zokcad")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("no plan at all");
    text.close();
    const QString b = writePlan(QStringLiteral("b.zokcad"), 4);
    QFile whole(b);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile cut(path(QStringLiteral("cut.zokcad")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() * 2 / 3));
    cut.close();

    // A file above the size limit (sparse, so it costs no disk) is not read at all.
    QFile huge(path(QStringLiteral("huge.zokcad")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte more than the limit is the smallest size that must be refused.
    ASSERT_TRUE(huge.resize(MaxXRefFileSize + 1));
    huge.close();
    QByteArray content;
    TXRefFileSignature signature;
    EXPECT_FALSE(ReadXRefFile(huge.fileName(), content, signature));
    EXPECT_TRUE(content.isEmpty());
    EXPECT_TRUE(ReadXRefFile(b, content, signature));
    EXPECT_EQ(content, bytes);

    // A truncated plan gives what its reader takes from it; the others give nothing.
    for (const QString &name : { QStringLiteral("/dev/zero"), path(QStringLiteral("pipe.zokcad")),
             path(QStringLiteral("folder.zokcad")), path(QStringLiteral("text.zokcad")),
             path(QStringLiteral("cut.zokcad")), path(QStringLiteral("huge.zokcad")) }) {
        // Among these names /dev/zero opens like a file but never reaches an end, so a loader
        // reading until the end would not return.
        auto r = reference(name);
        r->RefreshXREF(false);
        // Loaded() means that the attempt is over, also when it failed; FileNotFound() tells the
        // difference.
        EXPECT_TRUE(r->Loaded()) << name.toStdString();
        // How much of the truncated plan survives is left open, so for it only the end of the
        // attempt and the state of cad are checked.
        if (!name.endsWith(QLatin1String("cut.zokcad"))) {
            EXPECT_TRUE(r->FileNotFound()) << name.toStdString();
            EXPECT_TRUE(r->Childs().isEmpty()) << name.toStdString();
        }
        EXPECT_FALSE(cad.UndoBlocked()) << name.toStdString();
        // The control collects nothing any more: the next shape lands in the plan.
        const qsizetype before = cad.Shapes.size();
        TBaseShape *s = cad.NewShape(soPolyLine);
        // AddShape returns the index in the plan; -1 would mean that a group is still collecting,
        // as in the test with BeginGroup.
        EXPECT_GE(cad.AddShape(s), 0) << name.toStdString();
        EXPECT_EQ(cad.Shapes.size(), before + 1);
    }
}

TEST_F(XRef, TheLockedControlOpensNothing)
{
    const QString b = writePlan(QStringLiteral("b.zokcad"), 1);
    cad.BeginUpdate();
    auto r = reference(b);
    r->RefreshXREF(false);
    draw(*r);
    // The blocked attempt must not count as done, because the draw after EndUpdate still has to
    // open the file.
    EXPECT_FALSE(r->Loaded());
    EXPECT_TRUE(r->Childs().isEmpty());
    cad.EndUpdate();
    draw(*r);
    EXPECT_EQ(r->Childs().size(), 1);
}

TEST_F(XRef, APageWithoutSizeLoadsNothing)
{
    TZokCad plan { &platform::canvas::ConverterScreenDensity() };
    TPlanHeader header = plan.HeaderValues();
    header.PageWidth = 0;
    plan.SetHeaderValues(header);
    TBaseShape *s = plan.NewShape(soPolyLine);
    s->AddPoint(MyPoint(1, 1));
    s->AddPoint(MyPoint(2, 2));
    plan.AddShape(s);
    plan.SaveToFileRAW(path(QStringLiteral("flat.zokcad")));
    auto r = reference(path(QStringLiteral("flat.zokcad")));
    // True asks for the frame to follow the page's aspect, which a width of 0 does not define. The
    // lower edge therefore has to stay at 5 + 10 = 15.
    r->RefreshXREF(true);
    EXPECT_TRUE(r->FileNotFound());
    EXPECT_TRUE(r->Childs().isEmpty());
    EXPECT_FLOAT_EQ(r->Points[2].Y, 15) << "the frame stays";
}

TEST_F(XRef, RecordKeepsFrameFileAndSwitchOnly)
{
    const QString b = writePlan(QStringLiteral("b.zokcad"), 2);
    TXRefObject *r = frame(cad, b);
    r->FCheckForUpdateByFileHash = false;
    // Loaded before saving, so that there are two children which the record must leave out.
    r->RefreshXREF(false);
    cad.AddShape(r);
    TMemoryStream s;
    r->SaveToRaw(s, 0, 1, 0);
    QList<int> own;
    // Ids below 140000 are passed over. The rest is compared in file order, so the place of 140002
    // at the end is part of the check.
    for (const int id : itemIds(s.Data()))
        if (id >= 140000)
            own << id;
    EXPECT_EQ(own, (QList<int> { 140001, 140003, 140004, 140002 }));

    // Taken before the plan is read back, because r belongs to cad and must not be used once the
    // plan's shapes are replaced.
    const QByteArray deviceBytesOfR = deviceRecord(*r, false);
    // Read, the reference names its file but opens it only when it is first drawn.
    TMemoryStream in(planFileBytes(cad));
    ASSERT_TRUE(cad.LoadFromStream(in));
    const auto *read = dynamic_cast<const TXRefObject *>(cad.Shapes.value(0));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->ReferenceFile(), b);
    EXPECT_FALSE(read->FCheckForUpdateByFileHash);
    EXPECT_FALSE(read->Loaded());
    EXPECT_TRUE(read->Childs().isEmpty());
    EXPECT_EQ(read->Points.size(), 4);
    draw(*cad.Shapes[0]);
    EXPECT_TRUE(read->Loaded());
    EXPECT_EQ(read->Childs().size(), 2);

    // The device format keeps the frame only.
    std::unique_ptr<TBaseShape> device = readDeviceRecord(cad, deviceBytesOfR);
    const auto *fromDevice = dynamic_cast<const TXRefObject *>(device.get());
    ASSERT_NE(fromDevice, nullptr);
    EXPECT_TRUE(fromDevice->ReferenceFile().isEmpty());
    EXPECT_EQ(fromDevice->Points.size(), 4);
}

TEST_F(XRef, UpdateAllXRefsReachesDirectChildrenOfGroupsAndContainers)
{
    const QString b = writePlan(QStringLiteral("b.zokcad"), 1);
    cad.AddShape(frame(cad, b));
    auto *g = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
    g->AddShape(frame(cad, b));
    cad.AddShape(g);
    auto *c = dynamic_cast<TContainerObject *>(cad.NewShape(soContainer));
    // The container ends up with this group as child 0 and a reference as child 1; the group's own
    // reference lies one level deeper.
    auto *inner = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
    inner->AddShape(frame(cad, b));
    c->AddShape(inner);
    c->AddShape(frame(cad, b));
    cad.AddShape(c);
    cad.UpdateAllXRefs(false);
    EXPECT_TRUE(dynamic_cast<TXRefObject *>(cad.Shapes[0])->Loaded());
    EXPECT_TRUE(dynamic_cast<TXRefObject *>(g->Childs()[0])->Loaded());
    EXPECT_TRUE(dynamic_cast<TXRefObject *>(c->Childs()[1])->Loaded());
    EXPECT_FALSE(dynamic_cast<TXRefObject *>(inner->Childs()[0])->Loaded())
        << "a group inside a container is not visited";
}

TEST_F(XRef, OpenFromTheHostsChoiceTakesPlanFilesOnly)
{
    const QString b = writePlan(QStringLiteral("b.zokcad"), 1);
    QFile pdf(path(QStringLiteral("b.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    // The PDF exists, though empty, so its refusal cannot come from a missing file.
    pdf.close();
    QFile::copy(b, path(QStringLiteral("B.ZokCad")));
    struct Case
    {
        QString Name;
        bool Result;
    };
    for (const Case &k : { Case { path(QStringLiteral("b.pdf")), false },
             Case { path(QStringLiteral("none.zokcad")), false },
             Case { path(QStringLiteral("B.ZokCad")), true } }) {
        // The handler answers through the name passed by reference. It captures k, so it is valid
        // only within this pass and is replaced in the next.
        cad.OnGetXRefFileName = [&](TObject *, QString &name, bool &) { name = k.Name; };
        auto r = reference(QString());
        EXPECT_EQ(r->OpenXRefFromFile(), k.Result) << k.Name.toStdString();
        EXPECT_EQ(r->Childs().size(), k.Result ? 1 : 0) << k.Name.toStdString();
    }
}

TEST_F(XRef, NestingIsCutOffAtTheLimit)
{
    // r0 -> r1 -> ... -> r11: each plan holds one line and a reference to the next.
    const int n = MaxXRefNesting + 4;
    for (int i = n - 1; i >= 0; --i)
        writePlan(QStringLiteral("r%1.zokcad").arg(i), 1,
            i + 1 < n ? path(QStringLiteral("r%1.zokcad").arg(i + 1)) : QString());
    auto outer = reference(path(QStringLiteral("r0.zokcad")));
    // n + 1 draws are more than there are levels, so the depth found is set by the limit and not
    // by too few draws.
    for (int i = 0; i <= n; ++i)
        draw(*outer);
    int depth = 0;
    const TXRefObject *level = outer.get();
    // A level counts when it has both its line and its reference. With a limit of 8 the plans r0
    // to r7 are loaded, and the refused reference to r8 has no children and ends the loop.
    while (level && level->Childs().size() == 2) {
        ++depth;
        level = dynamic_cast<const TXRefObject *>(level->Childs()[1]);
    }
    EXPECT_EQ(depth, MaxXRefNesting);
    EXPECT_TRUE(f.messages().last().contains(QStringLiteral("verschachtelt")));
}

TEST_F(XRef, AReloadLeavesTheCollectingGroupAndTheUndoBlockAsTheyWere)
{
    const QString b = writePlan(QStringLiteral("b.zokcad"), 2);
    cad.BeginGroup(true);
    // Set on purpose before the load: a load that simply switched the block off at its end, and
    // did not restore it, would fail here.
    cad.SetUndoBlocked(true);
    cad.SetDocumentModified(false);
    auto r = reference(b);
    r->RefreshXREF(false);
    EXPECT_FALSE(cad.DocumentModified()) << "loading a reference changes no document";
    EXPECT_EQ(r->Childs().size(), 2);
    EXPECT_TRUE(cad.UndoBlocked());
    ASSERT_TRUE(cad.FTempGroupObject);
    // The two loaded lines went to the reference and not into the open group.
    EXPECT_TRUE(cad.FTempGroupObject->Childs().isEmpty());
    EXPECT_EQ(cad.AddShape(cad.NewShape(soPolyLine)), -1) << "still collected";
    cad.EndGroup();
    ASSERT_EQ(cad.Shapes.size(), 1);
    EXPECT_EQ(dynamic_cast<TGroupedObject *>(cad.Shapes[0])->Childs().size(), 1);
}

TEST_F(XRef, FitsThePageByTheSmallerFactorAndScalesLineWidths)
{
    struct Case
    {
        float FrameW, FrameH, PageW, PageH, Factor;
    };
    // The factors per side are 10 / 20 and 10 / 10, then 10 / 10 and 10 / 40, then 3 and 3; the
    // expected factor is the smaller of its pair.
    const Case cases[] = {
        { 10, 10, 20, 10, 0.5f }, // the page fills the frame's width
        { 10, 10, 10, 40, 0.25f },
        { 30, 15, 10, 5, 3 },
    };
    for (const Case &c : cases) {
        auto r = reference(QString(), c.FrameW, c.FrameH);
        TBaseShape *line = cad.NewShape(soPolyLine);
        line->AddPoint(MyPoint(2, 4));
        line->AddPoint(MyPoint(6, 4));
        line->SetLineWidthMM(0.5);
        r->FChilds.append(line);
        r->FitChildsToFrame(MyPoint(c.PageW, c.PageH));
        EXPECT_FLOAT_EQ(line->Points[0].X, 5 + 2 * c.Factor) << c.Factor;
        EXPECT_FLOAT_EQ(line->Points[1].Y, 5 + 4 * c.Factor) << c.Factor;
        EXPECT_NEAR(line->LineWidthMM(), 0.5 * c.Factor, 1e-6) << c.Factor;
    }
    // A zero or non-finite page changes nothing.
    for (const TMyPoint page : { MyPoint(0, 10), MyPoint(10, 0),
             MyPoint(std::numeric_limits<float>::infinity(), 1) }) {
        auto r = reference(QString());
        TBaseShape *line = cad.NewShape(soPolyLine);
        line->AddPoint(MyPoint(2, 4));
        r->FChilds.append(line);
        r->FitChildsToFrame(page);
        // 2 means neither scaled nor moved; the shift to the frame's corner alone would have given
        // 7.
        EXPECT_FLOAT_EQ(line->Points[0].X, 2);
    }
}

TEST_F(XRef, FrameHitsTransformsAndMovesOfTheChildren)
{
    auto r = reference(QString());
    TBaseShape *line = cad.NewShape(soPolyLine);
    line->AddPoint(MyPoint(6, 6));
    line->AddPoint(MyPoint(8, 8));
    r->FChilds.append(line);
    TBaseShape *child = nullptr;
    EXPECT_EQ(r->IsClickedPoint(MyPoint(5, 5), child), -1);
    EXPECT_EQ(child, nullptr);
    TBaseShape *clicked = nullptr;
    // (5, 10) lies on the edge from the last corner (5, 15) back to the first (5, 5), which no two
    // successive points describe.
    EXPECT_TRUE(r->IsClicked(MyPoint(5, 10), nullptr, clicked, 8)) << "the frame's closing edge";
    EXPECT_EQ(clicked, r.get());
    EXPECT_TRUE(r->IsClicked(MyPoint(7, 7), nullptr, clicked, 1)) << "a child";
    EXPECT_EQ(r->GetTopLeft(), MyPoint(5, 5));
    EXPECT_EQ(r->GetRightBottom(), MyPoint(15, 15));

    // Turned by 90 degrees: the first edge then points down.
    r->Rotate(MyPoint(10, 10), 90, r.get(), nullptr);
    EXPECT_NEAR(r->FAngle, 90, 1e-3);
    // (6, 6) lies at (-4, -4) from the centre (10, 10) and turns to (4, -4), hence (14, 6).
    EXPECT_NEAR(line->Points[0].X, 14, 1e-4);

    // Children follow a copy of as many children; a copy with others is ignored.
    std::unique_ptr<TXRefObject> copy(frame(cad, QString()));
    copy->Assign(r.get());
    for (int step = 1; step <= 3; ++step)
        r->MoveXRef(copy.get(), step, 0);
    // Each call places the children relative to the copy. Adding up the steps would give 1 + 2 + 3
    // = 6 and not 3.
    EXPECT_FLOAT_EQ(line->Points[0].X, copy->Childs()[0]->Points[0].X + 3);
    copy->FChilds.append(cad.NewShape(soPolyLine));
    r->MoveXRef(copy.get(), 100, 0);
    EXPECT_FLOAT_EQ(line->Points[0].X, copy->Childs()[0]->Points[0].X + 3);
}

TEST_F(XRef, OpenWithoutAHostChoiceAsksThroughThePlanFileChooser)
{
    const QString b = writePlan(QStringLiteral("b.zokcad"), 1);
    f.dialogs->AddPath(path(QStringLiteral("other.pdf")));
    auto r = reference(QString());
    // Without the host's handler the return value does not tell whether a file was taken; the
    // reference's name does.
    EXPECT_TRUE(r->OpenXRefFromFile()) << "true whatever was chosen";
    EXPECT_TRUE(r->ReferenceFile().isEmpty());
    f.dialogs->AddPath(b);
    EXPECT_TRUE(r->OpenXRefFromFile());
    EXPECT_EQ(r->ReferenceFile(), b);
    EXPECT_EQ(r->Childs().size(), 1);
}

// ---- Drawing ----

struct XRefDraw : ShapeDrawFixture
{
};

TEST_F(XRefDraw, ASelectedMissingReferenceShowsBandHatchCrossAndTexts)
{
    auto *r = dynamic_cast<TXRefObject *>(cad.NewShape(soXRef));
    // at() turns pixels into plan positions, so the frame's edges lie at 40 and 240 across and at
    // 40 and 200 down.
    for (const QPoint &p : { QPoint(40, 40), QPoint(240, 40), QPoint(240, 200), QPoint(40, 200) })
        r->AddPoint(at(p.x(), p.y()));
    r->SetReferenceFile(QStringLiteral("/nowhere/plan.zokcad"));
    cad.AddShape(r);
    r->SetSelected(true);
    platform::canvas::TRecordingCanvas big(300, 260);
    big.Brush().Color = platform::canvas::clWhite;
    big.FillRect(platform::canvas::TRect { 0, 0, 300, 260 });
    big.ClearCalls();
    r->Draw(big, false, false, false, false, false, true);
    EXPECT_TRUE(big.Picture().save(
        QDir(testsupport::artifactsDir(QStringLiteral("plan"))).filePath(QStringLiteral("xref-missing.png"))));
    EXPECT_TRUE(r->FileNotFound());
    // The dark band just inside the left edge, below the title bar.
    EXPECT_EQ(big.Pixel(41, 150), TColor(0x676767));
    // The grey cross-hatch fills the frame inside the band.
    int hatch = 0;
    // This area of 180 x 120 = 21600 pixels keeps clear of the title bar, the band and the frame's
    // edges.
    for (int y = 70; y < 190; ++y)
        for (int x = 50; x < 230; ++x)
            hatch += big.Pixel(x, y) == TColor(0xBBBBBB) ? 1 : 0;
    EXPECT_GT(hatch, 1000);
    EXPECT_EQ(big.Pixel(39, 150), TColor(0xFFFFFF)) << "nothing outside the frame";
    // The cross runs along the diagonal.
    EXPECT_EQ(big.Pixel(140, 120), TColor(0x000000));
    // Texts: the not-found notice, the file one line below, the title with its error mark.
    QStringList texts;
    for (const auto &call : big.Calls())
        if (!call.Text.isEmpty())
            texts << call.Text;
    EXPECT_TRUE(texts.contains(QStringLiteral("XRef nicht gefunden"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("/nowhere/plan.zokcad")));
    bool title = false;
    for (const QString &t : texts)
        title = title || t.startsWith(QStringLiteral("Fehler : "));
    EXPECT_TRUE(title);
    // Unselected: no frame fill and no title, the notice and the file name in 4 mm text at
    // the upper-left corner and one line below, each inked inside its text box.
    r->SetSelected(false);
    // Drawing may have left another colour or a hatch in the brush; both are set again so that the
    // fill gives plain white.
    big.Brush().Color = platform::canvas::clWhite;
    big.Brush().Style = platform::canvas::TBrushStyle::bsSolid;
    big.FillRect(platform::canvas::TRect { 0, 0, 300, 260 });
    big.ClearCalls();
    r->Draw(big, false, false, false, false, false, true);
    EXPECT_TRUE(big.Picture().save(QDir(testsupport::artifactsDir(QStringLiteral("plan")))
            .filePath(QStringLiteral("xref-missing-unselected.png"))));
    EXPECT_EQ(big.Pixel(41, 150), TColor(0xFFFFFF));
    const auto textOuts = big.CallsNamed(QStringLiteral("TextOut"));
    ASSERT_EQ(textOuts.size(), 2);
    // 4 mm at zoom 1 and 96 dpi: -(4 * 72 / 25.4 * 96) / 72, truncated.
    EXPECT_EQ(textOuts[0].FontHeight, -15);
    EXPECT_EQ(textOuts[0].Text, QStringLiteral("XRef nicht gefunden"));
    EXPECT_EQ(textOuts[0].Args.mid(0, 2), (QList<int> { 40, 40 }));
    EXPECT_EQ(textOuts[1].Text, QStringLiteral("/nowhere/plan.zokcad"));
    EXPECT_EQ(textOuts[1].Args[0], 40);
    EXPECT_GT(textOuts[1].Args[1], 40 + 15);
    for (const auto &call : textOuts) {
        // The canvas measures with its current font, so it first gets the height of the recorded
        // call.
        big.Font().SetHeight(call.FontHeight);
        const int w = big.TextWidth(call.Text), h = big.TextHeight(call.Text);
        // Black ink inside the box grown by a pixel (the cross crosses it too, but far
        // less than a line of text inks).
        int ink = 0;
        for (int y = call.Args[1] - 1; y <= call.Args[1] + h; ++y)
            for (int x = call.Args[0] - 1; x <= call.Args[0] + w; ++x)
                ink += big.Pixel(x, y) == TColor(0x000000) ? 1 : 0;
        EXPECT_GT(ink, w / 2) << call.Text.toStdString();
    }

    // Zero-sized and non-finite frames draw without failing.
    for (const float v : { 0.0f, std::numeric_limits<float>::quiet_NaN(),
             std::numeric_limits<float>::infinity() }) {
        // Only X is replaced, so 0 gives a frame without width that still has its height.
        for (TMyPoint &p : r->Points)
            p.X = v;
        // No expectation follows: returning at all is the test.
        r->Draw(big, true, true, false, false, false, true);
    }
}

} // namespace
