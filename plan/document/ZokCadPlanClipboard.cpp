// Copy, cut and paste of plan shapes: the control's own clipboard lists, a clipboard shared by
// several controls, and the system clipboard under the plan editor's private format.
#include "plan/document/ZokCad.h"

#include "plan/core/PlanGraphics.h"
#include "plan/document/SystemClipboard.h"
#include "plan/document/ZokCadClipboardBuffer.h"
#include "plan/document/ZokCadClipboard.h"
#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/GraphicObject.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/ShapeReadNesting.h"
#include "plan/shapes/TextObject.h"
#include "plan/shapes/UndoBlockScope.h"
#include "plan/shapes/Wall.h"
#include "plan/shapes/XRefObject.h"
#include "platform/rtl/Exception.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

namespace plan {

namespace {

using platform::rtl::TStream;

enum : std::int32_t {
    idShapeType = 3998,
    idRecordStart = 4000,
    idRecordEnd = 4001,
    idRecordCount = 4002,
};

// About the fewest bytes a shape's record takes: its common items alone are more.
constexpr std::int64_t PlainRecordBytes = 256;

// Sets the flag for the scope and puts back what it held on every way out.
class TFlagHold
{
public:
    TFlagHold(bool &AFlag, bool AValue)
        : FFlag(AFlag)
        , FHeld(AFlag)
    {
        FFlag = AValue;
    }
    ~TFlagHold() { FFlag = FHeld; }
    TFlagHold(const TFlagHold &) = delete;
    TFlagHold &operator=(const TFlagHold &) = delete;

private:
    bool &FFlag;
    bool FHeld;
};

// The control's shared clipboard taken away for the scope and put back on every way out.
class TClipboardDetach
{
public:
    explicit TClipboardDetach(TZokCadClipboard *&AClipboard)
        : FClipboard(AClipboard)
        , FHeld(AClipboard)
    {
        FClipboard = nullptr;
    }
    ~TClipboardDetach() { FClipboard = FHeld; }
    TClipboardDetach(const TClipboardDetach &) = delete;
    TClipboardDetach &operator=(const TClipboardDetach &) = delete;

private:
    TZokCadClipboard *&FClipboard;
    TZokCadClipboard *FHeld;
};

// The default options as they were before the read, for the scope, switched off again after.
class TDefaultSettingsRestore
{
public:
    explicit TDefaultSettingsRestore(TZokCad &ACad)
        : FCad(ACad)
    {
        FCad.RestoreDefaultSettings();
    }
    ~TDefaultSettingsRestore() { FCad.BackUpDefaultSettings(); }
    TDefaultSettingsRestore(const TDefaultSettingsRestore &) = delete;
    TDefaultSettingsRestore &operator=(const TDefaultSettingsRestore &) = delete;

private:
    TZokCad &FCad;
};

// Makes the stream hold the bytes, shared and not copied, from their start.
void holdBytes(platform::rtl::TMemoryStream &AStream, QByteArray ABytes) noexcept
{
    std::destroy_at(&AStream);
    std::construct_at(&AStream, std::move(ABytes));
}

void freeShapes(TArrMyShapes &AShapes)
{
    while (!AShapes.isEmpty())
        delete AShapes.takeLast();
}

// Whether an item carries this integer; text, nothing and values of no integer do not.
bool carries(const TRawVariant &AValue, std::int64_t AExpected)
{
    if (AValue.VType() == varEmpty || AValue.IsText())
        return false;
    try {
        return AValue.AsInt64() == AExpected;
    } catch (const std::exception &) {
        return false;
    }
}

std::int64_t integerOr(const TRawVariant &AValue, std::int64_t AOtherwise)
{
    if (AValue.VType() == varEmpty || AValue.IsText())
        return AOtherwise;
    try {
        return AValue.AsInt64();
    } catch (const std::exception &) {
        return AOtherwise;
    }
}

struct TItem
{
    std::int32_t id = -1;
    TRawVariant value;
};

TItem readItem(TStream &AStream)
{
    TItem item;
    ReadRawValue(AStream, item.id, item.value, AdditionalValues());
    return item;
}

// Reads items until one with the ID carries the value (true) or the stream ends (false).
bool scanFor(TStream &AStream, std::int32_t AId, std::int64_t AValue)
{
    while (!IsStreamEnd(AStream)) {
        const TItem item = readItem(AStream);
        if (item.id == AId && carries(item.value, AValue))
            return true;
    }
    return false;
}

bool isWallObjectKind(int AShapeType)
{
    return AShapeType == soDoor || AShapeType == soWindow;
}

} // namespace

// ---- Watching a shared clipboard ----

class TZokCad::TClipboardWatch final : public TZokCadClipboard::TWatcher
{
public:
    explicit TClipboardWatch(TZokCad &ACad)
        : FCad(ACad)
    {
    }
    ~TClipboardWatch() { Watch(nullptr); }
    TClipboardWatch(const TClipboardWatch &) = delete;
    TClipboardWatch &operator=(const TClipboardWatch &) = delete;

    void Watch(TZokCadClipboard *AClipboard)
    {
        if (AClipboard == FWatched)
            return;
        if (FWatched)
            FWatched->RemoveWatcher(this);
        FWatched = AClipboard;
        if (FWatched)
            FWatched->AddWatcher(this);
    }
    void ClipboardShapesFreeing(const TZokCadClipboard &AClipboard) noexcept override
    {
        FCad.forgetClipboardSources(AClipboard.ClipboardShapes);
        FCad.forgetClipboardSources(AClipboard.ClipboardWallObjects);
    }
    void ClipboardDestroyed(const TZokCadClipboard &AClipboard) noexcept override
    {
        if (&AClipboard == FWatched)
            FWatched = nullptr;
    }

private:
    TZokCad &FCad;
    TZokCadClipboard *FWatched = nullptr;
};

void TZokCad::TClipboardWatchDeleter::operator()(TClipboardWatch *AWatch) const
{
    delete AWatch;
}

void TZokCad::TClipboardWriteBufferDeleter::operator()(TClipboardWriteBuffer *ABuffer) const
{
    delete ABuffer;
}

void TZokCad::watchSharedClipboard()
{
    if (!Clipboard && !FClipboardWatch)
        return;
    if (!FClipboardWatch)
        FClipboardWatch.reset(new TClipboardWatch(*this));
    FClipboardWatch->Watch(Clipboard);
}

void TZokCad::forgetClipboardSources(const TArrMyShapes &AShapes) noexcept
{
    if (AShapes.isEmpty() || OperationShapes.isEmpty())
        return;
    const QSet<const TBaseShape *> freed(AShapes.cbegin(), AShapes.cend());
    for (TBaseShape *copy : std::as_const(OperationShapes))
        if (freed.contains(copy->RefShape))
            copy->RefShape = nullptr;
}

// ---- The internal and the shared clipboard ----

int TZokCad::ClipboardShapesCount(bool AIncludingWallObjects) const
{
    const TArrMyShapes &shapes = Clipboard ? Clipboard->ClipboardShapes : ClipboardShapes;
    const TArrMyShapes &objects = Clipboard ? Clipboard->ClipboardWallObjects : ClipboardWallShapes;
    return int(shapes.size() + (AIncludingWallObjects ? objects.size() : 0));
}

void TZokCad::ClearClipboard()
{
    if (Clipboard) {
        // The clipboard tells its watchers; this control may not be one yet.
        forgetClipboardSources(Clipboard->ClipboardShapes);
        forgetClipboardSources(Clipboard->ClipboardWallObjects);
        Clipboard->Clear();
        return;
    }
    forgetClipboardSources(ClipboardShapes);
    freeShapes(ClipboardShapes);
}

void TZokCad::CopySelectedShapesToClipboard()
{
    QString unused;
    copySelection(nullptr, unused);
}

void TZokCad::PasteShapesFromClipboard()
{
    {
        const TFlagHold countMutex(FShapesCountEventMutex, true);
        ClearOperationShapes();
        if (ClipboardShapesCount(false) > 0) {
            CreateOperationShapes(omPasteShapesFromClipboard);
            SetOperationMode(omPasteShapesFromClipboard);
        } else if (ClipboardShapesCount(true) > 0) {
            CreateOperationShapes(omPasteShapesFromClipboardWallObject);
            SetOperationMode(omPasteShapesFromClipboardWallObject);
        }
        MouseMove(0, KeybInpPos.x(), KeybInpPos.y());
    }
    if (OnShapesCountChanged)
        OnShapesCountChanged(this);
}

void TZokCad::PasteShapesFromClipboard(int n, double XOffset, double YOffset)
{
    {
        const TFlagHold countMutex(FShapesCountEventMutex, true);
        ClearOperationShapes();
        const TArrMyShapes sources = Clipboard ? Clipboard->ClipboardShapes : ClipboardShapes;
        {
            // The copies are placed by value before they are inserted: their moves are no
            // steps of their own, the insertion is the one paste step.
            const TUndoBlockScope block(*this);
            for (TBaseShape *s : sources) {
                for (int k = 0; k < n; ++k) {
                    s->FGUID = GetNewGUID();
                    AddOperationShape(s);
                    MoveShape(OperationShapes.last(), (k + 1) * XOffset + s->FScaleTemp.X,
                        (k + 1) * YOffset + s->FScaleTemp.Y);
                }
            }
        }
        if (!OperationShapes.isEmpty())
            InsertOperationShapes(nullptr);
        ClearOperationShapes();
        if (Clipboard)
            Clipboard->Clear();
        else
            freeShapes(ClipboardShapes);
    }
    if (OnShapesCountChanged)
        OnShapesCountChanged(this);
}

void TZokCad::PasteTextFromClipboard(const QString &AText)
{
    ClearClipboard();
    std::unique_ptr<TBaseShape> shape(NewShape(soText));
    auto *text = dynamic_cast<TTextObject *>(shape.get());
    if (!text)
        return;
    text->InsertTextAt(&FCanvas, MyPoint(0, 0), 0, 0, QStringLiteral("Arial"), 0, 0.7, AText, 0, true);
    if (Clipboard)
        Clipboard->AddShape(shape.release());
    else
        ClipboardShapes.append(shape.release());
    PasteShapesFromClipboard();
}

void TZokCad::PasteGraphicFromPicture()
{
    PasteGraphicFromPicture(systemclipboard::Image());
}

void TZokCad::PasteGraphicFromPicture(const QImage &APicture)
{
    try {
        ClearClipboard();
        if (APicture.isNull())
            throw platform::rtl::Exception(QStringLiteral("The clipboard holds no picture"));
        const int w = APicture.width();
        const int h = APicture.height();
        // A picture above the pixel bound is stored reduced; its plan size stays that of its
        // pixels.
        QImage stored = APicture;
        if (qint64(w) * h > MaxClipboardPicturePixels) {
            const double f = std::sqrt(double(MaxClipboardPicturePixels) / (double(w) * h));
            stored = APicture.scaled(std::max(1, int(w * f)), std::max(1, int(h * f)),
                Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        auto jpeg = std::make_unique<TJPEGImage>();
        jpeg->AssignImage(stored);
        std::unique_ptr<TBaseShape> shape(NewShape(soGraphic));
        auto *picture = dynamic_cast<TGraphicObject *>(shape.get());
        if (!picture)
            return;
        picture->SetGraphic(std::move(jpeg));
        const double ppi = PixelsPerInch();
        const double width = w / ppi * Ratio() * 25.4 / 1000;
        const double height = h / ppi * Ratio() * 25.4 / 1000;
        picture->Points.clear();
        picture->AddPoint(MyPoint(0, 0));
        picture->AddPoint(MyPoint(float(width), 0));
        picture->AddPoint(MyPoint(float(width), float(height)));
        picture->AddPoint(MyPoint(0, float(height)));
        if (Clipboard)
            Clipboard->AddShape(shape.release());
        else
            ClipboardShapes.append(shape.release());
    } catch (const std::exception &e) {
        LogFile().Log(QStringLiteral("Pasting a picture from the clipboard failed: %1")
                          .arg(QString::fromUtf8(e.what())));
        return;
    }
    PasteShapesFromClipboard();
}

// ---- The system clipboard ----

bool TZokCad::ClipboardHasZokFormat() const
{
    return systemclipboard::HasFormat(systemclipboard::ZokFormatMimeType());
}

void TZokCad::WriteClipboardStream(TStream &AStream, const TArrMyShapes &AShapes)
{
    WriteRawValue(AStream, idRecordStart, TRawVariant::Int8(-1));
    WriteRawValue(AStream, idRecordCount, TRawVariant(std::int32_t(AShapes.size())));
    for (std::int32_t i = 0; i < std::int32_t(AShapes.size()); ++i) {
        WriteRawValue(AStream, idRecordStart, TRawVariant(i));
        AShapes[i]->SaveToRaw(AStream, i, 0, 0);
        WriteRawValue(AStream, idRecordEnd, TRawVariant(i));
    }
    WriteRawValue(AStream, idRecordEnd, TRawVariant::Int8(-1));
}

bool TZokCad::copySelection(TStream *ARecords, QString &AWriteError)
{
    bool written = false;
    {
        const TFlagHold selectionMutex(FSelectionEventMutex, true);
        // The working copies may name clipboard shapes that are freed now.
        for (TBaseShape *copy : std::as_const(OperationShapes))
            copy->RefShape = nullptr;
        if (Clipboard) {
            Clipboard->Clear();
        } else {
            freeShapes(ClipboardShapes);
            freeShapes(ClipboardWallShapes);
        }
        TArrMyShapes &shapes = Clipboard ? Clipboard->ClipboardShapes : ClipboardShapes;
        TArrMyShapes &objects = Clipboard ? Clipboard->ClipboardWallObjects : ClipboardWallShapes;

        // One pass over the plan makes the copies and takes what the move needs from each
        // original while it is at hand: its top-left corner for the anchors, its centre for
        // the move (which takes it from FScaleTemp, as for working copies).
        FPasteOffset = MyPoint(1000000, 1000000);
        std::vector<TMySPoint> anchors;
        anchors.reserve(size_t(Shapes.size()));
        const auto copyOf = [this](TBaseShape *ASource, TArrMyShapes &ATarget) -> TBaseShape * {
            std::unique_ptr<TBaseShape> copy = deselectedCopy(ASource);
            if (!copy)
                return nullptr;
            copy->RefShape = ASource;
            ATarget.append(copy.get());
            return copy.release();
        };
        for (TBaseShape *shape : std::as_const(Shapes)) {
            if (shape->Selected()) {
                if (TBaseShape *copy = copyOf(shape, shapes)) {
                    const TMyPoint tl = shape->GetTopLeft();
                    FPasteOffset.X = std::min(FPasteOffset.X, tl.X);
                    FPasteOffset.Y = std::min(FPasteOffset.Y, tl.Y);
                    anchors.push_back(TMySPoint { FPasteOffset.X, FPasteOffset.Y });
                    const TMyPoint centre = shape->GetCenterPoint();
                    copy->FScaleTemp = TMySPoint { centre.X, centre.Y };
                }
            }
            if (auto *set = dynamic_cast<TWallSet *>(shape))
                for (const TWall *wall : std::as_const(set->Walls))
                    for (TBaseShape *object : std::as_const(wall->ShapesOnWall))
                        if (object->Selected())
                            copyOf(object, objects);
        }

        // The second pass moves each copy to the origin and writes its record while it is
        // at hand. The moves are one change of the copies: the event goes once, after them.
        bool writing = ARecords && !shapes.isEmpty();
        const auto write = [&](const auto &AWrite) {
            if (!writing)
                return;
            try {
                AWrite();
            } catch (const std::exception &e) {
                AWriteError = QString::fromUtf8(e.what());
                writing = false;
            }
        };
        write([&] {
            WriteRawValue(*ARecords, idRecordStart, TRawVariant::Int8(-1));
            WriteRawValue(*ARecords, idRecordCount, TRawVariant(std::int32_t(shapes.size())));
        });
        {
            // The copies are not the plan's: moving them leaves the document as it was.
            const TFlagHold modifiedMutex(FDocumentModifiedMutex, true);
            TNotifyEvent modifying;
            std::swap(modifying, OnShapesModifying);
            struct TEventHold
            {
                TNotifyEvent &Event, &Held;
                ~TEventHold() { std::swap(Event, Held); }
            } eventHold { OnShapesModifying, modifying };
            TArrMyShapes one(1, nullptr);
            for (qsizetype i = 0; i < shapes.size(); ++i) {
                TBaseShape *copy = shapes[i];
                one[0] = copy;
                MoveShapesRelative(-double(FPasteOffset.X), -double(FPasteOffset.Y), one, false);
                copy->FScaleTemp = anchors[size_t(i)];
                // The originals may go before the next copy: nothing reads them through
                // the copies.
                copy->RefShape = nullptr;
                write([&] {
                    const auto index = std::int32_t(i);
                    WriteRawValue(*ARecords, idRecordStart, TRawVariant(index));
                    copy->SaveToRaw(*ARecords, index, 0, 0);
                    WriteRawValue(*ARecords, idRecordEnd, TRawVariant(index));
                });
            }
            write([&] {
                WriteRawValue(*ARecords, idRecordEnd, TRawVariant::Int8(-1));
                written = true;
            });
        }
        if (OnShapesModifying)
            OnShapesModifying(this);
        for (TBaseShape *copy : std::as_const(objects))
            copy->RefShape = nullptr;
        // Without shapes the doors and windows are the records; they stay where they are.
        if (ARecords && shapes.isEmpty() && !objects.isEmpty()) {
            try {
                WriteClipboardStream(*ARecords, objects);
                written = true;
            } catch (const std::exception &e) {
                AWriteError = QString::fromUtf8(e.what());
            }
        }
    }
    if (OnClipboardChanged)
        OnClipboardChanged(this);
    return written;
}

void TZokCad::CopySelectedShapesToClipboard2()
{
    ClpStream.Clear();
    QString error;
    bool written;
    {
        // The records are many small items: they go into a block of their own first, kept
        // for a later copy unless it grew beyond what a paste takes.
        if (!FClipboardRecords)
            FClipboardRecords.reset(new TClipboardWriteBuffer);
        TClipboardWriteBuffer &records = *FClipboardRecords;
        records.Clear();
        {
            const TClipboardDetach detach(Clipboard);
            written = copySelection(&records, error);
        }
        // The stream and the system clipboard share the records' block; the next copy writes
        // into another one.
        if (records.Size() > 0)
            holdBytes(ClpStream, records.Data());
        if (records.Size() > MaxClipboardStreamBytes)
            records.Release();
    }
    if (ClipboardShapes.isEmpty() && ClipboardWallShapes.isEmpty())
        return;
    if (written && !systemclipboard::SetData(systemclipboard::ZokFormatMimeType(), ClpStream.Data()))
        error = QStringLiteral("No system clipboard");
    if (!error.isEmpty())
        LogFile().Log(QStringLiteral("Copying to the system clipboard failed: %1").arg(error));
    ClpStream.SetPosition(0);
}

void TZokCad::CutSelectedShapesToClipboard()
{
    CopySelectedShapesToClipboard2();
    DeleteSelectedShapes();
}

// The working copies of a paste of shapes, in the order of ClipboardShapes; a copy whose
// source loads references is made after the read, when the references are loaded.
struct TZokCad::TPasteCopies
{
    struct TCopy
    {
        std::unique_ptr<TBaseShape> Shape;
        TMyPoint TopLeft, RightBottom;
    };
    // Room for the announced records is made before the read (see readClipboardStream).
    std::vector<TCopy> Copies;

    // Made as undo snapshots are: Assign gives the source's GUID and name, none is drawn.
    static void Make(TZokCad &ACad, TBaseShape *ASource, TCopy &ACopy);
};

namespace {

// Whether the paste loads references of the shape before it copies it, and loads them.
bool loadsReferences(TBaseShape *AShape, bool ALoad)
{
    if (auto *x = dynamic_cast<TXRefObject *>(AShape)) {
        if (x->Loaded())
            return false;
        if (ALoad)
            x->RefreshXREF(false);
        return true;
    }
    const TArrMyShapes *children = nullptr;
    if (const auto *g = dynamic_cast<const TGroupedObject *>(AShape))
        children = &g->Childs();
    else if (const auto *c = dynamic_cast<const TContainerObject *>(AShape))
        children = &c->Childs();
    bool loads = false;
    if (children)
        for (TBaseShape *child : *children)
            if (auto *x = dynamic_cast<TXRefObject *>(child)) {
                loads = true;
                if (ALoad)
                    x->RefreshXREF(false);
            }
    return loads;
}

} // namespace

void TZokCad::PasteShapesFromClipboard2()
{
    const QString mime = systemclipboard::ZokFormatMimeType();
    if (systemclipboard::HasFormat(mime)) {
        QByteArray bytes;
        qsizetype size = 0;
        if (!systemclipboard::Data(mime, MaxClipboardStreamBytes, bytes, size)) {
            LogFile().Log(QStringLiteral("The clipboard's plan shapes (%1 bytes) are refused: "
                                         "more than %2 bytes")
                              .arg(size)
                              .arg(MaxClipboardStreamBytes));
        } else {
            // A block the stream holds alone is written over; one it shares (with the
            // clipboard, after a copy) is left to its other holder.
            if (!ClpStream.Data().isDetached())
                ClpStream.Clear();
            ClpStream.SetPosition(0);
            ClpStream.Write(bytes.constData(), bytes.size());
            ClpStream.SetSize(bytes.size());
            bytes = QByteArray();
            ClpStream.SetPosition(0);
            ClearOperationShapes();
            freeShapes(ClipboardShapes);
            freeShapes(ClipboardWallShapes);
            // The working copies of a paste of shapes are made as the shapes are read.
            TPasteCopies copies;
            const TOperationMode mode = readClipboardStream(ClpStream, &copies);
            ClpStream.SetPosition(0);
            const TClipboardDetach detach(Clipboard);
            if (!ClipboardShapes.isEmpty() || !ClipboardWallShapes.isEmpty()) {
                // The copies first: the wall-object mode takes its shape from them.
                if (mode == omPasteShapesFromClipboard) {
                    watchSharedClipboard();
                    finishPasteCopies(copies);
                } else {
                    CreateOperationShapes(mode);
                }
                SetOperationMode(mode);
            }
        }
    }
    MouseMove(0, KeybInpPos.x(), KeybInpPos.y());
}

void TZokCad::TPasteCopies::Make(TZokCad &ACad, TBaseShape *ASource, TCopy &ACopy)
{
    std::unique_ptr<TBaseShape> copy = ACad.copyOfShape(ASource);
    if (!copy)
        throw platform::rtl::ENotSupportedException(
            QStringLiteral("This plan control cannot copy shapes of this kind."));
    copy->RefShape = ASource;
    const TMyPoint centre = ASource->GetCenterPoint();
    copy->FScaleTemp = TMySPoint { centre.X, centre.Y };
    if (auto *curved = dynamic_cast<TCurvedPolygon *>(copy.get()))
        curved->Construct();
    ACopy.TopLeft = copy->GetTopLeft();
    ACopy.RightBottom = copy->GetRightBottom();
    ACopy.Shape = std::move(copy);
}

void TZokCad::finishPasteCopies(TPasteCopies &ACopies)
{
    // What CreateOperationShapes does for the paste mode: references loaded, then the copies
    // and the block that the move snaps and places, holding every copy.
    for (qsizetype k = 0; k < qsizetype(ACopies.Copies.size()) && k < ClipboardShapes.size(); ++k) {
        TPasteCopies::TCopy &copy = ACopies.Copies[size_t(k)];
        if (!copy.Shape) {
            loadsReferences(ClipboardShapes[k], true);
            TPasteCopies::Make(*this, ClipboardShapes[k], copy);
        }
    }
    OperationShapes.reserve(OperationShapes.size() + qsizetype(ACopies.Copies.size()));
    for (TPasteCopies::TCopy &copy : ACopies.Copies) {
        if (OperationShapes.isEmpty()) {
            moveInitPtTopLeft = copy.TopLeft;
            moveInitPtBottomRight = copy.RightBottom;
        } else {
            moveInitPtTopLeft.X = std::min(moveInitPtTopLeft.X, copy.TopLeft.X);
            moveInitPtTopLeft.Y = std::min(moveInitPtTopLeft.Y, copy.TopLeft.Y);
            moveInitPtBottomRight.X = std::max(moveInitPtBottomRight.X, copy.RightBottom.X);
            moveInitPtBottomRight.Y = std::max(moveInitPtBottomRight.Y, copy.RightBottom.Y);
        }
        OperationShapes.append(copy.Shape.release());
    }
    ACopies.Copies.clear();
}

TOperationMode TZokCad::CreateOperationShapesFromStream(TStream &AStream)
{
    return readClipboardStream(AStream, nullptr);
}

TOperationMode TZokCad::readClipboardStream(TStream &AStream, TPasteCopies *ACopies)
{
    TOperationMode result = omPasteShapesFromClipboard;
    const TDefaultSettingsBackup defaults(*this);
    // Pens and brushes that leave attributes out take them from the default shape pen and
    // brush, as in a plan file.
    CreateAdditionalValues();
    TAdditionalValues &additional = AdditionalValues();
    additional._pen = FDefaultShapePen;
    additional._brush.Color = FDefaultShapeBrush.Color;
    additional._brush.Style = FDefaultShapeBrush.Style;
    // Left as after a plan file's read on every way out.
    struct TReadValuesReset
    {
        TZokCad &Cad;
        ~TReadValuesReset()
        {
            Cad.CreateAdditionalValues();
            AdditionalValues()._ptArray.clear();
        }
    } readValuesReset { *this };

    std::int32_t i = 0;
    const auto logFailure = [&](const std::exception &AError) {
        // The damaged record is dropped; the shapes before it stay.
        LogFile().Log(QStringLiteral("Reading shape %1 of the clipboard failed: %2")
                          .arg(i)
                          .arg(QString::fromUtf8(AError.what())));
    };
    std::int64_t n = 0;
    try {
        // The count announces the records; the stream bounds them.
        if (scanFor(AStream, idRecordStart, -1) && !IsStreamEnd(AStream))
            n = integerOr(readItem(AStream).value, 0);
    } catch (const std::exception &e) {
        logFailure(e);
    }
    // Room for the announced records, as far as the stream could hold records of a plain
    // shape: the lists are then not grown step by step into ever larger blocks while the
    // shapes are read (each such block makes the heap tidy all the small blocks freed so
    // far). A count that lies costs at most this room.
    if (n > 0) {
        const std::int64_t room = std::min<std::int64_t>(
            n, std::max<std::int64_t>(0, AStream.Size() - AStream.Position()) / PlainRecordBytes);
        ClipboardShapes.reserve(ClipboardShapes.size() + qsizetype(room));
        if (ACopies)
            ACopies->Copies.reserve(size_t(room));
    }
    std::uint16_t typeWord = 0;
    for (; i < n && !IsStreamEnd(AStream); ++i) {
        TBaseShape *read = nullptr;
        try {
            if (!scanFor(AStream, idRecordStart, i) || IsStreamEnd(AStream))
                break;
            const TItem first = readItem(AStream);
            if (first.id == idRecordEnd && carries(first.value, i))
                continue; // an empty record
            if (first.id == idShapeType)
                typeWord = std::uint16_t(integerOr(first.value, 0));
            const int kind = typeWord ? int(ShapeWordToShapeObject(typeWord)) : 0;
            // A word that names no kind maps to the plain shape: it is no kind either.
            std::unique_ptr<TBaseShape> shape;
            if (typeWord == 0 || kind != soBaseObject)
                shape = TBaseShape::NewShapeForReading(*this, kind);
            if (!shape) {
                // A kind without a class: its record is passed over.
                if (!scanFor(AStream, idRecordEnd, i))
                    break;
                continue;
            }
            {
                TShapeReadNesting nesting(FShapeReadDepth);
                shape->LoadFromRaw(AStream, i, Version);
            }
            shape->CompleteReadIdentity();
            shape->FGUID = GetNewGUID();
            // Only doors and windows go on walls; once one was met the paste places wall
            // objects.
            if (isWallObjectKind(kind)) {
                result = omPasteShapesFromClipboardWallObject;
                ClipboardWallShapes.append(shape.release());
            } else {
                read = shape.get();
                ClipboardShapes.append(shape.release());
            }
        } catch (const std::exception &e) {
            logFailure(e);
            break;
        }
        // The working copy while its source is at hand, made with the default options on as
        // after the read; sources that load references are copied after the read.
        if (ACopies && read && result == omPasteShapesFromClipboard) {
            ACopies->Copies.emplace_back();
            if (!loadsReferences(read, false)) {
                const TDefaultSettingsRestore options(*this);
                TPasteCopies::Make(*this, read, ACopies->Copies.back());
            }
        }
    }
    if (ACopies && result != omPasteShapesFromClipboard)
        ACopies->Copies.clear();
    return result;
}

} // namespace plan
