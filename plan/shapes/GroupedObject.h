#pragma once

#include "plan/shapes/BaseShape.h"

#include <QList>

namespace plan {

using TArrMyShapes = QList<TBaseShape *>;

// A group of plan shapes (shape type code 10), selected, moved, scaled, turned, coloured and
// stored as one object. It has no geometry of its own: bounds, hit tests, drawing and
// transforms are those of its children, which it owns and keeps in drawing order. Symbols
// placed from the libraries are groups with a SymbolID above 0. Groups stay flat: a group
// added to a group hands over its children instead of being nested.
class TGroupedObject : public TBaseShape
{
public:
    explicit TGroupedObject(TPlanShapeHost *AOwner);
    // Frees the children, last first.
    ~TGroupedObject() override;

    // Appends the shape, which the group owns from then on. A group hands over its children
    // in their order instead and is freed, empty; null is ignored.
    void AddShape(TBaseShape *AShape);
    // Replaces the children (freed, last first) by factory-made copies of the children of
    // AShape, which must be a group; anything else leaves the group empty.
    void AssignChilds(const TBaseShape *AShape);
    // Takes the shape out of the children without freeing it; the caller owns it then.
    // Nothing happens for a shape that is not a child.
    void DeleteChild(TBaseShape *AShape);
    // False only for a symbol (SymbolID above 0) while the control keeps symbols as groups.
    bool CanUngroup() const;

    bool ModifyChilds() const { return FModifyChilds; }
    void SetModifyChilds(bool AValue) { FModifyChilds = AValue; }
    const TArrMyShapes &Childs() const { return FChilds; }

    void SetSelected(bool AValue) override;
    void SetLineWidthMM(double AValue) override;
    void SetColor(platform::canvas::TColor AColor, TOBJColorMode AColorMode) override;
    void SetColorIndex(int AIndex) override;
    void SetBrushColor(platform::canvas::TColor AColor, TOBJColorMode AColorMode) override;
    void SetBrushColorIndex(int AIndex) override;
    void DissolveLayer() override;
    // The children's hatches are drawn by Draw.
    void DrawSchraffur(platform::canvas::TCanvas &ACanvas, bool APrint,
        const platform::canvas::TRegion *AParentHRGN) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    // AOriginalShape is an unchanged copy of the group: child i starts from its child i.
    void Scale(const TMyPoint &CP, double scaleFX, double scaleFY, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    void Rotate(const TMyPoint &CP, double Angle, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    void Assign(const TBaseShape *AShape) override;
    // (0, 0) without children.
    TMyPoint GetTopLeft() const override;
    // (-100000, -100000) without children.
    TMyPoint GetRightBottom() const override;
    TMyPoint GetTopLeftWithoutPenOffset() const override;
    TMyPoint GetRightBottomWithoutPenOffset() const override;
    // The children's exact extent; curves and ellipses count with their curve bounds.
    TMyPoint GetDimension() const override;
    void DeselectAllPoints() override;
    // The first child point answer; AChildShape becomes that child.
    int IsClickedPoint(const TMyPoint &LogicalClickPos, TBaseShape *&AChildShape) override;
    // Any child's outline within 8 pixels, whatever the caller's tolerance; the clicked
    // shape is the group.
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    void Create() override;
    // Plan file: the common items, 19000, the child count 19002, 19003, 18999, each child
    // behind 4000 with its index and written in point mode 0, then 19001.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    // Device format: the common part, block 10006 (count, ModifyChilds), every child's own
    // record under tag 1000, then block 1001.
    void SaveFile(TTaggedWriter &AFile, int ShapeTag) override;
    void LoadFile(TTaggedReader &AFile) override;

    bool FModifyChilds = true;
    TArrMyShapes FChilds;

private:
    void freeChilds();
};

} // namespace plan
