/*
 * Builds small generated shapes for the plan benchmarks and hands them to a TZokCad. A caller
 * picks a kind by index and passes a running number with a position. A function here creates the
 * shape with NewShape, gives it points and fields in its switch, stores the running number in
 * FSymbolID and calls AddShape once for the finished outer shape. Geometry is an offset from (x,
 * y), and the running number varies texts, angles and styles, so the same arguments give the same
 * input on every run.
 */
#include "BasicShapeKinds.h"

#include "plan/shapes/Arc.h"
#include "plan/shapes/Arrow.h"
#include "plan/shapes/Bezier.h"
#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/Dimension.h"
#include "plan/shapes/DimensionRoom.h"
#include "plan/shapes/DirectionArrow.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/EscapeRoute.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/NoteObject.h"
#include "plan/shapes/RevisionCloud.h"
#include "plan/shapes/ScaleRuler.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/Chairs.h"
#include "plan/shapes/Fence.h"
#include "plan/shapes/PatternGrid.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/Stair.h"
#include "plan/shapes/TableObject.h"
#include "plan/shapes/TextObject.h"
#include "plan/shapes/Tubular.h"
#include "plan/shapes/XRefObject.h"

#include <memory>

using namespace plan;

namespace planbench {

void addBasicShape(TZokCad &cad, int i, float x, float y)
{
    // The running number picks the kind and also varies the content: i = 23 gives index 1, a
    // polyline, turned by 23 degrees and numbered 23.
    addShapeOfKind(cad, i % BasicKindCount, i, x, y);
}

void addShapeOfKind(TZokCad &cad, int kindIndex, int i, float x, float y)
{
    // The order here must match the index constants in the header: soText at 9 is
    // FirstAnnotationKind, soGroup at 14 is GroupKind, and soTubular at 17 is FirstEscapeKind. A
    // kind inserted in the middle shifts those ranges, and with them the kinds that each paint
    // benchmark draws.
    static const TShapeObject kinds[BasicKindCount] = { soBaseObject, soPolyLine, soRectangle,
        soPolygon, soEllipse, soArc, soBezier, soCurvedPolygon, soRevisionCloud, soText,
        soDimension, soDimRoom, soScaleRuler, soNoteObject, soGroup, soContainer, soXRef, soTubular,
        soEscape, soArrow, soDirectionArrow, soEscapeRoute };
    const TShapeObject kind = kinds[kindIndex];
    TBaseShape *s = cad.NewShape(kind);
    // The frame of 0.4 by 0.3, walked around its edge without repeating the first corner. A kind
    // that is not closed by its own type therefore stays open on the left side.
    auto corners = [&] {
        s->AddPoint(MyPoint(x, y));
        s->AddPoint(MyPoint(x + 0.4f, y));
        s->AddPoint(MyPoint(x + 0.4f, y + 0.3f));
        s->AddPoint(MyPoint(x, y + 0.3f));
    };
    switch (kind) {
    // Only the centre is added by hand; the radii must be set before Construct, which takes no
    // arguments. Radii 0.2 and 0.15 fill the same 0.4 by 0.3 frame as the other kinds.
    case soEllipse: {
        auto *e = dynamic_cast<TEllipse *>(s);
        e->AddPoint(MyPoint(x + 0.2f, y + 0.15f));
        e->FRadiusX = 0.2;
        e->FRadiusY = 0.15;
        e->Construct();
        break;
    }
    case soArc:
        dynamic_cast<TArc *>(s)->BuildArc(MyPoint(x + 0.2f, y + 0.2f), 0.2, 0.2, 0, 240);
        break;
    case soBezier: {
        auto *b = dynamic_cast<TBezier *>(s);
        b->AddBezierPoint(MyPoint(x, y), false);
        b->AddBezierPoint(MyPoint(x + 0.2f, y + 0.3f), false);
        b->AddBezierPoint(MyPoint(x + 0.4f, y), false);
        break;
    }
    case soCurvedPolygon:
        // The corners come first because Construct gets no points passed in and works on what the
        // shape already holds.
        corners();
        dynamic_cast<TCurvedPolygon *>(s)->Construct();
        break;
    case soText: {
        auto *t = dynamic_cast<TTextObject *>(s);
        t->FText = QStringLiteral("Raum %1").arg(i % 100);
        t->FSizeinMM = 3;
        // Read from the plan at this moment, so a caller sets the plan's ratio before adding
        // texts, as the paint benchmark does with SetRatio(100).
        t->FOriginRatio = cad.Ratio();
        t->AddPoint(x, y + 0.3, 0.0);
        break;
    }
    case soDimension:
        s->AddPoint(MyPoint(x, y));
        s->AddPoint(MyPoint(x + 0.4f, y));
        s->AddPoint(MyPoint(x + 0.2f, y + 0.1f));
        s->AddPoint(MyPoint(x + 0.1f, y + 0.3f));
        break;
    case soDimRoom:
        corners();
        dynamic_cast<TDimensionRoom *>(s)->FLabel = QStringLiteral("R%1").arg(i % 10);
        break;
    case soNoteObject:
        s->AddPoint(MyPoint(x + 0.2f, y + 0.3f));
        dynamic_cast<TNoteObject *>(s)->Notes = { { QStringLiteral("19.12.2026 08:00:00"),
            QStringLiteral("Notiz %1").arg(i % 100), QStringLiteral("Prüfer") } };
        break;
    case soScaleRuler:
        corners();
        dynamic_cast<TScaleRuler *>(s)->FScaleDistance = 0.1;
        break;
    // The members come from the same factory but go to the group, not to cad.AddShape; the plan
    // receives just the group, so one call still counts as one shape.
    case soGroup: {
        auto *g = dynamic_cast<TGroupedObject *>(s);
        TBaseShape *line = cad.NewShape(soPolyLine);
        line->AddPoint(MyPoint(x, y));
        line->AddPoint(MyPoint(x + 0.4f, y + 0.3f));
        g->AddShape(line);
        TBaseShape *rect = cad.NewShape(soRectangle);
        rect->AddPoint(MyPoint(x, y));
        rect->AddPoint(MyPoint(x + 0.2f, y));
        rect->AddPoint(MyPoint(x + 0.2f, y + 0.15f));
        rect->AddPoint(MyPoint(x, y + 0.15f));
        g->AddShape(rect);
        break;
    }
    case soContainer: {
        auto *c = dynamic_cast<TContainerObject *>(s);
        // The outline stays owned by this scope and is deleted when the case ends, so the
        // container must not hold on to the pointer. The children below are passed on as raw
        // pointers and are not deleted here.
        std::unique_ptr<TBaseShape> outline(cad.NewShape(soRectangle));
        outline->AddPoint(MyPoint(x, y));
        outline->AddPoint(MyPoint(x + 0.3f, y));
        outline->AddPoint(MyPoint(x + 0.3f, y + 0.3f));
        outline->AddPoint(MyPoint(x, y + 0.3f));
        c->AssignContainerShape(outline.get());
        TBaseShape *line = cad.NewShape(soPolyLine);
        // Runs from x - 0.1 to x + 0.4 while the outline spans x to x + 0.3, so it sticks out by
        // 0.1 on both sides and gives the clipping something to cut.
        line->AddPoint(MyPoint(x - 0.1f, y + 0.1f));
        line->AddPoint(MyPoint(x + 0.4f, y + 0.2f));
        c->AddShape(line);
        auto *g = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
        TBaseShape *member = cad.NewShape(soPolygon);
        member->AddPoint(MyPoint(x + 0.05f, y + 0.05f));
        member->AddPoint(MyPoint(x + 0.25f, y + 0.05f));
        member->AddPoint(MyPoint(x + 0.15f, y + 0.25f));
        g->AddShape(member);
        c->AddShape(g);
        break;
    }
    case soXRef:
        corners();
        // Uses the value of ReferencedPlanFile at this call, so the file name has to be set before
        // the shapes are generated.
        dynamic_cast<TXRefObject *>(s)->SetReferenceFile(ReferencedPlanFile);
        break;
    case soArrow:
        s->AddPoint(MyPoint(x, y));
        s->AddPoint(MyPoint(x + 0.4f, y + 0.1f));
        // In the escape plan arrows fall on i = 2, 7, 12, 17, which gives types 2, 3, 0, 1: the
        // cycle of five kinds still reaches the four forms.
        dynamic_cast<TArrow *>(s)->SetArrowType(i % 4);
        break;
    case soTubular:
        corners();
        dynamic_cast<TTubular *>(s)->FBreite = 0.05;
        s->FSolidFuellung = i % 2 == 0;
        break;
    case soDirectionArrow:
        corners();
        // Dropping the last corner leaves three points, a path with one right-angled bend.
        s->Points.removeLast();
        dynamic_cast<TDirectionArrow *>(s)->FBreite = 0.05;
        break;
    case soEscapeRoute: {
        corners();
        auto *r = dynamic_cast<TEscapeRoute *>(s);
        r->FBreite = 0.08;
        r->FArrowDistMM = 1.0;
        r->FArrowWidthMM = 0.6;
        break;
    }
    default:
        corners();
        break;
    }
    // A reference keeps its frame upright, as drawn.
    s->FAngle = kind == soEllipse || kind == soXRef ? 0.0f : float(i % 90);
    s->FSymbolID = i;
    cad.AddShape(s);
    // A text is laid out at its insertion point, turned by its angle.
    if (auto *t = dynamic_cast<TTextObject *>(s))
        t->ReBuild();
}

void addStairOfKind(TZokCad &cad, int kindIndex, int i, float x, float y)
{
    // The step and banister sizes are set ahead of the switch because the Construct calls receive
    // only points.
    auto *s = dynamic_cast<TStair *>(cad.NewShape(soStair));
    s->FStufenBreite = 0.12;
    s->FStufenAuftritt = 0.05;
    s->FBanisterWidth = 0.015;
    switch (kindIndex) {
    case 1:
        s->ConstructLTypeFromRect(MyPoint(x, y), MyPoint(x + 0.4f, y + 0.4f));
        break;
    case 2:
        s->ConstructUTypeFromRect(MyPoint(x, y), MyPoint(x + 0.4f, y + 0.4f));
        s->FPodest = true;
        s->FBanisterLeft = s->FBanisterRight = true;
        break;
    case 3:
        // The first point lies midway between the other two, 0.3 from each, which makes the half
        // turn.
        s->ConstructFromSpiral(MyPoint(x + 0.3f, y + 0.3f), MyPoint(x + 0.6f, y + 0.3f),
            MyPoint(x, y + 0.3f));
        break;
    default:
        s->AddPoint(MyPoint(x, y));
        s->AddPoint(MyPoint(x + 0.4f, y));
        s->AddPoint(MyPoint(x + 0.4f, y + 0.1f));
        // Kinds 0, 4 and 5 share this straight run. Kinds 4 and 5 cut it at 0.25 of its 0.4
        // length; 4 sets the dashes and no banister, 5 the right banister and no dashes.
        if (kindIndex >= 4) {
            s->FCutAfterM = 0.25;
            s->FStairCutGestrichelt = kindIndex == 4;
            s->FBanisterRight = kindIndex == 5;
        }
        break;
    }
    s->FSymbolID = i;
    cad.AddShape(s);
}

void addFurnishingOfKind(TZokCad &cad, int kindIndex, int i, float x, float y)
{
    auto rectangle = [&](TBaseShape &s, float x0, float y0, float x1, float y1) {
        for (const TMyPoint &p : { MyPoint(x0, y0), MyPoint(x1, y0), MyPoint(x1, y1),
                 MyPoint(x0, y1) })
            s.AddPoint(p);
    };
    TBaseShape *shape = nullptr;
    switch (kindIndex) {
    case 0: {
        auto *h = dynamic_cast<THatch *>(cad.NewShape(soHatch));
        h->FBrush.Color = 0x00A0A0;
        // Inset 0 gives the outer square of 0.8; inset 0.2 runs from 0.2 to 0.6 and gives the hole
        // of 0.4.
        for (float inset : { 0.0f, 0.2f }) {
            TBaseShape *path = cad.NewShape(soPolyLine);
            rectangle(*path, x + inset, y + inset, x + 0.8f - inset, y + 0.8f - inset);
            // A polyline does not close itself, so the first corner is repeated as a fifth point.
            path->AddPoint(MyPoint(x + inset, y + inset));
            // Called before each AddShape so that the outer square and the hole become separate
            // paths.
            h->AddPath();
            h->AddShape(path);
        }
        shape = h;
        break;
    }
    case 1: {
        auto *c = dynamic_cast<TChairs *>(cad.NewShape(soChairs));
        // Three chairs and two gaps take 3 x 0.2 + 2 x 0.05 = 0.7 of the 0.8 side; a fourth would
        // need 0.95.
        c->FChairWidth = 0.2;
        c->FChairHeight = 0.2;
        c->FChairDistance = 0.05;
        c->FChairRowDistance = 0.05;
        c->FNumbering = true;
        rectangle(*c, x, y, x + 0.8f, y + 0.8f);
        shape = c;
        break;
    }
    case 2: {
        auto *t = dynamic_cast<TTableObject *>(cad.NewShape(soTable));
        t->FChairWidth = 0.1;
        t->FChairHeight = 0.1;
        t->FChairDistance = 0.05;
        t->FTableWidth = 0.3;
        t->FTableHeight = 0.15;
        t->FTableDistance = 0.05;
        t->FTableRowDistance = 0.4;
        rectangle(*t, x, y, x + 0.8f, y + 0.8f);
        shape = t;
        break;
    }
    case 3: {
        auto *f = dynamic_cast<TFence *>(cad.NewShape(soFence));
        f->AddPoint(MyPoint(x, y));
        f->AddPoint(MyPoint(x + 0.8f, y));
        f->AddPoint(MyPoint(x + 0.8f, y + 0.8f));
        shape = f;
        break;
    }
    default: {
        // Every other grid is local and turned, with its marker.
        auto *g = dynamic_cast<TPatternGrid *>(cad.NewShape(soPatternGrid));
        rectangle(*g, x, y, x + 0.8f, y + 0.8f);
        // With five kinds in turn grids fall on i = 4, 9, 14: number 9 is local, marked and turned
        // by 9 degrees, while 4 and 14 stay plain and upright.
        g->FDrawLocal = i % 2 == 1;
        g->FDrawMarker = g->FDrawLocal;
        g->FAngle = g->FDrawLocal ? float(i % 90) : 0.0f;
        shape = g;
        break;
    }
    }
    // A new case must assign shape before it breaks, since the pointer starts as null and is used
    // here for every kind.
    shape->FSymbolID = i;
    cad.AddShape(shape);
}

} // namespace planbench
