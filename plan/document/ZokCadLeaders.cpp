// Leader lines from the selected shapes to a point of the plan, through the waypoints clicked
// so far: the preview while the mouse moves, and the polylines (with a filled dot at the
// target) that the click makes.
#include "plan/document/ZokCad.h"

#include "plan/shapes/Ellipse.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/TextObject.h"

#include <optional>

namespace plan {

namespace {

// The sum is formed in double and only the result narrowed to float. Corners (2, 4) and (6, 10)
// give (4, 7).
TMyPoint middleOf(const TBaseShape &AShape)
{
    const TMyPoint tl = AShape.GetTopLeft(), rb = AShape.GetRightBottom();
    return MyPoint(float((double(tl.X) + rb.X) / 2), float((double(tl.Y) + rb.Y) / 2));
}

} // namespace

void TZokCad::DrawMarkerLinePreview(platform::canvas::TCanvas &ACanvas, const TMyPoint &APoint)
{
    // The leader leaves the shape towards its first waypoint, or towards the mouse while there is
    // none, so this point picks the edge.
    const TMyPoint target = FCreateMarkerLinePoints.isEmpty()
        ? APoint
        : MyPointFromSPoint(FCreateMarkerLinePoints.first());
    for (const TBaseShape *copy : std::as_const(OperationShapes)) {
        // The copies only tell which shapes are meant; the edge is taken from the original found
        // by GUID. A source that no longer exists or may not be modified gets no preview.
        const TBaseShape *source = GetShapeByGUID(copy->FGUID);
        if (!source || !source->IsModifiable())
            continue;
        SetDocumentModified(true);
        const TMyPoint edge = source->GetClosestEdge(target);
        // Set anew for each copy, so after the loop the value of the last one drawn remains.
        LastClickedPoint = FCreateMarkerLinePoints.isEmpty()
            ? edge
            : MyPointFromSPoint(FCreateMarkerLinePoints.last());
        // The order is edge, waypoints, mouse: two waypoints make a line of four points.
        TArrMyPoint line { edge };
        for (const TMySPoint &p : std::as_const(FCreateMarkerLinePoints))
            line.append(MyPointFromSPoint(p));
        line.append(APoint);
        QList<TPoint> pixels;
        PointsToScreen(line, 0, pixels);
        ACanvas.Polyline(pixels);
        const TPoint &end = pixels.last();
        // A fixed 4 pixels each way, so the preview's circle does not grow with the zoom, unlike
        // the dot that CreateMarkerLines makes in plan units.
        ACanvas.Ellipse(end.x() - 4, end.y() - 4, end.x() + 4, end.y() + 4);
        DrawSnapMarker(ACanvas, APoint, false);
    }
}

void TZokCad::CreateMarkerLines(const TMyPoint &APoint)
{
    // Chosen as in the preview, so that the leader leaves the shape at the edge that was shown.
    const TMyPoint target = FCreateMarkerLinePoints.isEmpty()
        ? APoint
        : MyPointFromSPoint(FCreateMarkerLinePoints.first());
    // A single text gets a leader that starts at its edge; otherwise each leader starts at the
    // middle of its shape.
    const bool singleText = OperationShapes.size() == 1
        && dynamic_cast<const TTextObject *>(OperationShapes.first()) != nullptr;
    // The one brush colour of the grouped shapes, white and black not counting.
    bool hasCommon = false, mixed = false;
    platform::canvas::TColor common = 0;
    for (const TBaseShape *copy : std::as_const(OperationShapes)) {
        const auto *group = dynamic_cast<const TGroupedObject *>(copy);
        if (!group || !copy->IsModifiable())
            continue;
        for (const TBaseShape *child : group->Childs()) {
            const platform::canvas::TColor c = child->FBrush.Color;
            if (c == 0xFFFFFF || c == 0)
                continue;
            // The first colour found becomes the candidate, and a different one later spoils it.
            // Children in red, white and red give red; red and blue give none.
            if (!hasCommon) {
                common = c;
                hasCommon = true;
            } else if (common != c) {
                mixed = true;
            }
        }
    }
    hasCommon = hasCommon && !mixed;
    // An active layer that does not ignore the layer settings decides the colour, ahead of the
    // common colour and the default pen.
    const TLayer *activeLayer = ActiveLayerGUID.isEmpty() ? nullptr : GetLayerByGUID(ActiveLayerGUID);
    const bool layerColour = activeLayer && !activeLayer->IgnoreVisibleLayerSettings;
    const TDefaultMarkerLineSettings settings = DefaultMarkerLineSettings;
    const QString caption = GetLangText(QStringLiteral("objekterzeugen"), QString());

    {
        // Puts the leaders and the dot into one undo group, which closes with this block.
        const TUndoGroupScope group(*FUndoRedoStack);
        // New shapes take no default pen or brush while the leaders take the shapes' colour;
        // the options come back on every way out.
        std::optional<TDefaultSettingsBackup> defaultsOff;
        // The backup exists only for ColorArt 0; with other values the defaults stay in force for
        // NewShape.
        if (settings.ColorArt == 0)
            defaultsOff.emplace(*this);
        const TBaseShape *lastLine = nullptr;
        for (const TBaseShape *copy : std::as_const(OperationShapes)) {
            if (!copy->IsModifiable())
                continue;
            const TBaseShape *source = GetShapeByGUID(copy->FGUID);
            if (!source)
                continue;
            SetDocumentModified(true);
            const TMyPoint edge = source->GetClosestEdge(target);
            LastClickedPoint = edge;
            // The line belongs to this pointer until addShapeOwned takes it, so an exception in
            // between does not leak it.
            std::unique_ptr<TBaseShape> line(NewShape(soPolyLine));
            if (!singleText)
                line->AddPoint(middleOf(*source));
            // The points follow the leader's course: middle unless a single text, edge, waypoints,
            // target. With one waypoint that makes four points, or three for a single text.
            line->AddPoint(edge);
            for (const TMySPoint &p : std::as_const(FCreateMarkerLinePoints))
                line->AddPoint(MyPointFromSPoint(p));
            line->AddPoint(APoint);
            line->SetLineWidthMM(0.5);
            line->SetLineWidthMM(settings.LineWidth);
            // The first match wins: layer, then common colour, then default pen. If none applies,
            // the line keeps the colour NewShape gave it.
            if (layerColour)
                line->FColorMode = cmLAYERDefinesColor;
            else if (settings.ColorArt == 0 && hasCommon)
                line->SetColor(common, cmOBJECTDefinesColor);
            else if (settings.ColorArt != 0 && DefaultPenOptions.UseOptions)
                line->SetColor(DefaultPenOptions.Color, cmOBJECTDefinesColor);
            // Read before the move, after which line is empty. lastLine stays usable for the dot
            // because the plan then holds the shape.
            const QString guid = line->FGUID;
            lastLine = line.get();
            addShapeOwned(std::move(line));
            FUndoRedoStack->Push(caption, uaCREATESHAPE, 0, 0, 0, 0, QString(), QString(),
                nullptr, guid, nullptr, 0, TScaleInfoEntry());
        }
        // The dot at the target takes the colour of the leaders: without a leader there is
        // none.
        if (lastLine && settings.Diameter > 0) {
            std::unique_ptr<TBaseShape> circleShape(NewShape(soEllipse));
            auto *circle = dynamic_cast<TEllipse *>(circleShape.get());
            circle->AddPoint(APoint);
            // A Diameter of 20 at a Ratio() of 50 gives 20 / 20 * 0.5, a radius of 0.5.
            circle->FRadiusX = circle->FRadiusY = settings.Diameter / 20 * (Ratio() / 100.0);
            circle->SetLineWidthMM(0.01);
            circle->Construct();
            std::unique_ptr<TBaseShape> fillShape(NewShape(soHatch));
            auto *fill = dynamic_cast<THatch *>(fillShape.get());
            fill->AddPath();
            // The circle passes to the hatch as its outline. Only the hatch is added to the plan,
            // so the dot needs a single undo step.
            fill->AddShape(circleShape.release());
            if (layerColour) {
                fill->FColorMode = cmLAYERDefinesColor;
            } else {
                // Starts from the pen the last leader really got, which also covers the cases
                // where no colour was set on it.
                platform::canvas::TColor colour = lastLine->FPen.Color;
                if (settings.ColorArt == 0 && hasCommon)
                    colour = common;
                fill->FBrush.Color = colour;
            }
            fill->SetLineWidthMM(0.01);
            const QString guid = fill->FGUID;
            addShapeOwned(std::move(fillShape));
            FUndoRedoStack->Push(caption, uaCREATESHAPE, 0, 0, 0, 0, QString(), QString(),
                nullptr, guid, nullptr, 0, TScaleInfoEntry());
        }
    }
    // Runs after the block, when the undo group is closed and the default options are back.
    SendToFrontSelected();
}

} // namespace plan
