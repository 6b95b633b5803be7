#pragma once

#include "plan/document/ZokCad.h"
#include "plan/shapes/BaseShape.h"
#include "platform/canvas/RecordingCanvas.h"
#include "platform/canvas/ScreenDensity.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <memory>

// A plan control at 96 pixels per inch, scale 1:100 and zoom 1, and shapes placed by the
// view pixels they are to land on, drawn on a recording canvas.
struct ShapeDrawFixture : ::testing::Test
{
    inline static const platform::canvas::FixedScreenDensity density96 { 96 };
    plan::TZokCad cad { &density96 };
    platform::canvas::TRecordingCanvas canvas { 400, 300 };

    void SetUp() override { cad.SetRatio(100); }

    // The plan point whose view pixel is (px, py).
    plan::TMyPoint at(double px, double py) const
    {
        const double k = cad.GetPixelFromMeter(1);
        return plan::MyPoint(float((px - cad.RulerOffset + cad.TopLeft().x()) / k),
            float((py - cad.RulerOffset + cad.TopLeft().y()) / k));
    }
    double metres(double pixels) const { return pixels / cad.GetPixelFromMeter(1); }

    // A plain shape through the pixels, owned by the test (or by the control after add()).
    std::unique_ptr<plan::TBaseShape> shape(const QList<QPoint> &pixels)
    {
        std::unique_ptr<plan::TBaseShape> s(cad.NewShape(plan::soBaseObject));
        s->FColorIndex = 0; // the pen's own colour, not the workspace's contrast
        for (const QPoint &p : pixels)
            s->AddPoint(at(p.x(), p.y()));
        return s;
    }
    plan::TBaseShape *add(std::unique_ptr<plan::TBaseShape> s)
    {
        plan::TBaseShape *raw = s.release();
        cad.AddShape(raw);
        return raw;
    }

    plan::TColor pixel(int x, int y) const { return canvas.Pixel(x, y); }
    bool inked(int x, int y) const { return canvas.Pixel(x, y) != platform::canvas::clWhite; }
    int inkedCount(const QRect &r) const
    {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += inked(x, y) ? 1 : 0;
        return n;
    }
    void clear()
    {
        canvas.ClearCalls();
        canvas.Brush().Color = platform::canvas::clWhite;
        canvas.Brush().Style = platform::canvas::TBrushStyle::bsSolid;
        canvas.SelectClipRgn(nullptr);
        canvas.FillRect(platform::canvas::TRect { 0, 0, 400, 300 });
        canvas.ClearCalls();
    }
    // Saves the canvas, twice enlarged, under build/artifacts/plan.
    void screenshot(const QString &name) const
    {
        const QImage image = canvas.Picture();
        EXPECT_TRUE(
            image.scaled(image.width() * 2, image.height() * 2)
                .save(QDir(testsupport::artifactsDir(QStringLiteral("plan"))).filePath(name)));
    }
};
