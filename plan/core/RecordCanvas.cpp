/*
 * Converts each polygon drawn on the canvas to plan coordinates at once and keeps it as an action,
 * so that Write can later put the number of actions and then each action, in drawing order, into
 * the writer.
 */
#include "plan/core/RecordCanvas.h"

#include "plan/core/TaggedWriter.h"

#include "platform/rtl/Exception.h"

namespace plan {

namespace {
constexpr std::int16_t PolygonAction = 3;
}

void TRecordCanvas::TPolygon::Write(TTaggedWriter &writer) const
{
    writer.WriteInt16(PolygonAction);
    writer.WriteInt32(std::int32_t(Points.size()));
    for (const TPointF &p : Points) {
        writer.WriteSingle(p.x);
        writer.WriteSingle(p.y);
    }
}

TRecordCanvas::TRecordCanvas(float zoom, const QPoint &offset)
    : TCanvas(nullptr)
    , FOffset(offset)
    , FZoom(zoom)
{
}

void TRecordCanvas::Polygon(const QList<QPoint> &points)
{
    auto polygon = std::make_unique<TPolygon>();
    polygon->Points.reserve(points.size());
    // The offset is added before the division: with offset 10 and zoom 2, pixel x 30 is kept as
    // 20.
    for (const QPoint &p : points)
        polygon->Points.append({ float((double(p.x()) + FOffset.x()) / FZoom),
            float((double(p.y()) + FOffset.y()) / FZoom) });
    FActions.push_back(std::move(polygon));
}

const TRecordCanvas::TDrawAction &TRecordCanvas::Action(int index) const
{
    // Tested before the cast to size_t, which would turn -1 into a huge index.
    if (index < 0 || index >= ActionCount())
        throw platform::rtl::EArgumentOutOfRangeException(QStringLiteral("Argument out of range"));
    return *FActions[size_t(index)];
}

void TRecordCanvas::Write(TTaggedWriter &writer) const
{
    writer.WriteInt32(ActionCount());
    for (const auto &action : FActions)
        action->Write(writer);
}

} // namespace plan
