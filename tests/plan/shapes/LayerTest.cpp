/*
 * Checks how a layer is stored as a run of numbered items and read back, along with a new layer's
 * defaults and colour setters. The fixture fills one layer, and items() spells out its expected
 * record independently of SaveToRaw, from item 3000 to item 3001, which both carry the layer
 * number. The tests compare the written bytes with that list, read the same items in another order
 * among unrelated ones, and ask for a layer number that the section doesn't hold. Reading goes
 * into a separate TLayer, which expectSameAsFixture compares with the fixture's layer.
 */
#include "plan/shapes/Layer.h"

#include "plan/core/PlanValueStream.h"
#include "plan/document/ZokCad.h"
#include "platform/canvas/ScreenDensity.h"
#include "platform/rtl/Streams.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace plan;
using platform::rtl::TMemoryStream;

namespace {

const platform::canvas::FixedScreenDensity density96(96);

struct LayerFixture : ::testing::Test
{
    // Declared before the layer, which takes its address, so the plan is built first and destroyed
    // last.
    TZokCad cad { &density96 };
    TLayer layer { &cad };

    void SetUp() override
    {
        // Name, Visible and ColorIndex differ from what a new layer starts with, so an item that
        // is skipped on reading shows up in the comparison.
        layer.Name = QStringLiteral("Möbel");
        layer.Visible = false;
        layer.Locked = true;
        layer.Frozen = true;
        layer.Pen.Color = 0x102030;
        layer.Pen.Width = 3;
        layer.Pen.Style = platform::canvas::TPenStyle::psDot;
        layer.Brush.Color = 0x405060;
        layer.Brush.Style = platform::canvas::TBrushStyle::bsCross;
        layer.ColorIndex = 5;
        layer.BrushColorIndex = 9;
        layer.LineWidth = 0.35;
        layer.IgnoreVisibleLayerSettings = true;
    }

    // The record's items in the stored order, each written by the value stream.
    std::vector<std::function<void(TMemoryStream &)>> items(int layerID) const
    {
        // The lambdas run after this method has returned. Those using l refer to the fixture's own
        // layer, which is still alive then, while layerID is a parameter and has to be captured by
        // value.
        const TLayer &l = layer;
        return {
            [=](TMemoryStream &s) { WriteRawValue(s, 3000, TRawVariant(std::int32_t(layerID))); },
            [&](TMemoryStream &s) { WriteRawValue(s, 3003, TRawVariant(l.Name)); },
            [&](TMemoryStream &s) { WriteRawValue(s, 3004, TRawVariant(l.GUID)); },
            [&](TMemoryStream &s) { WriteRawValue(s, 3005, TRawVariant(l.Visible)); },
            [&](TMemoryStream &s) { WriteRawValue(s, 3006, TRawVariant(l.Locked)); },
            [&](TMemoryStream &s) { WriteRawValue(s, 3007, TRawVariant(l.Frozen)); },
            [&](TMemoryStream &s) { WriteRawPen(s, 3008, l.Pen); },
            [&](TMemoryStream &s) { WriteRawBrush(s, 3009, l.Brush); },
            [&](TMemoryStream &s) {
                WriteRawValue(s, 3010, TRawVariant(std::int32_t(l.ColorIndex)));
            },
            [&](TMemoryStream &s) {
                WriteRawValue(s, 3011, TRawVariant(std::int32_t(l.BrushColorIndex)));
            },
            [&](TMemoryStream &s) { WriteRawValue(s, 3012, TRawVariant(l.LineWidth)); },
            [&](TMemoryStream &s) {
                WriteRawValue(s, 3013, TRawVariant(l.IgnoreVisibleLayerSettings));
            },
            [=](TMemoryStream &s) { WriteRawValue(s, 3001, TRawVariant(std::int32_t(layerID))); },
        };
    }

    void expectSameAsFixture(const TLayer &read) const
    {
        EXPECT_EQ(read.Name, layer.Name);
        EXPECT_EQ(read.GUID, layer.GUID);
        EXPECT_EQ(read.Visible, layer.Visible);
        EXPECT_EQ(read.Locked, layer.Locked);
        EXPECT_EQ(read.Frozen, layer.Frozen);
        EXPECT_EQ(read.Pen.Color, layer.Pen.Color);
        EXPECT_EQ(read.Pen.Width, layer.Pen.Width);
        // The pen item carries no style back: a layer draws its shapes solid anyway.
        EXPECT_EQ(read.Brush.Color, layer.Brush.Color);
        EXPECT_EQ(read.Brush.Style, layer.Brush.Style);
        EXPECT_EQ(read.ColorIndex, layer.ColorIndex);
        EXPECT_EQ(read.BrushColorIndex, layer.BrushColorIndex);
        EXPECT_EQ(read.LineWidth, layer.LineWidth);
        EXPECT_EQ(read.IgnoreVisibleLayerSettings, layer.IgnoreVisibleLayerSettings);
    }
};

using Layer = LayerFixture;

} // namespace

TEST_F(Layer, NewLayerDefaultsAndColourSetters)
{
    TLayer fresh(&cad);
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(fresh.GUID.size(), 38);
    EXPECT_TRUE(fresh.Visible);
    EXPECT_EQ(fresh.ColorIndex, 0);
    EXPECT_TRUE(TLayer(nullptr).GUID.isEmpty());
    fresh.SetColorIndex(3);
    fresh.BrushColorIndex = 4;
    fresh.SetColor(0x00FF00);
    // SetColor drops the index 3 set above back to 0 but leaves the brush index at 4, although it
    // changes both the pen and the brush colour.
    EXPECT_EQ(fresh.ColorIndex, 0);
    EXPECT_EQ(fresh.BrushColorIndex, 4);
    EXPECT_EQ(fresh.Pen.Color, 0x00FF00);
    EXPECT_EQ(fresh.Brush.Color, 0x00FF00);
}

TEST_F(Layer, RecordIsWrittenItemByItemInOrder)
{
    TMemoryStream expected;
    for (const auto &item : items(2))
        item(expected);
    TMemoryStream written;
    layer.SaveToRaw(written, 2);
    EXPECT_EQ(written.Data(), expected.Data());

    // Writing left the position at the end, so the stream is rewound before reading.
    written.SetPosition(0);
    TLayer read(&cad);
    EXPECT_TRUE(read.LoadFromRaw(written, 2));
    expectSameAsFixture(read);
    // Reading consumes the record up to and including its closing item 3001.
    EXPECT_EQ(written.Position(), written.Size());
}

TEST_F(Layer, RecordReadsReorderedAndWithForeignItems)
{
    auto list = items(1);
    TMemoryStream stream;
    WriteRawValue(stream, 4711, TRawVariant(QStringLiteral("before the record")));
    list.front()(stream);
    // With 13 items the index runs from 11 down to 1, so only the fields are reversed; the opening
    // and closing items keep their places. Stopping at 1 also keeps the unsigned index from
    // wrapping.
    for (std::size_t i = list.size() - 2; i >= 1; --i) {
        list[i](stream);
        WriteRawValue(stream, 9000 + int(i), TRawVariant(3.5));
    }
    list.back()(stream);
    // A reader that ran past item 3001 would take this as the layer's name, and the name
    // comparison would fail.
    WriteRawValue(stream, 3003, TRawVariant(QStringLiteral("after the record")));
    stream.SetPosition(0);
    TLayer read(&cad);
    EXPECT_TRUE(read.LoadFromRaw(stream, 1));
    expectSameAsFixture(read);
}

TEST_F(Layer, MissingRecordLeavesTheLayerAndTheFollowingShapes)
{
    // A layer section with the record of layer 0, then the shape section.
    TMemoryStream stream;
    WriteRawValue(stream, 3000, TRawVariant(std::int32_t(-1)));
    WriteRawValue(stream, 3002, TRawVariant(std::int32_t(1)));
    layer.SaveToRaw(stream, 0);
    WriteRawValue(stream, 3001, TRawVariant(std::int32_t(-1)));
    WriteRawValue(stream, 4000, TRawVariant(std::int32_t(0)));
    WriteRawValue(stream, 3998, TRawVariant::Word(1));
    // A record of the same number further on belongs to another part of the file.
    layer.SaveToRaw(stream, 1);
    // The reader stands after the section header.
    stream.SetPosition(0);
    std::int32_t id = 0;
    TRawVariant value;
    ReadRawValue(stream, id, value);
    ReadRawValue(stream, id, value);
    const std::int64_t start = stream.Position();

    TLayer other(&cad);
    const QString guid = other.GUID;
    // Layer 1 does exist further on, so this fails only if the search ends at the section's
    // closing item, 3001 with -1.
    EXPECT_FALSE(other.LoadFromRaw(stream, 1));
    EXPECT_EQ(other.GUID, guid);
    EXPECT_EQ(other.Name, QString());
    EXPECT_TRUE(other.Visible);
    // A failed search puts the position back, which lets the next search start from the same
    // place.
    EXPECT_EQ(stream.Position(), start);

    // Layer 0 is still found from there, and the shape section follows it.
    TLayer first(&cad);
    EXPECT_TRUE(first.LoadFromRaw(stream, 0));
    expectSameAsFixture(first);
    ReadRawValue(stream, id, value);
    EXPECT_EQ(id, 3001);
    ReadRawValue(stream, id, value);
    EXPECT_EQ(id, 4000);

    // Without a section end the search stops at the end of the stream, and returns.
    TMemoryStream bare;
    layer.SaveToRaw(bare, 0);
    bare.SetPosition(0);
    EXPECT_FALSE(other.LoadFromRaw(bare, 3));
    EXPECT_EQ(bare.Position(), 0);
}
