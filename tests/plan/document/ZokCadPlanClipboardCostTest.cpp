// The working copies of drags and pastes: made as the shape is, its GUID and name given by
// Assign, without drawing a GUID or a default name of their own; each copy is what a fresh
// shape of the kind with the source assigned to it is.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Wall.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

using namespace plan;
using namespace plantest;

namespace {

const platform::canvas::FixedScreenDensity density(96);

// Counts the GUIDs the control draws.
class TCountingCad : public TZokCad
{
public:
    TCountingCad()
        : TZokCad(&density)
    {
    }
    QString GetNewGUID() const override
    {
        ++Draws;
        return TZokCad::GetNewGUID();
    }
    mutable int Draws = 0;
};

QByteArray savedShape(TZokCad &ACad, TBaseShape *AShape)
{
    platform::rtl::TMemoryStream s;
    ACad.SaveShapes(s, TArrMyShapes { AShape });
    return s.Data();
}

void fillEveryKind(TZokCad &ACad)
{
    addBasicShapes(ACad, 1, 2);
    addAnnotationShapes(ACad, 3, 1);
    addNoteShapes(ACad, -2, 4);
    addWallShapes(ACad, 6, -3);
    addGroupShapes(ACad, 12, 5);
    for (TShapeObject kind : { soTubular, soEscape, soArrow, soDirectionArrow, soEscapeRoute,
             soFence, soXRef, soPolyangle }) {
        TBaseShape *s = ACad.NewShape(kind);
        for (const TMyPoint &p : { MyPoint(-4, 1), MyPoint(-3, 1), MyPoint(-3, 2) })
            s->AddPoint(p);
        ACad.AddShape(s);
    }
    ACad.DoPreCalc_VisibilityAndModifiableCheck();
}

bool isCompound(const TBaseShape *AShape)
{
    // Groups and wall sets copy their children through shapes of their own making.
    return dynamic_cast<const TGroupedObject *>(AShape) || dynamic_cast<const TWallSet *>(AShape);
}

} // namespace

TEST(WorkingCopies, AreTheSourceAssignedToAFreshShapeAndDrawNoGuid)
{
    TCountingCad cad;
    fillEveryKind(cad);
    ASSERT_GT(cad.Shapes.size(), 20);
    for (TBaseShape *source : cad.Shapes) {
        SCOPED_TRACE(typeid(*source).name());
        cad.ClearOperationShapes();
        const int before = cad.Draws;
        cad.AddOperationShape(source);
        ASSERT_EQ(cad.OperationShapes.size(), 1);
        TBaseShape *copy = cad.OperationShapes.first();
        if (!isCompound(source)) {
            EXPECT_EQ(cad.Draws, before);
        }

        std::unique_ptr<TBaseShape> fresh(cad.NewShape(cad.GetShapeType(source)));
        fresh->Assign(source);
        EXPECT_EQ(typeid(*copy), typeid(*source));
        EXPECT_EQ(copy->RefShape, source);
        EXPECT_EQ(copy->FGUID, source->FGUID);
        EXPECT_EQ(copy->FName, source->FName);
        const TMyPoint centre = source->GetCenterPoint();
        EXPECT_EQ(copy->FScaleTemp.X, centre.X);
        EXPECT_EQ(copy->FScaleTemp.Y, centre.Y);
        EXPECT_EQ(savedShape(cad, copy), savedShape(cad, fresh.get()));
    }
    cad.ClearOperationShapes();
}

// A drag of every shape: the copies at the end of the move and the plan after the release
// are those of copies made as fresh shapes.
TEST(WorkingCopies, DragOfEveryKindDrawsNoGuidForPlainShapes)
{
    TCountingCad cad;
    fillEveryKind(cad);
    int plain = 0;
    for (TBaseShape *s : cad.Shapes) {
        if (!isCompound(s)) {
            s->SetSelected(true);
            ++plain;
        }
    }
    ASSERT_GT(plain, 15);
    const int before = cad.Draws;
    cad.CreateOperationShapes(omMoveShape);
    EXPECT_EQ(cad.OperationShapes.size(), plain);
    EXPECT_EQ(cad.Draws, before);
    for (TBaseShape *copy : cad.OperationShapes)
        EXPECT_EQ(savedShape(cad, copy), savedShape(cad, copy->RefShape)) << copy->FGUID.toStdString();
    cad.ClearOperationShapes();
}
