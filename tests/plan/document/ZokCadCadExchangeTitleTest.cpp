// The page frame and title as export primitives: bands and title position in whole pixels at
// the zoom, then plan metres.
#include "plan/document/ZokCad.h"
#include "platform/canvas/ScreenDensity.h"

#include <gtest/gtest.h>

using namespace plan;

namespace {

// Exports the page frame and title of a 420 x 297 mm page and compares the resulting items with
// positions worked out by hand. Expected values are whole pixels at 96 dpi and the current zoom,
// which the control itself then converts to metres, so the zoom must be set before any expectation
// is computed. One test covers the four frame bands singly and together, the other the title in
// each combination of location mode and alignment. Both rely on an export starting with an empty
// item list.
class ZokCadExportTitle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cad.SetDimensionMM(420, 297);
        cad.FrameSettings.BackGroundColor = 0x336699;
        cad.TitleSettings.Text = QStringLiteral("Baustelle Nord");
        cad.TitleSettings.Font.Name = QStringLiteral("Arial");
        cad.TitleSettings.Font.Color = 0x0000FF;
    }
    double m(int APixel) const { return cad.GetMeterFromPixel(APixel); }
    void expectBand(const TExportItem &AItem, int x0, int y0, int x1, int y1) const
    {
        EXPECT_EQ(AItem.ItemType, epFillPoly);
        const TMyExPoint corners[] = { AItem.P1, AItem.P2, AItem.P3, AItem.P4 };
        // Corners run around the band from the top left over the top right, so a band with the
        // right extent but another corner order fails.
        const int expected[4][2] = { { x0, y0 }, { x1, y0 }, { x1, y1 }, { x0, y1 } };
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(corners[i].X, float(m(expected[i][0]))) << i;
            EXPECT_FLOAT_EQ(corners[i].Y, float(m(expected[i][1]))) << i;
        }
        EXPECT_EQ(AItem.FColor, 0x336699);
    }

    platform::canvas::FixedScreenDensity density { 96 };
    TZokCad cad { &density };
};

// Bands at zoom 1 and 3: page 1587 x 1123 and 4762 x 3368 pixels; top 10 mm, bottom 5 mm,
// left 20 mm, right 7.5 mm.
TEST_F(ZokCadExportTitle, FrameBands)
{
    cad.DrawDocumentFrame = true;
    struct Zoom
    {
        float zoom;
        int w, h, top, bottom, left, right;
    };
    // Pixels are millimetres / 25.4 * 96 * zoom, rounded once at the end: 10 mm gives 37.8, so 38,
    // and at zoom 3 113.4, so 113 rather than 3 * 38 = 114.
    const Zoom zooms[] = { { 1, 1587, 1123, 38, 19, 76, 28 }, { 3, 4762, 3368, 113, 57, 227, 85 } };
    for (const Zoom &z : zooms) {
        cad.SetZoom(z.zoom);
        // Each band alone, in its place.
        struct Band
        {
            // Points at the setting that makes this band, so the loop can set one width and leave
            // the others at zero.
            double *mm;
            int x0, y0, x1, y1;
        };
        TFrameSettings &f = cad.FrameSettings;
        // At zoom 1 the bottom band starts at 1123 - 19 = 1104 and the right one at 1559. Each
        // band spans the full page width or height, so they overlap in the corners.
        const Band bands[] = { { &f.FrameTopMM, 0, 0, z.w, z.top },
            { &f.FrameBottomMM, 0, z.h - z.bottom, z.w, z.h }, { &f.FrameLeftMM, 0, 0, z.left, z.h },
            { &f.FrameRightMM, z.w - z.right, 0, z.w, z.h } };
        const double widths[] = { 10, 5, 20, 7.5 };
        for (int i = 0; i < 4; ++i) {
            // A width of zero must give no item, which is why exactly one is expected below.
            f.FrameTopMM = f.FrameBottomMM = f.FrameLeftMM = f.FrameRightMM = 0;
            *bands[i].mm = widths[i];
            cad.DrawDocumentTitle = false;
            cad.ExportTitle();
            ASSERT_EQ(cad.ExportUtil.ExportItems.size(), 1) << i;
            expectBand(cad.ExportUtil.ExportItems[0], bands[i].x0, bands[i].y0, bands[i].x1, bands[i].y1);
        }
        // All four, in the order top, bottom, left, right.
        f.FrameTopMM = 10;
        f.FrameBottomMM = 5;
        f.FrameLeftMM = 20;
        f.FrameRightMM = 7.5;
        cad.ExportTitle();
        ASSERT_EQ(cad.ExportUtil.ExportItems.size(), 4);
        for (int i = 0; i < 4; ++i)
            expectBand(cad.ExportUtil.ExportItems[i], bands[i].x0, bands[i].y0, bands[i].x1, bands[i].y1);
    }
    // No frame: no bands, and an empty title no text.
    cad.DrawDocumentFrame = false;
    // The four widths from the last pass are still set, so the switched-off frame alone has to
    // suppress the bands.
    cad.DrawDocumentTitle = true;
    cad.TitleSettings.Text.clear();
    cad.ExportTitle();
    EXPECT_TRUE(cad.ExportUtil.ExportItems.isEmpty());
}

TEST_F(ZokCadExportTitle, TitlePositionInBothLocationModes)
{
    cad.DrawDocumentTitle = true;
    // No band is expected as an item here; the width still counts, as the lower edge of the
    // title's area in page width mode.
    cad.FrameSettings.FrameTopMM = 10;
    cad.TitleSettings.Location = { 10, 15, 100, 40 }; // millimetres
    struct Zoom
    {
        float zoom;
        int w, frameTop; // page width and top band in pixels
        int left, top, right, bottom; // the location in pixels
    };
    const Zoom zooms[] = { { 1, 1587, 38, 38, 57, 378, 151 }, { 3, 4762, 113, 113, 170, 1134, 454 } };
    for (const Zoom &z : zooms)
        for (const TTitleLocationMode mode : { tlmPageWidth, tlmUserDefinedLocation })
            for (const TAlignment h : { taLeftJustify, taCenter, taRightJustify })
                for (const TVerticalAlignment v : { taAlignTop, taVerticalCenter, taAlignBottom }) {
                    cad.SetZoom(z.zoom);
                    cad.TitleSettings.LocationMode = mode;
                    cad.TitleSettings.HAlignment = h;
                    cad.TitleSettings.VAlignment = v;
                    cad.ExportTitle();
                    ASSERT_EQ(cad.ExportUtil.ExportItems.size(), 1);
                    const TExportItem &t = cad.ExportUtil.ExportItems[0];
                    // Measured instead of written as numbers, because the text's size depends on
                    // the font in use.
                    const int tw = cad.GetCanvas().TextWidth(cad.TitleSettings.Text);
                    const int th = cad.GetCanvas().TextHeight(cad.TitleSettings.Text);
                    const bool page = mode == tlmPageWidth;
                    // Page width mode replaces left, right and bottom but keeps the location's
                    // top.
                    const int left = page ? 0 : z.left;
                    const int right = page ? z.w : z.right;
                    const int bottom = page ? z.frameTop : z.bottom;
                    const int x = h == taCenter ? (right - left - tw) / 2 + left
                        : h == taRightJustify   ? right - tw
                                                : left;
                    // In page width mode at zoom 1 the bottom is 38 and the top 57, so the centred
                    // height is negative. Integer division then cuts towards zero: a text 18 high
                    // gives -37 / 2 = -18 and y = 39, where rounding down would give 38.
                    const int y = v == taAlignBottom ? bottom - th
                        : v == taVerticalCenter      ? (bottom - z.top - th) / 2 + z.top
                                                     : z.top;
                    const std::string where = std::to_string(z.zoom) + " " + std::to_string(mode)
                        + " " + std::to_string(h) + " " + std::to_string(v);
                    EXPECT_EQ(t.ItemType, epText);
                    EXPECT_FLOAT_EQ(t.P1.X, float(m(x))) << where;
                    EXPECT_FLOAT_EQ(t.P1.Y, float(m(y))) << where;
                    EXPECT_EQ(t.FText, cad.TitleSettings.Text);
                    EXPECT_EQ(t.FFontName, QStringLiteral("Arial"));
                    EXPECT_EQ(t.FColor, 0x0000FF);
                    // The item's own font height stays 0, while the text metric kept beside the
                    // items must be filled.
                    EXPECT_EQ(t.FFontHeight, 0);
                    EXPECT_GT(cad.ExportUtil.m_currTextMetric.tmAscent, 0);
                }
}

} // namespace
