#pragma once

#include "plan/shapes/BaseShape.h"

namespace plan {

// The multi-selection frame: a temporary shape, owned once by the plan control, that spans
// every selected shape so the whole selection scales and turns with one set of handles. It
// has no type code, is never stored and never lies in a shape list.
class TZokDynamicGroup : public TBaseShape
{
public:
    explicit TZokDynamicGroup(TPlanShapeHost *AOwner);

    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    void Create() override;

    // Empties the frame and hides its handles.
    void Deselect();
    // Spans the frame over the control's selected shapes (notes do not count); empty when
    // none is selected.
    void UpdateFromSelection();

    // The frame spanned during a walk of the caller's over the shapes: BeginSpan empties it,
    // SpanBounds takes one counted shape's bounds (in any order), EndSpan sets the frame.
    // UpdateFromSelection is these three over the selected shapes.
    void BeginSpan();
    void SpanBounds(const TMyPoint &ATopLeft, const TMyPoint &ARightBottom, bool ACanRotate);
    void EndSpan();
    // Whether the frame spans AShape once it is selected: notes do not count.
    static bool Spans(const TBaseShape &AShape);

    int ObjectCount() const { return FObjectCount; }
    void SetObjectCount(int Value) { FObjectCount = Value; }
    int FObjectCount = 0;

private:
    double FSpanMinX = 0, FSpanMinY = 0, FSpanMaxX = 0, FSpanMaxY = 0;
    bool FSpanCanRotate = false;
};

} // namespace plan
