// The plan file (".zokcad"): header, layers, reference lines, shapes, symbol order and
// trailer as one flat run of plan value items.
#include "plan/document/ZokCad.h"

#include "plan/core/CachedFileStream.h"
#include "plan/files/PlanDialogHooks.h"
#include "plan/files/PlanFileDialogs.h"
#include "plan/shapes/ShapeReadNesting.h"
#include "platform/dialogs/DialogService.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/MathUtils.h"
#include "platform/rtl/Streams.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>

namespace plan {

namespace {

using platform::rtl::TStream;

void showValueWriteError(const QString &AMessage)
{
    platform::dialogs::DialogService()->ShowMessage(
        AMessage, QString(), platform::dialogs::TMessageKind::Error);
}

// A value that cannot be written is reported on the desktop, as the plan files' other
// messages are; every program that saves plans links this file.
[[maybe_unused]] const bool valueWriteErrorsShown
    = (SetValueWriteErrorHandler(&showValueWriteError), true);

// References read their plans through this file's reader; every program that opens plans
// links this file.
[[maybe_unused]] const bool referencedPlanReaderInstalled
    = (TZokCad::ReferencedPlanReader =
              [](TZokCad &cad, TStream &stream, TMyPoint &pageDim) {
                  // LoadFromFileRaw leaves its first parameter unnamed and collects layers in the
                  // control's own _impLayers, so this local list only fills the signature.
                  TArrLayers layers;
                  return cad.LoadFromFileRaw(layers, stream, pageDim);
              },
        TPlanShapeHost::XRefMessage =
            [](const QString &text) {
                platform::dialogs::DialogService()->ShowMessage(
                    text, QString(), platform::dialogs::TMessageKind::Warning);
            },
        TPlanShapeHost::XRefFileChooser = [](TXRefFileTarget &target) { SelectXRefFile(target); },
        // Pictures are chosen and read through the plan files' dialogs as well.
        InstallPlanDialogHooks(), true);

// Saving writes this number three times: as the first header item, just before the header's end
// item, and as the last item of the file. Loading tests the first of these, CheckVerifyFileFlag
// the last.
constexpr std::int32_t PlanMagic = 21121978;

// These numbers are the file format itself: items are recognised by ID, so changing one makes
// existing plans unreadable. Some IDs have two roles told apart by the value. idShapesStart with
// -1 opens the shapes section, and with 0, 1, 2 and so on it opens a single shape record.
enum : std::int32_t {
    idHeaderEnd = 1001,
    idMagic = 1002,
    idFormat1 = 1003,
    idFormat2 = 1004,
    idZoom = 1005,
    idRatio = 1006,
    idTopLeft = 1007,
    idPageWidth = 1008,
    idPageHeight = 1009,
    idSnapWidth = 1010,
    idDrawFrame = 1013,
    idDrawTitle = 1014,
    idFrameColor = 1015,
    idFrameTop = 1016,
    idFrameRight = 1017,
    idFrameBottom = 1018,
    idFrameLeft = 1019,
    idTitleText = 1020,
    idTitleFont = 1021,
    idTitleHeight = 1022,
    idTitleHAlign = 1023,
    idTitleVAlign = 1024,
    idTitleLocation = 1025,
    idTitleLocationMode = 1026,
    idReferenceSnap = 1027,
    idOption1 = 1028,
    idWorkspaceColor = 1029,
    idMajorGridColor = 1030,
    idMinorGridColor = 1031,
    idSelectedColor = 1032,
    idVersion = 1034,
    idSymbolList = 1035,
    idMagic2 = 2998,
    idTrailer = 2999,
    idLayersStart = 3000,
    idLayersEnd = 3001,
    idLayerCount = 3002,
    idShapeType = 3998,
    idShapesStart = 4000,
    idShapesEnd = 4001,
    idShapeCount = 4002,
    idSymbolsStart = 4090,
    idSymbolsEnd = 4091,
    idRefLinesStart = 25000,
    idRefLinesEnd = 25001,
    idRefLineCount = 25002,
    idRefLineOpen = 25003,
    idRefLineClose = 25004,
    idRefLineValue = 25005,
    idRefLineType = 25006,
};

// The smallest record a count of a section can stand for: an opening item with an Int32.
constexpr std::int64_t MinRecordSize = 10;
// How far the reader looks for the reference-line section before it takes the file for one
// written before reference lines existed.
constexpr int RefLineLookAhead = 9999;

void writeMarker(TStream &stream, std::int32_t id)
{
    // Record indexes start at 0, so -1 cannot be mistaken for one. The width of the integer does
    // not matter to the reader, because carries compares after widening to 64 bits.
    WriteRawValue(stream, id, TRawVariant::Int8(-1));
}

void writeInt(TStream &stream, std::int32_t id, std::int32_t value)
{
    WriteRawValue(stream, id, TRawVariant(value));
}

// Whether an item carries this integer; a value of another kind (damage) does not.
bool carries(const TRawVariant &value, std::int32_t expected)
{
    // Empty and text values are turned away before the conversion; a conversion that throws is
    // caught below. A damaged item therefore counts as "not the one searched for" and the scan
    // goes on instead of ending the whole load.
    if (value.VType() == varEmpty || value.IsText())
        return false;
    try {
        // Comparing as Int64 lets the same number match whatever integer kind it was stored in:
        // the magic is a LongWord in the header and an Int32 in the trailer.
        return value.AsInt64() == expected;
    } catch (const platform::rtl::Exception &) {
        return false;
    }
}

struct TItem
{
    std::int32_t id = -1;
    TRawVariant value;
};

TItem readItem(TStream &stream)
{
    TItem item;
    // The shared record is handed along for contents that do not come back in the value. The
    // point, rectangle, font and integer-list assign routines receive no value argument, so they
    // have to run before the next item is read.
    ReadRawValue(stream, item.id, item.value, AdditionalValues());
    return item;
}

// Reads items until one with the ID carries the value (true), or until the section's end
// marker (stopId carrying -1) or the end of the stream (false).
bool scanFor(TStream &stream, std::int32_t id, std::int32_t value, std::int32_t stopId = 0)
{
    // The scan only moves forward and consumes what it passes, including the item that ends it.
    // Without a stopId, a marker that is missing costs the rest of the stream, so sections must be
    // searched for in the order they were written.
    while (!IsStreamEnd(stream)) {
        const TItem item = readItem(stream);
        if (item.id == id && carries(item.value, value))
            return true;
        if (stopId != 0 && item.id == stopId && carries(item.value, -1))
            return false;
    }
    return false;
}

// The count item of a section, checked against the bytes its records need.
std::int32_t readCount(TStream &stream)
{
    // The count has to be the item straight after the section's start marker. An item ID of -1 is
    // taken as a count of 0.
    const TItem item = readItem(stream);
    const std::int64_t n = item.id == -1 ? 0 : item.value.AsInt64();
    // A damaged count is stopped here before a loop relies on it. With 95 bytes left, 95 / 10
    // allows at most 9 records; a count of 10 throws, as does a negative one.
    if (n < 0 || n > stream.Remaining() / MinRecordSize)
        throw platform::rtl::EReadError(
            QStringLiteral("Record count %1 beyond the bytes of the plan file").arg(n));
    return std::int32_t(n);
}

// Progress comes every 5 % of the records; halves round to even.
int progressStep(int count)
{
    // 200 records give a step of 10. For 10 records 0.5 rounds to 0, and the callers' test ++c >=
    // step then holds for each record, so short plans report every shape.
    return int(platform::rtl::Round(count * 5.0 / 100.0));
}

int percentOf(int index, int count)
{
    // An empty set counts as done, which also avoids dividing by zero. Index 1 of 8 is 12.5 and
    // gives 12, index 3 of 8 is 37.5 and gives 38.
    return count > 0 ? int(platform::rtl::Round(index * 100.0 / count)) : 100;
}

bool isPlanMagic(const TItem &item)
{
    // Only the value is compared here, not the item's ID; the trailer check in CheckVerifyFileFlag
    // compares both.
    return carries(item.value, PlanMagic);
}

} // namespace

// ---- Writing ----

void TZokCad::SaveHeader(TStream &AFileStream)
{
    // The magic must stay the first item, because each reader tests exactly one item before it
    // accepts the stream. The items between it and the end item may change places, since
    // readHeaderItems picks them by ID.
    WriteRawValue(AFileStream, idMagic, TRawVariant::LongWord(PlanMagic));
    WriteRawValue(AFileStream, idFormat1, TRawVariant::Byte(2));
    WriteRawValue(AFileStream, idFormat2, TRawVariant::Byte(0));
    WriteRawValue(AFileStream, idZoom, TRawVariant(double(FZoom)));
    WriteRawValue(AFileStream, idRatio, TRawVariant(double(FRatio)));
    WriteRawPoint(AFileStream, idTopLeft, FTopLeft);
    writeInt(AFileStream, idPageWidth, FPageWidth);
    writeInt(AFileStream, idPageHeight, FPageHeight);
    WriteRawValue(AFileStream, idSnapWidth, TRawVariant(SnapWidth));
    WriteRawValue(AFileStream, idDrawFrame, TRawVariant(DrawDocumentFrame));
    WriteRawValue(AFileStream, idDrawTitle, TRawVariant(DrawDocumentTitle));
    writeInt(AFileStream, idFrameColor, std::int32_t(FrameSettings.BackGroundColor));
    WriteRawValue(AFileStream, idFrameTop, TRawVariant(FrameSettings.FrameTopMM));
    WriteRawValue(AFileStream, idFrameRight, TRawVariant(FrameSettings.FrameRightMM));
    WriteRawValue(AFileStream, idFrameBottom, TRawVariant(FrameSettings.FrameBottomMM));
    WriteRawValue(AFileStream, idFrameLeft, TRawVariant(FrameSettings.FrameLeftMM));
    WriteRawValue(AFileStream, idTitleText, TRawVariant(TitleSettings.Text));
    WriteRawFont(AFileStream, idTitleFont, TitleSettings.Font);
    WriteRawValue(AFileStream, idTitleHeight, TRawVariant(TitleSettings.HeightMM));
    writeInt(AFileStream, idTitleHAlign, TitleSettings.HAlignment);
    writeInt(AFileStream, idTitleVAlign, TitleSettings.VAlignment);
    WriteRawRect(AFileStream, idTitleLocation, TitleSettings.Location);
    writeInt(AFileStream, idTitleLocationMode, TitleSettings.LocationMode);
    WriteRawValue(AFileStream, idReferenceSnap, TRawVariant(ReferenceSnapeWidth));
    WriteRawValue(AFileStream, idOption1, TRawVariant(UserDefExtended.Option1));
    writeInt(AFileStream, idWorkspaceColor, std::int32_t(FWorkspaceColor));
    writeInt(AFileStream, idMajorGridColor, std::int32_t(MajorGridLineColor));
    writeInt(AFileStream, idMinorGridColor, std::int32_t(MinorGridLineColor));
    writeInt(AFileStream, idSelectedColor, std::int32_t(SelectedShapeColor));
    // LoadFromFileRAW compares this number with the Version of the reading program and refuses a
    // plan with a higher one.
    writeInt(AFileStream, idVersion, Version);
    WriteRawValue(AFileStream, idMagic2, TRawVariant::LongWord(PlanMagic));
    // Header readers stop at this ID whatever value it carries. Without it they would read on
    // through layers and shapes to the end of the stream.
    WriteRawValue(AFileStream, idHeaderEnd, TRawVariant::Byte(0));
}

void TZokCad::SaveLayers(TStream &AFileStream)
{
    writeMarker(AFileStream, idLayersStart);
    // The count goes directly behind the start marker, where readCount expects it.
    WriteRawValue(AFileStream, idLayerCount, TRawVariant::Int64(Layers.size()));
    for (int k = 0; k < Layers.size(); ++k)
        Layers[k]->SaveToRaw(AFileStream, k);
    writeMarker(AFileStream, idLayersEnd);
}

void TZokCad::SaveReferenceLines(TStream &AFileStream)
{
    writeMarker(AFileStream, idRefLinesStart);
    WriteRawValue(AFileStream, idRefLineCount, TRawVariant::Int64(ReferenceLines.size()));
    for (int i = 0; i < ReferenceLines.size(); ++i) {
        // The opening and closing items carry the record's index, and the reader accepts them only
        // with the index it is waiting for. Value and type may come in either order between them.
        writeInt(AFileStream, idRefLineOpen, i);
        WriteRawValue(AFileStream, idRefLineValue, TRawVariant(ReferenceLines[i].Value));
        WriteRawValue(AFileStream, idRefLineType, TRawVariant::Byte(ReferenceLines[i].RTyp));
        writeInt(AFileStream, idRefLineClose, i);
    }
    writeMarker(AFileStream, idRefLinesEnd);
}

void TZokCad::SaveShapes(TStream &AFileStream)
{
    const int n = int(Shapes.size());
    writeMarker(AFileStream, idShapesStart);
    WriteRawValue(AFileStream, idShapeCount, TRawVariant::Int64(n));
    const int step = progressStep(n);
    int c = 0;
    for (int j = 0; j < n; ++j) {
        TBaseShape *shape = Shapes[j];
        // The protocol exists only while SaveToFileRAW runs with a log file name. Each line is
        // written before its shape, so the last line names the shape at which a save stopped.
        if (ALogLines)
            AddProtocolLine(ALogLines.get(),
                QStringLiteral("          >>>> shapes #%1 %2(%3) save start %4%")
                    .arg(j)
                    .arg(ShapeOjectToString(GetShapeType(shape)), shape->FName)
                    .arg(percentOf(j, n)));
        // LoadShapes looks for this item with exactly the index j, so the indexes must run from 0
        // without gaps. It also lets the reader find the next shape when items of the previous one
        // are left over.
        writeInt(AFileStream, idShapesStart, j);
        shape->SaveToRaw(AFileStream, j, shape->DetailSaveMode(), 0);
        if (++c >= step) {
            c = 0;
            reportSaving(psRunning, percentOf(j, n));
        }
    }
    writeMarker(AFileStream, idShapesEnd);
}

// Writes a chosen set of shapes in the same section layout as the full save, so LoadShapes can
// read it. Indexes are positions in AShapesToSave, not in Shapes, and there is neither progress
// nor protocol.
void TZokCad::SaveShapes(TStream &AFileStream, const TArrMyShapes &AShapesToSave)
{
    writeMarker(AFileStream, idShapesStart);
    WriteRawValue(AFileStream, idShapeCount, TRawVariant::Int64(AShapesToSave.size()));
    for (int j = 0; j < AShapesToSave.size(); ++j) {
        writeInt(AFileStream, idShapesStart, j);
        AShapesToSave[j]->SaveToRaw(AFileStream, j, AShapesToSave[j]->DetailSaveMode(), 0);
    }
    writeMarker(AFileStream, idShapesEnd);
}

void TZokCad::SaveOrderedSymbolList(TStream &AFileStream)
{
    writeMarker(AFileStream, idSymbolsStart);
    WriteRawIntList(AFileStream, idSymbolList, FOrderedSymbolList);
    writeMarker(AFileStream, idSymbolsEnd);
}

void TZokCad::SaveVerifyCode(TStream &AFileStream)
{
    // This must be the last item written and must stay an Int32 item: CheckVerifyFileFlag looks
    // for it in exactly the last ten bytes of the file.
    writeInt(AFileStream, idTrailer, PlanMagic);
}

void TZokCad::SetErrorDumpFile(const QString &ADirectory, const QString &APlanName)
{
    FLogFile->Initialize(ADirectory, APlanName);
    // The stored writer keeps a pointer to this control and must not be called after the control
    // is gone. It saves without a protocol, and it writes nothing if FSaving is set at that
    // moment.
    FLogFile->SetBackUpWriter(
        [this](const QString &AFileName) { SaveToFileRAW(AFileName, QString()); });
}

void TZokCad::SaveToFileRAW(const QString &AFileName, const QString &ASaveLogFile)
{
    // A save requested while another is running is dropped silently; the caller gets no sign that
    // nothing was written.
    if (FSaving)
        return;
    if (!ASaveLogFile.isEmpty()) {
        // The lines are kept in a member rather than a local so that SaveShapes can add one for
        // each shape.
        ALogLines = std::make_unique<QStringList>();
        ALogLines->append(QStringLiteral(">>>>>>>>LOG START"));
    }
    const auto protocol
        = [this](const char *text) { AddProtocolLine(ALogLines.get(), QLatin1String(text)); };
    BeginSaving();
    try {
        protocol("    >>>> filestream create start");
        // The sections are written in the order LoadFromFileRAW reads them. Since scanFor does not
        // go back, moving one section ahead of another would make the reader run past it.
        writeFileAtomically(AFileName, [&](TStream &stream) {
            protocol("    >>>> filestream create finished");
            protocol("    >>>> header save start");
            SaveHeader(stream);
            protocol("    >>>> header save end");
            protocol("    >>>> layers save start");
            SaveLayers(stream);
            protocol("    >>>> layers save end");
            protocol("    >>>> reference lines save start");
            SaveReferenceLines(stream);
            protocol("    >>>> reference lines save end");
            protocol("    >>>> shapes save start");
            SaveShapes(stream);
            protocol("    >>>> shapes save end");
            SaveOrderedSymbolList(stream);
            SaveVerifyCode(stream);
        });
    } catch (...) {
        // The protocol is dropped on failure, so no log file is written and a later save without a
        // log name does not go on collecting lines. EndSaving(false) closes the BeginSaving above
        // before the error goes on to the caller.
        ALogLines.reset();
        EndSaving(false);
        throw;
    }
    EndSaving();
    if (ALogLines) {
        // Moving the list out leaves the member null, which ends the protocol for later saves. A
        // log file that cannot be opened is passed over, as the plan itself is already written.
        const std::unique_ptr<QStringList> lines = std::move(ALogLines);
        QSaveFile log(ASaveLogFile);
        if (log.open(QIODevice::WriteOnly | QIODevice::Text)) {
            log.write((lines->join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
            log.commit();
        }
    }
    // The finished file is opened again and only its end is checked. A failed check is passed to
    // the handler and does not throw; with VerifySave off the file is not touched again.
    if (VerifySave && !CheckVerifyFileFlag(AFileName) && OnSaveVerifyError)
        OnSaveVerifyError(this, AFileName);
}

bool TZokCad::CheckVerifyFileFlag(const QString &AFileName) const
{
    const QFileInfo info(AFileName);
    // The trailer takes ten bytes; a shorter file cannot hold it, and the seek below would land
    // before its start.
    if (!info.isFile() || info.size() < 10)
        return false;
    try {
        std::unique_ptr<TStream> stream;
        if (IOBuffering & ciooBufferedRead)
            stream = std::make_unique<TReadOnlyCachedFileStream>(AFileName);
        else
            stream = std::make_unique<platform::rtl::TFileStream>(
                AFileName, platform::rtl::TFileMode::fmOpenRead);
        // The check goes straight to the last item, so its cost does not grow with the plan. It
        // shows that the end of the file is there and says nothing about the items before it.
        stream->Seek(-10, platform::rtl::TSeekOrigin::soEnd);
        std::int32_t id = -1;
        TRawVariant value;
        ReadRawValue(*stream, id, value);
        return id == idTrailer && carries(value, PlanMagic);
    } catch (...) {
        return false;
    }
}

// ---- Reading ----

namespace {

// Reads the header items after the magic into h, up to the end item or the stream's end.
int readHeaderItems(TStream &stream, TPlanHeader &h)
{
    // Stays -1 when the header has no version item. Such a plan passes the version test in
    // LoadFromFileRAW, as -1 is not above any Version that is tested.
    int version = -1;
    while (!IsStreamEnd(stream)) {
        const TItem item = readItem(stream);
        const std::int32_t id = item.id;
        const TRawVariant &value = item.value;
        if (id == idHeaderEnd)
            break;
        // Each assign routine takes only the item of its own ID.
        AssignRawPoint(idTopLeft, h.TopLeft, id);
        AssignRawInteger(idPageWidth, h.PageWidth, id, value);
        AssignRawInteger(idPageHeight, h.PageHeight, id, value);
        AssignRawDouble(idSnapWidth, h.SnapWidth, id, value);
        AssignRawBoolean(idDrawFrame, h.DrawDocumentFrame, id, value);
        AssignRawBoolean(idDrawTitle, h.DrawDocumentTitle, id, value);
        AssignRawColor(idFrameColor, h.FrameSettings.BackGroundColor, id, value);
        AssignRawDouble(idFrameTop, h.FrameSettings.FrameTopMM, id, value);
        AssignRawDouble(idFrameRight, h.FrameSettings.FrameRightMM, id, value);
        AssignRawDouble(idFrameBottom, h.FrameSettings.FrameBottomMM, id, value);
        AssignRawDouble(idFrameLeft, h.FrameSettings.FrameLeftMM, id, value);
        AssignRawString(idTitleText, h.TitleSettings.Text, id, value);
        AssignRawFont(idTitleFont, h.TitleSettings.Font, id);
        AssignRawDouble(idTitleHeight, h.TitleSettings.HeightMM, id, value);
        AssignRawEnum(idTitleHAlign, h.TitleSettings.HAlignment, id, value);
        AssignRawEnum(idTitleVAlign, h.TitleSettings.VAlignment, id, value);
        AssignRawRect(idTitleLocation, h.TitleSettings.Location, id);
        AssignRawEnum(idTitleLocationMode, h.TitleSettings.LocationMode, id, value);
        AssignRawDouble(idReferenceSnap, h.ReferenceSnapeWidth, id, value);
        AssignRawBoolean(idOption1, h.Option1, id, value);
        AssignRawColor(idWorkspaceColor, h.WorkspaceColor, id, value);
        AssignRawColor(idMajorGridColor, h.MajorGridLineColor, id, value);
        AssignRawColor(idMinorGridColor, h.MinorGridLineColor, id, value);
        AssignRawColor(idSelectedColor, h.SelectedShapeColor, id, value);
        AssignRawInteger(idVersion, version, id, value);
        // A zoom or ratio that is not a finite number counts as missing: every conversion
        // divides by them.
        if (id == idZoom) {
            const double zoom = value.AsDouble();
            if (std::isfinite(zoom))
                h.Zoom = ToSingle(zoom);
        } else if (id == idRatio) {
            // The ratio is tested after narrowing, so a positive number too small for single
            // precision, which becomes 0, also leaves the previous ratio in place.
            const float ratio = ToSingle(value.AsDouble());
            if (std::isfinite(ratio) && ratio > 0)
                h.Ratio = ratio;
        }
    }
    // Zero, negative and tiny zooms go to 1 rather than to the lower limit, while large ones are
    // cut to 50: 0.003 becomes 1 and 80 becomes 50. This also covers a zoom that came in with h
    // because the file had none.
    if (h.Zoom <= 0.005f)
        h.Zoom = 1.0f;
    if (h.Zoom > 50.0f)
        h.Zoom = 50.0f;
    return version;
}

} // namespace

int TZokCad::LoadHeader(TStream &AFileStream)
{
    if (!isPlanMagic(readItem(AFileStream))) {
        if (!FPreviewLoadingMode)
            platform::dialogs::DialogService()->ShowMessage(
                GetLangText(QStringLiteral("unbekanntesdateiformat1"), QString()), QString(),
                platform::dialogs::TMessageKind::Error);
        return -1;
    }
    // Starting from the current values means that an item missing from the file leaves the
    // control's setting as it is.
    TPlanHeader header = HeaderValues();
    const int version = readHeaderItems(AFileStream, header);
    SetHeaderValues(header);
    return version;
}

// Reads the header for version and page size alone and leaves the control's own settings
// untouched. Afterwards the stream stands behind the header's end item, ready for LoadLayers. A
// result of -1 can mean a foreign stream or a plan without a version item.
int TZokCad::LoadVersion(TStream &AFileStream, TMyPoint &PageDimension)
{
    PageDimension.X = 0;
    PageDimension.Y = 0;
    if (!isPlanMagic(readItem(AFileStream))) {
        platform::dialogs::DialogService()->ShowMessage(
            GetLangText(QStringLiteral("unbekanntesdateiformat1"), QString()), QString(),
            platform::dialogs::TMessageKind::Error);
        return -1;
    }
    int version = -1;
    float ratio = 1.0f;
    std::int32_t width = 0;
    std::int32_t height = 0;
    while (!IsStreamEnd(AFileStream)) {
        const TItem item = readItem(AFileStream);
        if (item.id == idHeaderEnd)
            break;
        AssignRawInteger(idVersion, version, item.id, item.value);
        if (item.id == idRatio) {
            const float read = ToSingle(item.value.AsDouble());
            if (std::isfinite(read) && read > 0)
                ratio = read;
        }
        AssignRawInteger(idPageWidth, width, item.id, item.value);
        AssignRawInteger(idPageHeight, height, item.id, item.value);
    }
    // A stored width of 29700 with ratio 100 gives 29700 / 1000 * 100 = 2970. Without a usable
    // ratio item the factor is 1, and without a page item that side is 0.
    PageDimension.X = ToSingle(width / 1000.0 * ratio);
    PageDimension.Y = ToSingle(height / 1000.0 * ratio);
    return version;
}

// Fills whichever list it is given: the control's own Layers when a plan is opened, _impLayers
// when a referenced plan is read.
void TZokCad::LoadLayers(TArrLayers &ArrLayers, TStream &AFileStream)
{
    if (!scanFor(AFileStream, idLayersStart, -1))
        return;
    const std::int32_t n = readCount(AFileStream);
    for (std::int32_t k = 0; k < n; ++k) {
        // A count without its records adds no empty layers: the first missing record ends
        // the section.
        TLayer read(this);
        if (!read.LoadFromRaw(AFileStream, k))
            break;
        // AddLayer receives only the GUID; the assignment then copies the remaining properties,
        // the name among them, from the record just read.
        TLayer *layer = AddLayer(ArrLayers, QString(), read.GUID);
        *layer = read;
    }
    scanFor(AFileStream, idLayersEnd, -1);
}

void TZokCad::LoadReferenceLines(TStream &AFileStream)
{
    ClearReferenceLines();
    // The search below may already read into the shapes, so the position is kept for going back.
    // Without the return LoadShapes would miss the start of its section.
    const std::int64_t start = AFileStream.Position();
    bool found = false;
    for (int i = 0; i < RefLineLookAhead && !IsStreamEnd(AFileStream); ++i) {
        const TItem item = readItem(AFileStream);
        if (item.id == idRefLinesStart && carries(item.value, -1)) {
            found = true;
            break;
        }
    }
    if (!found) {
        // A plan from before reference lines: its shapes follow the layers.
        AFileStream.SetPosition(start);
        return;
    }
    const std::int32_t n = readCount(AFileStream);
    // Declared outside the loop, so a record without a type item takes the type of the record
    // before it; the first one falls back to 0.
    std::uint8_t type = 0;
    bool sectionEnded = false;
    for (std::int32_t i = 0; i < n && !sectionEnded; ++i) {
        // A false result means that the end marker has been consumed or the stream is used up.
        // Both end the section, even if the count promised more lines.
        if (!scanFor(AFileStream, idRefLineOpen, i, idRefLinesEnd)) {
            sectionEnded = true;
            break;
        }
        // -1 stands for "no value item seen", and a record still holding it adds no line.
        double value = -1;
        while (!IsStreamEnd(AFileStream)) {
            const TItem item = readItem(AFileStream);
            if (item.id == idRefLineClose && carries(item.value, i))
                break;
            // The end marker inside a record means its closing item is missing. The loop stops
            // there so that it does not read on into the shapes; a value read up to then is still
            // added below.
            if (item.id == idRefLinesEnd && carries(item.value, -1)) {
                sectionEnded = true;
                break;
            }
            AssignRawDouble(idRefLineValue, value, item.id, item.value);
            if (item.id == idRefLineType)
                type = std::uint8_t(item.value.AsInteger() & 0xFF);
        }
        if (value != -1)
            AddReferenceLine(value, type == 0);
    }
    // Once the end marker has been consumed, a second search for it would run through the shapes
    // to the end of the stream and lose them all.
    if (!sectionEnded)
        scanFor(AFileStream, idRefLinesEnd, -1);
}

void TZokCad::LoadShapes(TStream &AFileStream, int FVersion)
{
    if (!scanFor(AFileStream, idShapesStart, -1))
        return;
    const std::int32_t n = readCount(AFileStream);
    const int step = progressStep(n);
    int c = 0;
    std::uint16_t typeWord = 0;
    bool sectionEnded = false;
    for (std::int32_t j = 0; j < n; ++j) {
        // Items between two records are skipped until the opening item with index j turns up. If
        // record 2 were missing, the search for it would pass record 3 and stop at the end marker,
        // which ends the loading of shapes.
        if (!scanFor(AFileStream, idShapesStart, j, idShapesEnd)) {
            sectionEnded = true;
            break;
        }
        // The kind has to be known before the object can be created, so the first item is taken
        // here and LoadFromRaw starts with the item after it.
        const TItem first = readItem(AFileStream);
        if (first.id == idShapeType)
            typeWord = std::uint16_t(first.value.AsInteger());
        std::unique_ptr<TBaseShape> shape
            = TBaseShape::NewShapeForReading(*this, ShapeWordToShapeObject(typeWord));
        // A kind whose class this build does not have yet keeps its common part.
        if (!shape)
            shape = TBaseShape::NewShapeForReading(*this, soBaseObject);
        {
            // The inner braces limit the nesting guard to LoadFromRaw; the steps after it run
            // outside the guard.
            TShapeReadNesting nesting(FShapeReadDepth);
            shape->LoadFromRaw(AFileStream, j, FVersion);
        }
        shape->CompleteReadIdentity();

        bool keep = true;
        if (!shape->FLayer.isEmpty()) {
            // In this file only LoadFromFileRaw fills _impLayers, and it empties the list again
            // when it ends. When a plan is opened normally the list is empty, so shapes keep their
            // layer and none is dropped here.
            for (const TLayer *layer : _impLayers) {
                if (layer->GUID != shape->FLayer)
                    continue;
                // A shape of a referenced plan is loaded only if its layer is both visible and not
                // frozen: visible but frozen gives false.
                keep = layer->Visible && !layer->Frozen;
                if (keep && shape->FColorMode == cmLAYERDefinesColor
                    && !layer->IgnoreVisibleLayerSettings) {
                    // The imported layers are deleted after the read, so colours and line width
                    // are copied into the shape now. Clearing FLayer then removes a GUID whose
                    // layer will no longer exist.
                    shape->SetColor(layer->Pen.Color, shape->FColorMode);
                    shape->SetBrushColor(layer->Brush.Color, shape->FColorMode);
                    shape->SetLineWidthMM(layer->LineWidth);
                    shape->FLayer.clear();
                }
                break;
            }
        }
        // The plan takes over the shape here; one that is not kept is destroyed with its
        // unique_ptr at the end of the pass.
        if (keep)
            addLoadedShape(std::move(shape));

        if (++c >= step) {
            c = 0;
            // For 200 shapes the first report comes at j = 9, where 4.5 rounds to 4. As j stays
            // below n, the percentage is taken before the current shape is counted.
            reportLoading(psRunning, percentOf(j, n));
        }
    }
    // As with the reference lines, searching again for a consumed end marker would swallow the
    // symbol list that follows.
    if (!sectionEnded)
        scanFor(AFileStream, idShapesEnd, -1);
    FTriggerVisibilityCheck = true;
}

void TZokCad::LoadOrderedSymbolList(TStream &AFileStream)
{
    if (!scanFor(AFileStream, idSymbolsStart, -1))
        return;
    while (!IsStreamEnd(AFileStream)) {
        const TItem item = readItem(AFileStream);
        // The end item is recognised by its ID alone. The list itself arrives through the shared
        // record, so it is assigned before the next item is read.
        if (item.id == idSymbolsEnd)
            break;
        AssignRawIntList(idSymbolList, FOrderedSymbolList, item.id);
    }
}

namespace {

// The shared record for one plan read: pens and brushes that leave attributes out take
// them from the control's default shape pen and brush.
void prepareAdditionalValues(const TZokCad &cad)
{
    CreateAdditionalValues();
    TAdditionalValues &additional = AdditionalValues();
    // The record is shared between reads, so point and rectangle are reset here to keep values of
    // an earlier plan out of this one.
    additional._point = TPoint();
    additional._rect = platform::canvas::TRect {};
    additional._pen = cad.FDefaultShapePen;
    additional._brush.Color = cad.FDefaultShapeBrush.Color;
    additional._brush.Style = cad.FDefaultShapeBrush.Style;
}

// Releases what the record holds after a read.
void releaseAdditionalValues()
{
    CreateAdditionalValues();
    AdditionalValues()._ptArray.clear();
}

} // namespace

bool TZokCad::LoadFromFileRAW(TStream &AStream, int &FVersionInFile)
{
    bool result = true;
    BeginLoading();
    try {
        prepareAdditionalValues(*this);
        FVersionInFile = -1;
        if (!isPlanMagic(readItem(AStream))) {
            // Not a plan file: nothing of the document changes.
            if (!FPreviewLoadingMode)
                platform::dialogs::DialogService()->ShowMessage(
                    GetLangText(QStringLiteral("unbekanntesdateiformat1"), QString()), QString(),
                    platform::dialogs::TMessageKind::Error);
            result = false;
        } else {
            // The header is read into a copy and applied only after the version test; that is what
            // leaves the open document unchanged when a plan is refused.
            TPlanHeader header = HeaderValues();
            const int v = readHeaderItems(AStream, header);
            FVersionInFile = v;
            // A negative Version switches the test off. With Version 12, a plan of version 13 is
            // refused, while 12 and a plan without a version (-1) are opened.
            if (Version >= 0 && v > Version) {
                // A refused plan changes nothing, its header included.
                platform::dialogs::DialogService()->ShowMessage(
                    QStringLiteral("Der Plan wurde mit der neueren Programmversion %1 erstellt "
                                   "und kann daher nicht geöffnet werden.")
                        .arg(v),
                    QString(), platform::dialogs::TMessageKind::Error);
                result = false;
            } else {
                SetHeaderValues(header);
                // A plan without a symbol section leaves the list alone when read, so the order of
                // the previous plan has to be cleared first.
                FOrderedSymbolList.clear();
                LoadLayers(Layers, AStream);
                LoadReferenceLines(AStream);
                TDefaultSettingsBackup backup(*this);
                LoadShapes(AStream, v);
                LoadOrderedSymbolList(AStream);
            }
        }
    } catch (...) {
        // Cleanup is repeated on this path because BeginLoading needs its EndLoading on failure
        // too. The error then goes on to the caller; the overloads taking a file name turn it into
        // false.
        releaseAdditionalValues();
        EndLoading();
        throw;
    }
    releaseAdditionalValues();
    EndLoading();
    return result;
}

bool TZokCad::LoadFromFileRAW(TStream &AStream)
{
    int version = -1;
    return LoadFromFileRAW(AStream, version);
}

bool TZokCad::LoadFromFileRAW(const QString &AFileName, int &FVersionInFile)
{
    const QFileInfo info(AFileName);
    if (!info.isFile())
        return false;
    // Folder and file name are set before reading and stay set even if the read fails. A path that
    // is not an existing file returns earlier and leaves them as they were.
    FBasePath = QDir::toNativeSeparators(info.absolutePath()) + QDir::separator();
    FBaseFile = AFileName;
    try {
        std::unique_ptr<TStream> stream;
        if (IOBuffering & ciooBufferedRead)
            stream = std::make_unique<TReadOnlyCachedFileStream>(AFileName);
        else
            stream = std::make_unique<platform::rtl::TFileStream>(
                AFileName, platform::rtl::TFileMode::fmOpenRead);
        return LoadFromFileRAW(*stream, FVersionInFile);
    } catch (...) {
        return false;
    }
}

bool TZokCad::LoadFromFileRAW(const QString &AFileName)
{
    int version = -1;
    return LoadFromFileRAW(AFileName, version);
}

// Reads a referenced plan and differs from LoadFromFileRAW only in the case of its name. It brings
// in shapes without taking over the header, the reference lines or the symbol order.
bool TZokCad::LoadFromFileRaw(TArrLayers &, TStream &AStream, TMyPoint &SourcePageDim)
{
    // Progress is switched off so that a nested read does not report its own percentages; finish
    // puts the handler back and therefore has to run on each way out.
    const TProgressEvent progress = OnLoadingProcess;
    OnLoadingProcess = nullptr;
    qDeleteAll(_impLayers);
    _impLayers.clear();
    SourcePageDim = TMyPoint();
    const auto finish = [&] {
        releaseAdditionalValues();
        qDeleteAll(_impLayers);
        _impLayers.clear();
        OnLoadingProcess = progress;
    };
    try {
        prepareAdditionalValues(*this);
        TDefaultSettingsBackup backup(*this);
        const std::int64_t start = AStream.Position();
        const bool isPlan = isPlanMagic(readItem(AStream));
        // LoadVersion reads the magic itself, so the stream has to go back. It is called for a
        // foreign stream too, where it shows the message and leaves the page size at 0 by 0.
        AStream.SetPosition(start);
        // The version is read but not tested: a referenced plan of a newer version is shown
        // as well.
        TMyPoint pageDimension;
        LoadVersion(AStream, pageDimension);
        SourcePageDim = pageDimension;
        if (!isPlan) {
            finish();
            return false;
        }
        LoadLayers(_impLayers, AStream);
        // The reference lines need no reading step, as the search for the shapes marker passes
        // over them. The shapes are given -1 instead of the version found in the file.
        LoadShapes(AStream, -1);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return true;
}

} // namespace plan
