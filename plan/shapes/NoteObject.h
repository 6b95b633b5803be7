#pragma once

#include "plan/core/PlanObject.h"
#include "plan/shapes/BaseShape.h"

#include <QList>
#include <QString>

namespace plan {

// One dated, signed note of a note pin.
struct TNotizItem
{
    QString Datum; // date and time as text, in the regional format
    QString Notiz;
    QString User;

    friend bool operator==(const TNotizItem &, const TNotizItem &) = default;
};

// A pin on the plan (shape type code 35) with a list of notes, oldest first. It is shown as a
// 32 x 32 pixel marker whose bottom edge is centred on its one point, at every zoom; the
// control paints the markers in a pass of their own after the shapes (DrawNote), so its
// ordinary Draw paints nothing. The active note (at most one, set by the control) fades the
// view and gets a box with a line to the right edge of the view. It is the sender of the
// control's OnShowNote.
class TNoteObject : public TBaseShape, public TObject
{
public:
    explicit TNoteObject(TPlanShapeHost *AOwner);

    bool Active() const { return FActive; }
    // Appends a note stamped with the current time and the control's user.
    void AddNote(const QString &ANotiz);
    // The marker pass: never on paper; the box and fading when active, the icon, the dashed
    // frame when selected and not active.
    void DrawNote(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame,
        bool ADrawCenterPoint, bool AQuickDraw, bool APrint);

    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    // Scaling a selection leaves a note where it is.
    void Scale(const TMyPoint &CP, double scaleFX, double scaleFY, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    void Assign(const TBaseShape *AShape) override;
    // The marker's corners in metres: they follow the zoom, as the marker keeps its pixels.
    TMyPoint GetTopLeft() const override;
    TMyPoint GetRightBottom() const override;
    TMyPoint GetTopLeftWithoutPenOffset() const override;
    TMyPoint GetRightBottomWithoutPenOffset() const override;
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    void Create() override;
    // Plan file: the common items, 150003 with the number of notes, per note 150004, 150006
    // (date), 150007 (text), 150008 (user) and 150005, then 150002 with the shape ID. The
    // device format is the base class's: the notes do not travel there.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;

    bool FActive = false;
    QList<TNotizItem> Notes;
};

} // namespace plan
