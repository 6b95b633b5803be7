#pragma once

#include "platform/canvas/Canvas.h"

#include <QList>
#include <QPoint>

#include <memory>
#include <vector>

namespace plan {

class TTaggedWriter;

// A canvas that draws nothing and keeps the polygons drawn on it, in plan metres, so that
// they can be stored in a device-format block. Pixel point P becomes
// ((P + offset) / zoom), computed in double and kept as singles.
class TRecordCanvas : public platform::canvas::TCanvas
{
public:
    struct TPointF
    {
        float x = 0;
        float y = 0;
        friend bool operator==(const TPointF &, const TPointF &) = default;
    };

    // One recorded drawing action.
    class TDrawAction
    {
    public:
        virtual ~TDrawAction() = default;
        virtual void Write(TTaggedWriter &writer) const = 0;
    };

    // Written as Int16 3, Int32 number of points, then x and y of each as singles.
    class TPolygon : public TDrawAction
    {
    public:
        void Write(TTaggedWriter &writer) const override;
        QList<TPointF> Points;
    };

    TRecordCanvas(float zoom, const QPoint &offset);

    void Polygon(const QList<QPoint> &points) override;

    int ActionCount() const { return int(FActions.size()); }
    // Raises EArgumentOutOfRangeException outside 0 .. ActionCount() - 1.
    const TDrawAction &Action(int index) const;
    // Int32 number of actions, then each action.
    void Write(TTaggedWriter &writer) const;

private:
    std::vector<std::unique_ptr<TDrawAction>> FActions;
    QPoint FOffset;
    float FZoom;
};

} // namespace plan
