// The preview-loading mode of the plan control, seen in its view: the scroll bars.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/view/PlanViewWidget.h"

#include <gtest/gtest.h>

#include <QScrollBar>

using namespace plan;
using namespace plantest;

namespace {

// The preview-loading mode hides both scroll bars of the view and takes their allowance
// away; leaving it shows them again.
TEST(PreviewLoadingMode, HidesAndShowsTheViewsScrollBars)
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    PlanViewWidget view(cad);
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(view.HorzScroller()->isVisible());
    cad.SetZoom(3);
    cad.SetPreviewLoadingMode(true);
    EXPECT_EQ(cad.GetScrollBarSize(), 0);
    EXPECT_TRUE(view.HorzScroller()->isHidden());
    EXPECT_TRUE(view.VertScroller()->isHidden());
    EXPECT_EQ(cad.BackBufferSize().width(), 600 + cad.RulerOffset);

    cad.SetPreviewLoadingMode(false);
    EXPECT_EQ(cad.GetScrollBarSize(), 17);
    EXPECT_TRUE(view.HorzScroller()->isVisible());
    EXPECT_TRUE(view.VertScroller()->isVisible());
    EXPECT_EQ(view.VertScroller()->geometry(), QRect(600 - 17, 0, 17, 400 - 17));
}

} // namespace
