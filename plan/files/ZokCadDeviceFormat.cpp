// The device format that the mobile apps read: a ten-byte lead, the format version and flat
// tagged blocks for header, layers, reference lines and shapes. LoadFromStream reads either
// format.
#include "plan/document/ZokCad.h"

#include "plan/core/CachedFileStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/ShapeReadNesting.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/MathUtils.h"
#include "platform/rtl/Streams.h"

#include <QFileInfo>

#include <cmath>

namespace plan {

namespace {

using platform::canvas::TBrushStyle;
using platform::canvas::TPenStyle;
using platform::rtl::TStream;

// LoadFromStream tells the two formats apart by these two numbers alone, which lie six bytes into
// the lead, after LeadID and LeadType. LeadID and LeadType are written but compared nowhere here.
constexpr std::int32_t PlanMagic = 21121978;
constexpr std::int32_t DeviceMagic = 21121979;
constexpr std::int32_t LeadID = 1002;
constexpr std::uint16_t LeadType = 3;

// These values are stored in the files, so a changed number makes existing files unreadable. A
// section runs from its opening tag to its End tag. The Open and Close tags around a layer or line
// carry no data, and the loaders pass over them.
enum : std::int32_t {
    tagShape = 1000,
    tagLayers = 1100,
    tagLayersEnd = 1101,
    tagLayerOpen = 1102,
    tagLayer = 1103,
    tagLayerClose = 1104,
    tagRefLines = 1200,
    tagRefLinesEnd = 1201,
    tagRefLineOpen = 1202,
    tagRefLine = 1203,
    tagRefLineClose = 1204,
    tagShapes = 1300,
    tagShapesEnd = 1301,
    tagHeader = 1400,
};

// Number of shapes between two progress reports, a twentieth of the count: 100 shapes give 5.
// Small counts give 0 (4 shapes: 0.2), and as the callers test with >=, each shape is then
// reported. The factor 5.0 makes the product a double, so a large count cannot overflow.
int progressStep(int count)
{
    return int(platform::rtl::Round(count * 5.0 / 100.0));
}

// The share of the announced count; a count that is wrong (0, or below the shapes found)
// still reports within 0-100 %.
int percentOf(int index, int count)
{
    if (count <= 0)
        return 100;
    return int(std::min<std::int64_t>(platform::rtl::Round(index * 100.0 / count), 100));
}

// The pen style is stored as its ordinal, so the order of the enumeration is part of the format.
// An ordinal above the last known style becomes a solid pen instead of an invalid enumeration
// value.
TPenStyle penStyleOf(std::uint8_t ordinal)
{
    return ordinal <= std::uint8_t(TPenStyle::psAlternate) ? TPenStyle(ordinal)
                                                           : TPenStyle::psSolid;
}

TBrushStyle brushStyleOf(std::uint8_t ordinal)
{
    return ordinal <= std::uint8_t(TBrushStyle::bsDiagCross) ? TBrushStyle(ordinal)
                                                             : TBrushStyle::bsSolid;
}

// The fields carry no tags of their own: their order and width are the format. readHeader must
// take them in exactly this sequence, so a field added, removed or moved here has to change there
// too.
void writeHeader(TTaggedWriter &w, const TPlanHeader &h)
{
    w.AddBlock(tagHeader);
    w.WriteSingle(h.Zoom);
    w.WriteSingle(h.Ratio);
    w.WriteInt32(h.PageWidth);
    w.WriteInt32(h.PageHeight);
    w.WriteInt32(std::int32_t(h.WorkspaceColor));
    w.WriteBool(h.DrawDocumentTitle);
    w.WriteString(h.TitleSettings.Text);
    w.WriteTFont(h.TitleSettings.Font);
    w.WriteDouble(h.TitleSettings.HeightMM);
    w.WriteByte(h.TitleSettings.HAlignment);
    w.WriteByte(h.TitleSettings.VAlignment);
    w.WriteTRect(h.TitleSettings.Location);
    w.WriteByte(h.TitleSettings.LocationMode);
    w.WriteBool(h.DrawDocumentFrame);
    w.WriteInt32(std::int32_t(h.FrameSettings.BackGroundColor));
    w.WriteDouble(h.FrameSettings.FrameTopMM);
    w.WriteDouble(h.FrameSettings.FrameRightMM);
    w.WriteDouble(h.FrameSettings.FrameBottomMM);
    w.WriteDouble(h.FrameSettings.FrameLeftMM);
    w.WriteTPoint(h.TopLeft);
    w.WriteDouble(h.SnapWidth);
    w.WriteDouble(h.ReferenceSnapeWidth);
    w.WriteBool(h.Option1);
    w.WriteInt32(std::int32_t(h.MajorGridLineColor));
    w.WriteInt32(std::int32_t(h.MinorGridLineColor));
    w.WriteInt32(std::int32_t(h.SelectedShapeColor));
}

// Mirrors writeHeader field by field. A rejected zoom or ratio leaves the value that the caller
// put into h, but its bytes are consumed all the same, so the fields after it stay aligned.
void readHeader(TTaggedReader &r, TPlanHeader &h)
{
    // A zoom or ratio that is not a positive finite number counts as missing.
    const float zoom = r.ReadSingle();
    if (std::isfinite(zoom) && zoom > 0)
        h.Zoom = zoom;
    const float ratio = r.ReadSingle();
    if (std::isfinite(ratio) && ratio > 0)
        h.Ratio = ratio;
    h.PageWidth = r.ReadInt32();
    h.PageHeight = r.ReadInt32();
    h.WorkspaceColor = TColor(r.ReadInt32());
    h.DrawDocumentTitle = r.ReadBool();
    h.TitleSettings.Text = r.ReadString();
    r.ReadTFont(h.TitleSettings.Font);
    h.TitleSettings.HeightMM = r.ReadDouble();
    h.TitleSettings.HAlignment = TAlignment(r.ReadByte());
    h.TitleSettings.VAlignment = TVerticalAlignment(r.ReadByte());
    h.TitleSettings.Location = r.ReadTRect();
    h.TitleSettings.LocationMode = TTitleLocationMode(r.ReadByte());
    h.DrawDocumentFrame = r.ReadBool();
    h.FrameSettings.BackGroundColor = TColor(r.ReadInt32());
    h.FrameSettings.FrameTopMM = r.ReadDouble();
    h.FrameSettings.FrameRightMM = r.ReadDouble();
    h.FrameSettings.FrameBottomMM = r.ReadDouble();
    h.FrameSettings.FrameLeftMM = r.ReadDouble();
    h.TopLeft = r.ReadTPoint();
    h.SnapWidth = r.ReadDouble();
    h.ReferenceSnapeWidth = r.ReadDouble();
    h.Option1 = r.ReadBool();
    h.MajorGridLineColor = TColor(r.ReadInt32());
    h.MinorGridLineColor = TColor(r.ReadInt32());
    h.SelectedShapeColor = TColor(r.ReadInt32());
}

} // namespace

// ---- Writing ----

void TZokCad::SaveTagFile(TStream &AStream, const TTaggedOptions &Options)
{
    // BeginSaving runs event handlers while FSaving is set; a save started from one of them ends
    // here without writing a byte.
    if (FSaving)
        return;
    // The lead takes 4 + 2 + 4 = 10 bytes and goes straight to the stream, ahead of the first
    // tagged block. It is written before BeginSaving, so an error here leaves no saving state to
    // undo.
    AStream.WriteInt32(LeadID);
    AStream.WriteUInt16(LeadType);
    AStream.WriteInt32(DeviceMagic);
    TTaggedWriter writer(Options.FVersion, AStream);
    writer.SetOptions(Options);
    BeginSaving();
    try {
        writeHeader(writer, HeaderValues());

        if (!Layers.isEmpty()) {
            writer.AddBlock(tagLayers);
            writer.WriteInt32(std::int32_t(Layers.size()));
            for (const TLayer *layer : std::as_const(Layers)) {
                writer.AddBlock(tagLayerOpen);
                writer.AddBlock(tagLayer);
                writer.WriteString(layer->Name);
                writer.WriteString(layer->GUID);
                writer.WriteBool(layer->Visible);
                writer.WriteBool(layer->Locked);
                writer.WriteBool(layer->Frozen);
                writer.WriteInt32(std::int32_t(layer->Pen.Color));
                writer.WriteInt32(layer->Pen.Width);
                writer.WriteByte(std::uint8_t(layer->Pen.Style));
                writer.WriteInt32(std::int32_t(layer->Brush.Color));
                writer.WriteByte(std::uint8_t(layer->Brush.Style));
                writer.WriteInt32(layer->ColorIndex);
                writer.WriteInt32(layer->BrushColorIndex);
                writer.WriteDouble(layer->LineWidth);
                writer.WriteBool(layer->IgnoreVisibleLayerSettings);
                writer.AddBlock(tagLayerClose);
            }
            writer.AddBlock(tagLayersEnd);
        }

        // In app mode the reference lines are left out of the file, so a plan read back from it
        // has none.
        if (!Options.FAppMode && !ReferenceLines.isEmpty()) {
            writer.AddBlock(tagRefLines);
            writer.WriteInt32(std::int32_t(ReferenceLines.size()));
            for (const TReferenceLine &line : std::as_const(ReferenceLines)) {
                writer.AddBlock(tagRefLineOpen);
                writer.AddBlock(tagRefLine);
                writer.WriteDouble(line.Value);
                writer.WriteByte(line.RTyp);
                writer.AddBlock(tagRefLineClose);
            }
            writer.AddBlock(tagRefLinesEnd);
        }

        const int s = int(Shapes.size());
        if (s > 0) {
            const int step = progressStep(s);
            int c = 0;
            writer.AddBlock(tagShapes);
            writer.WriteInt32(s);
            for (int i = 0; i < s; ++i) {
                // The shape writes its own blocks and begins them with the tag passed in, which is
                // the one LoadShapes looks for.
                Shapes[i]->SaveFile(writer, tagShape);
                if (++c >= step) {
                    c = 0;
                    // The index counts from 0, so the first report for 100 shapes comes at i = 4
                    // and says 4 %.
                    reportSaving(psRunning, percentOf(i, s));
                }
            }
            writer.AddBlock(tagShapesEnd);
        }
        // A plan without layers, lines and shapes ends with the header: its size is written
        // here, so every block carries its true size.
        writer.EndBlock();
    } catch (...) {
        // Clears FSaving, which would otherwise block every later save, and leaves the plan marked
        // as modified. The call for the successful case stands outside the try block, so an error
        // raised in it does not end the saving twice.
        EndSaving(false);
        throw;
    }
    EndSaving();
}

void TZokCad::SaveTagFile(TStream &AStream)
{
    SaveTagFile(AStream, DefaultTaggedOptions());
}

void TZokCad::SaveTagFile(const QString &AFilePath, const TTaggedOptions &Options)
{
    // This check cannot be left to the stream overload: that one would return without writing, and
    // writeFileAtomically would then rename an empty temporary file over the existing plan.
    if (FSaving)
        return;
    writeFileAtomically(AFilePath, [&](TStream &stream) { SaveTagFile(stream, Options); });
}

void TZokCad::SaveTagFile(const QString &AFilePath)
{
    SaveTagFile(AFilePath, DefaultTaggedOptions());
}

// ---- Reading ----

void TZokCad::LoadTagFile(TStream &AStream)
{
    // The lead is read past without a check, so the stream must stand on its first byte.
    // LoadFromStream rewinds to it after looking at the magic number.
    AStream.ReadInt32();
    AStream.ReadUInt16();
    AStream.ReadInt32();
    TTaggedReader reader(AStream);
    // From here to EndLoading the undo stack, the modified mark and the shape count event are held
    // back. Both ways out must call EndLoading, or they would stay blocked.
    BeginLoading();
    try {
        // Layers and shapes already in the plan are not removed here; LoadFromStream calls Clear
        // before it comes to this method.
        ClearReferenceLines();
        while (reader.NextBlock()) {
            switch (reader.BlockTag()) {
            case tagHeader: {
                // Starts from the present values, so a zoom or ratio that readHeader rejects keeps
                // what the plan had.
                TPlanHeader header = HeaderValues();
                readHeader(reader, header);
                SetHeaderValues(header);
                // Kept within the zoom range of the view.
                storeZoom(FZoom);
                break;
            }
            case tagLayers:
                LoadLayers(Layers, reader);
                break;
            case tagRefLines:
                LoadRLines(reader);
                break;
            case tagShapes: {
                // Lives until the closing brace of this case, so it spans the whole of LoadShapes,
                // also when that raises.
                TDefaultSettingsBackup backup(*this);
                LoadShapes(reader);
                break;
            }
            // Unknown blocks are passed over, and the sections may come in any order.
            default:
                break;
            }
        }
    } catch (...) {
        EndLoading();
        throw;
    }
    EndLoading();
}

void TZokCad::LoadTagFile(const QString &AFilePath)
{
    // A missing file or a directory ends the call without an error, and the plan stays as it was.
    if (!QFileInfo(AFilePath).isFile())
        return;
    std::unique_ptr<TStream> stream;
    if (IOBuffering & ciooBufferedRead)
        stream = std::make_unique<TReadOnlyCachedFileStream>(AFilePath);
    else
        stream = std::make_unique<platform::rtl::TFileStream>(
            AFilePath, platform::rtl::TFileMode::fmOpenRead);
    LoadTagFile(*stream);
}

// The stored layer count is not read: the loop ends at tagLayersEnd or when no block is left.
void TZokCad::LoadLayers(TArrLayers &ArrLayers, TTaggedReader &AFile)
{
    while (AFile.NextBlock()) {
        if (AFile.BlockTag() == tagLayersEnd)
            break;
        if (AFile.BlockTag() != tagLayer)
            continue;
        // The layer is filled apart from the list, so an error in the middle of a block leaves no
        // half-read layer in ArrLayers. The final assignment also brings the name, which AddLayer
        // is given as empty.
        TLayer read(this);
        read.Name = AFile.ReadString();
        read.GUID = AFile.ReadString();
        read.Visible = AFile.ReadBool();
        read.Locked = AFile.ReadBool();
        read.Frozen = AFile.ReadBool();
        read.Pen.Color = TColor(AFile.ReadInt32());
        read.Pen.Width = AFile.ReadInt32();
        read.Pen.Style = penStyleOf(AFile.ReadByte());
        read.Brush.Color = TColor(AFile.ReadInt32());
        read.Brush.Style = brushStyleOf(AFile.ReadByte());
        read.ColorIndex = AFile.ReadInt32();
        read.BrushColorIndex = AFile.ReadInt32();
        read.LineWidth = AFile.ReadDouble();
        read.IgnoreVisibleLayerSettings = AFile.ReadBool();
        TLayer *layer = AddLayer(ArrLayers, QString(), read.GUID);
        *layer = read;
    }
}

void TZokCad::LoadRLines(TTaggedReader &AFile)
{
    while (AFile.NextBlock()) {
        if (AFile.BlockTag() == tagRefLinesEnd)
            break;
        if (AFile.BlockTag() != tagRefLine)
            continue;
        const double value = AFile.ReadDouble();
        const std::uint8_t type = AFile.ReadByte();
        // A line stored with the value -1 is dropped. The type is reduced to a flag: 0 passes
        // true, any other byte false.
        if (value != -1)
            AddReferenceLine(value, type == 0);
    }
}

void TZokCad::LoadShapes(TTaggedReader &AFile)
{
    // The announced count serves the progress only. The loop follows the blocks, so a wrong count
    // loses no shapes.
    const std::int32_t s = AFile.ReadInt32();
    const int step = progressStep(s);
    int i = 0;
    int k = 0;
    while (AFile.NextBlock()) {
        if (AFile.BlockTag() == tagShapesEnd)
            break;
        if (AFile.BlockTag() != tagShape)
            continue;
        // A kind without a class is skipped: its blocks pass by as unknown tags.
        if (std::unique_ptr<TBaseShape> shape = LoadShapeFromFile(AFile))
            addLoadedShape(std::move(shape));
        // Skipped kinds count too, as they are part of the announced number. With 40 shapes the
        // step is 2, and the first report comes at k = 2 with 5 %.
        ++k;
        if (++i >= step) {
            i = 0;
            reportLoading(psRunning, percentOf(k, s));
        }
    }
}

// The plan is emptied before the format is known, so a stream of neither format returns false and
// leaves an empty plan.
bool TZokCad::LoadFromStream(TStream &AStream)
{
    Clear();
    // The plan before must not lend its header, lines or symbol order to this one.
    resetHeader();
    ClearReferenceLines();
    FOrderedSymbolList.clear();
    // The start is remembered rather than taken as 0, so the plan may begin anywhere in the
    // stream.
    const std::int64_t p = AStream.Position();
    AStream.ReadInt32();
    AStream.ReadUInt16();
    const std::int32_t v = AStream.ReadInt32();
    AStream.SetPosition(p);
    if (v == PlanMagic)
        return LoadFromFileRAW(AStream);
    if (v == DeviceMagic) {
        LoadTagFile(AStream);
        return true;
    }
    return false;
}

} // namespace plan
