// The plan view driven offscreen with mouse events that carry their buttons and
// modifiers, the way a window system delivers them (QTest's helpers leave them out).
#pragma once

#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/Rectangle.h"
#include "plan/view/PlanViewWidget.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <memory>

namespace plantest {

using namespace plan;

// A rectangle that counts how often the plan draws it.
class CountingRect : public TRectangle
{
public:
    using TRectangle::TRectangle;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override
    {
        ++Draws;
        TRectangle::Draw(ACanvas, ADrawSelectedFrame, ADrawCenterPoint, AQuickDraw, APrint,
            DoNotMove, APerformBBOXVisCheck);
    }
    int Draws = 0;
};

struct PlanViewMouse : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    std::unique_ptr<PlanViewWidget> view;

    void SetUp() override
    {
        cad.SetRatio(100);
        cad.ShowCrossHair = false;
        cad.DrawOperationMode = false;
        cad.SetOperationMode(omSelecting);
        view = std::make_unique<PlanViewWidget>(cad);
        view->resize(700, 500);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->repaint();
        ASSERT_TRUE(cad.FPainted);
    }

    QPoint px(float x, float y) const
    {
        const TMyPoint p = cad.DrawPointFromLogical(MyPoint(x, y));
        return QPoint(int(std::lround(p.X)), int(std::lround(p.Y)));
    }
    void send(QEvent::Type AType, QPoint AAt, Qt::MouseButton AButton, Qt::MouseButtons AButtons,
        Qt::KeyboardModifiers AMods = Qt::NoModifier)
    {
        QMouseEvent e(
            AType, QPointF(AAt), QPointF(view->mapToGlobal(AAt)), AButton, AButtons, AMods);
        QCoreApplication::sendEvent(view.get(), &e);
    }
    void press(QPoint AAt, Qt::MouseButton AButton = Qt::LeftButton,
        Qt::KeyboardModifiers AMods = Qt::NoModifier)
    {
        send(QEvent::MouseButtonPress, AAt, AButton, AButton, AMods);
    }
    void moveHeld(QPoint AAt, Qt::MouseButtons AButtons = Qt::LeftButton,
        Qt::KeyboardModifiers AMods = Qt::NoModifier)
    {
        send(QEvent::MouseMove, AAt, Qt::NoButton, AButtons, AMods);
    }
    void release(QPoint AAt, Qt::MouseButton AButton = Qt::LeftButton,
        Qt::KeyboardModifiers AMods = Qt::NoModifier)
    {
        send(QEvent::MouseButtonRelease, AAt, AButton, Qt::NoButton, AMods);
    }
    // A press, moves in steps to the end point and the release, all with the button held.
    void drag(QPoint AFrom, QPoint ATo, Qt::KeyboardModifiers AMods = Qt::NoModifier)
    {
        moveHeld(AFrom, Qt::NoButton, AMods);
        press(AFrom, Qt::LeftButton, AMods);
        // The frame starts where the first move with the button held is.
        moveHeld(AFrom, Qt::LeftButton, AMods);
        for (int i = 1; i <= 4; ++i)
            moveHeld(AFrom + (ATo - AFrom) * i / 4, Qt::LeftButton, AMods);
        release(ATo, Qt::LeftButton, AMods);
    }
    // A rectangle of two corner points; its outline for the hit test runs along the
    // diagonal, so presses go a quarter of the way along it (off the centre point).
    TBaseShape *rect(float x, float y, float w, float h)
    {
        return cad.AddShape(soRectangle, { MyPoint(x, y), MyPoint(x + w, y + h) });
    }
    void savePicture(const char *AName)
    {
        const QImage shot = view->grab().toImage();
        ASSERT_TRUE(shot.save(QDir(testsupport::artifactsDir(QStringLiteral("plan")))
                                  .filePath(QString::fromLatin1(AName))));
    }
};

} // namespace plantest
