#pragma once

#include "plan/shapes/Chairs.h"
#include "plan/shapes/ZokCadSettings.h"

namespace plan {

// One row of tables of the last layout.
struct TTableRowInfo
{
    TMyPoint AZeroPoint;
    TMyPoint AFirstVis;
    QList<TSingleChairInfo> Tables;
};

// A table block (shape type code 25): a quadrilateral of four points filled with rows of
// tables, with chairs centred along the long sides of every table: on both sides (tvwBlock)
// or only on the side towards the front edge (tvwParlamentarisch). As for chair blocks only
// the outline and the parameters are stored; tables and chairs are laid out from them.
class TTableObject : public TBaseShape
{
public:
    explicit TTableObject(TPlanShapeHost *AOwner);

    // Rebuilds TableRows and CHAIRrows (one chair row per table row). Steps that cannot end
    // and layouts past MaxChairLayoutItems items leave both empty.
    void BuildRows();

    void CreateExportItems() override;
    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    void Assign(const TBaseShape *AShape) override;
    // The chairs' outlines and backrests first, then the tables' outlines.
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    // The defaults, with the view style and row distance of the control's table options
    // when those are in use.
    void Create() override;
    // Plan file: the common items, 60002-60010, then 60001 with the ShapeID.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    // Device format: the common part, block 10006 and, for the apps, block 90000, a block
    // 90001 of kind 1 per table and then one of kind 2 per chair.
    void SaveFile(TTaggedWriter &AFile, int ShapeTag) override;
    void LoadFile(TTaggedReader &AFile) override;

    void DrawInternal(platform::canvas::TCanvas &ACanvas, bool APrint, bool ADoNotMove);

    double FChairWidth = 0.5;
    double FChairHeight = 0.6;
    double FChairDistance = 0.2;
    double FTableWidth = 1.8;
    double FTableHeight = 0.8;
    double FTableDistance = 0.3;
    double FTableRowDistance = 2.5;
    double FNeigung = 0;
    TTableViewStyle FViewStyle = tvwBlock;
    QList<TTableRowInfo> TableRows;
    QList<TChairRowInfo> CHAIRrows;
    TMyPoint TableOffset;
    TMyPoint TableHOffset;
    TMyPoint ReihenOffset;

private:
    void placeChairs(const TSingleChairInfo &ATable, TChairRowInfo &ARow) const;
};

} // namespace plan
