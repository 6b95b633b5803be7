#pragma once

#include "plan/shapes/BaseShape.h"

#include <QList>

namespace plan {

using TArrMyShapes = QList<TBaseShape *>;

// A clipped view (shape type code 22): child shapes drawn only inside the area of an outline
// shape, for instance a plan detail inside a frame. The container owns the outline (a copy
// of any shape) and the children, which are not flattened. A container whose outline is
// missing or has no points draws its children unclipped, is hit only through its children,
// and its transforms leave the outline alone.
class TContainerObject : public TBaseShape
{
public:
    explicit TContainerObject(TPlanShapeHost *AOwner);
    // Frees the outline, then the children, last first.
    ~TContainerObject() override;

    // Appends the shape, which the container owns from then on; null is ignored.
    void AddShape(TBaseShape *AShape);
    // The outline becomes a factory-made copy of AShape (the old one is freed); AShape stays
    // the caller's. Null removes the outline.
    void AssignContainerShape(const TBaseShape *AShape);
    // Every point of outline and children := the corresponding point of AShape (a container
    // of the same structure: this one for a move in place, or an unchanged copy during a
    // drag) plus the offset; walls, curved outlines and the children of references follow.
    void MoveContainer(const TBaseShape *AShape, double XDiff, double YDiff);

    TBaseShape *ContainerShape() const { return FContainer; }
    const TArrMyShapes &Childs() const { return FChilds; }
    bool DrawContainer() const { return FDrawContainer; }
    void SetDrawContainer(bool AValue) { FDrawContainer = AValue; }
    // Whether the outline can clip and be hit: it exists and has points (or walls, or
    // members).
    bool HasOutline() const;

    void SetSelected(bool AValue) override;
    void SetLineWidthMM(double AValue) override;
    // The children, then the outline; the container's own colours stay.
    void SetColor(platform::canvas::TColor AColor, TOBJColorMode AColorMode) override;
    void SetColorIndex(int AIndex) override;
    void SetBrushColor(platform::canvas::TColor AColor, TOBJColorMode AColorMode) override;
    void SetBrushColorIndex(int AIndex) override;
    // The container and its children; the outline keeps its layer.
    void DissolveLayer() override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    // AOriginalShape is an unchanged copy: the outline and child i start from its own.
    void Scale(const TMyPoint &CP, double scaleFX, double scaleFY, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    void Rotate(const TMyPoint &CP, double Angle, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    void Assign(const TBaseShape *AShape) override;
    // The outline's bounds; (-1, -1) without an outline.
    TMyPoint GetTopLeft() const override;
    TMyPoint GetRightBottom() const override;
    TMyPoint GetTopLeftWithoutPenOffset() const override;
    TMyPoint GetRightBottomWithoutPenOffset() const override;
    // A hit on the outline (caller's tolerance), or, inside the outline's area, on a child;
    // the clicked shape is the container.
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    void Create() override;
    // Plan file: the common items, 29000, 29002 (children), 29006, 29003, the outline's
    // record, 29004, 29005, each child behind 4000 with its index, 29001. Without an outline
    // an empty plain shape stands in for it.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    // Device format: the common part, block 10006 (count, FDrawContainer), the outline under
    // tag 20000, every child under tag 1000, then block 1001.
    void SaveFile(TTaggedWriter &AFile, int ShapeTag) override;
    void LoadFile(TTaggedReader &AFile) override;

    TBaseShape *FContainer = nullptr; // the outline, owned
    TArrMyShapes FChilds;
    bool FDrawContainer = true;

private:
    void freeChilds();
    void drawChildren(platform::canvas::TCanvas &ACanvas, bool AQuickDraw, bool APrint,
        const platform::canvas::TRegion *ARegion);
};

} // namespace plan
