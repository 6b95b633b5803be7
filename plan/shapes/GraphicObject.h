#pragma once

#include "plan/core/PlanGraphics.h"
#include "plan/shapes/BaseShape.h"

#include <QString>

#include <memory>

namespace plan {

// What the picture shapes need of their control beyond the shape host: the picture file
// dialog and the placeholder picture of a frame being drawn. The plan control implements it;
// a shape of a host without it opens no files.
class TPictureShapeOwner
{
public:
    // Asks for a picture file and loads it into AGraphic: True when one was loaded. A file
    // that fails to load leaves AGraphic empty; cancelling leaves it as it was.
    virtual bool OpenPictureFileDialog(std::unique_ptr<TGraphic> &AGraphic) = 0;
    // Asks for a file with the filter (pairs "Text|*.a;*.b") and the pair shown first;
    // empty text when cancelled.
    virtual QString ChoosePictureFile(const QString &AFilter, int AFilterIndex) = 0;

    // Stretched into a frame with four points while it is drawn; nothing fills it.
    std::unique_ptr<TGraphic> FGraphicWhileCreating;

protected:
    ~TPictureShapeOwner() = default;
};

// The picture dialogs' filters (pairs "Text|*.a;*.b"): bitmap, JPEG and PNG files, and the
// same with workbooks; the all-pictures entry is the 4th and the 5th.
extern const QString PictureDialogFilter;
extern const QString PictureAndWorkbookDialogFilter;

// The picture shapes' frame: point 0 upper left, 1 upper right, 2 lower right, 3 lower left,
// turned with FAngle. The picture is put onto the parallelogram of points 0, 1 and 3.
// The pixel corners the pictures are drawn to: the rounded view pixels of points 0, 1 and 3
// (all 0 without four points).
struct TPictureFrame
{
    QPointF D0, D1, D3;
    // The rounded distances D0-D1 and D0-D3, within the integers.
    int W = 0, H = 0;
};
TPictureFrame PictureFrameOf(const TPlanShapeHost &ACad, const TArrMyPoint &APoints);
// The preview of a picture frame being drawn: the host's placeholder picture stretched from
// the pixel of point 0 to (pixel x of point 1, pixel y of point 2), once there are 4 points.
void DrawPictureWhileCreating(
    TPlanShapeHost &ACad, const TArrMyPoint &APoints, platform::canvas::TCanvas &ACanvas);
// A hit inside the polygon of the frame's rounded pixels (alternate fill), no tolerance.
bool IsInPictureFrame(
    const TPlanShapeHost &ACad, const TArrMyPoint &APoints, const TMyPoint &ALogicalClickPos);

// A picture (bitmap, JPEG, PNG, metafile or another raster format) in a four-corner frame
// (shape type code 11). The picture turns with the frame, except a PNG, which is always drawn
// upright; a picture marked transparent and not rotatable also keeps the frame from turning.
// Pictures are decoded under the bounds of platform/pictures, and nothing drawn makes an
// image larger than the picture or the canvas: a picture shown smaller than its pixels is
// first reduced to the size shown, and every transfer reads only what lands on the canvas.
class TGraphicObject : public TBaseShape
{
public:
    explicit TGraphicObject(TPlanShapeHost *AOwner);
    ~TGraphicObject() override;

    TGraphic *Graphic() const { return FGraphic.get(); }
    void SetGraphic(std::unique_ptr<TGraphic> AGraphic) { FGraphic = std::move(AGraphic); }
    // The control's picture dialog loads the chosen file into the shape (see
    // TPictureShapeOwner::OpenPictureFileDialog); True when a picture was loaded.
    bool OpenImageFromFile();

    // The inside of the frame, as the base shape draws it in quick mode.
    std::unique_ptr<platform::canvas::TRegion> GetRegionOfShape(
        platform::canvas::TCanvas &ACanvas, bool APrint) override;
    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    // Clears Selected and Moveable of the frame points, then draws the picture by its class:
    // a bitmap turned with the frame (reduced first when shown smaller than it is), a PNG
    // upright, a JPEG or other raster picture upright at angle 0 and smoothly turned
    // otherwise, a metafile upright at angle 0 and as a reduced copy turned otherwise. A
    // picture that cannot be decoded draws the frame's outline instead. In quick mode only
    // the frame's outline.
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    // A copy of the source's picture: of its own class, except that a PNG becomes a bitmap
    // unless the copy is transparent and not rotatable.
    void Assign(const TBaseShape *AShape) override;
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    // Closed frame, point save mode 1, the control's default picture options.
    void Create() override;
    // Plan file: the common items, 24005 (the picture, when there is one), 24006, 24000 with
    // the shape ID; 24004 and 24007 are read too.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    void Dump_Error(QStringList *ALines) const override;
    // Device format: the common part, the picture in block 10007 (10008 as JPEG or PNG in
    // app mode), 1001.
    void SaveFile(TTaggedWriter &AFile, int ShapeTag) override;
    void LoadFile(TTaggedReader &AFile) override;

    std::unique_ptr<TGraphic> FGraphic;
    bool FTransparentAndunrotateable = false;

private:
    // False when the picture could not be decoded.
    bool drawPicture(platform::canvas::TCanvas &ACanvas, const TPictureFrame &AFrame, bool APrint);
    void drawFrameOutline(
        platform::canvas::TCanvas &ACanvas, const TPictureFrame &AFrame, bool APrint);
};

} // namespace plan
