// Copy, cut and paste of plan shapes: the control's own clipboard lists, a clipboard shared by
// several controls, and the system clipboard under the plan editor's private format.
#include "plan/document/ZokCad.h"

#include "plan/core/PlanGraphics.h"
#include "plan/document/SystemClipboard.h"
#include "plan/document/ZokCadClipboard.h"
#include "plan/shapes/GraphicObject.h"
#include "plan/shapes/ShapeReadNesting.h"
#include "plan/shapes/TextObject.h"
#include "plan/shapes/UndoBlockScope.h"
#include "plan/shapes/Wall.h"
#include "platform/rtl/Exception.h"

#include <QSet>

#include <cmath>
#include <exception>

namespace plan {

namespace {

using platform::rtl::TStream;

enum : std::int32_t {
    idShapeType = 3998,
    idRecordStart = 4000,
    idRecordEnd = 4001,
    idRecordCount = 4002,
};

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
        const auto copyOf = [this](TBaseShape *ASource, TArrMyShapes &ATarget) {
            std::unique_ptr<TBaseShape> copy = deselectedCopy(ASource);
            if (!copy)
                return;
            copy->RefShape = ASource;
            ATarget.append(copy.release());
        };
        for (TBaseShape *shape : std::as_const(Shapes)) {
            if (shape->Selected())
                copyOf(shape, shapes);
            if (auto *set = dynamic_cast<TWallSet *>(shape))
                for (const TWall *wall : std::as_const(set->Walls))
                    for (TBaseShape *object : std::as_const(wall->ShapesOnWall))
                        if (object->Selected())
                            copyOf(object, objects);
        }

        // Each copy's anchor: the smallest top-left corner of the originals up to it.
        FPasteOffset = MyPoint(1000000, 1000000);
        QList<TMySPoint> anchors;
        anchors.reserve(shapes.size());
        for (TBaseShape *copy : std::as_const(shapes)) {
            if (copy->RefShape) {
                const TMyPoint tl = copy->RefShape->GetTopLeft();
                FPasteOffset.X = std::min(FPasteOffset.X, tl.X);
                FPasteOffset.Y = std::min(FPasteOffset.Y, tl.Y);
            }
            anchors.append(TMySPoint { FPasteOffset.X, FPasteOffset.Y });
        }
        // The move takes each copy's centre from FScaleTemp, as it does for working copies;
        // the anchors go there afterwards.
        for (TBaseShape *copy : std::as_const(shapes)) {
            const TMyPoint centre = copy->RefShape->GetCenterPoint();
            copy->FScaleTemp = TMySPoint { centre.X, centre.Y };
        }
        {
            // The copies are not the plan's: moving them leaves the document as it was.
            struct TModifiedHold
            {
                bool &Hold;
                const bool Was = Hold;
                ~TModifiedHold() { Hold = Was; }
            } hold { FDocumentModifiedMutex };
            FDocumentModifiedMutex = true;
            MoveShapesRelative(-double(FPasteOffset.X), -double(FPasteOffset.Y), shapes, false);
        }
        for (qsizetype i = 0; i < shapes.size(); ++i) {
            shapes[i]->FScaleTemp = anchors[i];
            // The originals may go before the next copy: nothing reads them through the copies.
            shapes[i]->RefShape = nullptr;
        }
        for (TBaseShape *copy : std::as_const(objects))
            copy->RefShape = nullptr;
    }
    if (OnClipboardChanged)
        OnClipboardChanged(this);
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

void TZokCad::CopySelectedShapesToClipboard2()
{
    ClpStream.Clear();
    {
        const TClipboardDetach detach(Clipboard);
        CopySelectedShapesToClipboard();
    }
    const TArrMyShapes &records = ClipboardShapes.isEmpty() ? ClipboardWallShapes : ClipboardShapes;
    if (records.isEmpty())
        return;
    try {
        WriteClipboardStream(ClpStream, records);
        if (!systemclipboard::SetData(systemclipboard::ZokFormatMimeType(), ClpStream.Data()))
            throw platform::rtl::Exception(QStringLiteral("No system clipboard"));
    } catch (const std::exception &e) {
        LogFile().Log(QStringLiteral("Copying to the system clipboard failed: %1")
                          .arg(QString::fromUtf8(e.what())));
    }
    ClpStream.SetPosition(0);
}

void TZokCad::CutSelectedShapesToClipboard()
{
    CopySelectedShapesToClipboard2();
    DeleteSelectedShapes();
}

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
            ClpStream.Clear();
            ClpStream.Write(bytes.constData(), bytes.size());
            bytes = QByteArray();
            ClpStream.SetPosition(0);
            ClearOperationShapes();
            freeShapes(ClipboardShapes);
            freeShapes(ClipboardWallShapes);
            const TOperationMode mode = CreateOperationShapesFromStream(ClpStream);
            ClpStream.SetPosition(0);
            const TClipboardDetach detach(Clipboard);
            if (!ClipboardShapes.isEmpty() || !ClipboardWallShapes.isEmpty()) {
                // The copies first: the wall-object mode takes its shape from them.
                CreateOperationShapes(mode);
                SetOperationMode(mode);
            }
        }
    }
    MouseMove(0, KeybInpPos.x(), KeybInpPos.y());
}

TOperationMode TZokCad::CreateOperationShapesFromStream(TStream &AStream)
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

    std::int32_t i = 0;
    try {
        if (scanFor(AStream, idRecordStart, -1) && !IsStreamEnd(AStream)) {
            // The count announces the records; the stream bounds them.
            const std::int64_t n = integerOr(readItem(AStream).value, 0);
            std::uint16_t typeWord = 0;
            for (; i < n && !IsStreamEnd(AStream); ++i) {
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
                // Only doors and windows go on walls; once one was met the paste places
                // wall objects.
                if (isWallObjectKind(kind)) {
                    result = omPasteShapesFromClipboardWallObject;
                    ClipboardWallShapes.append(shape.release());
                } else {
                    ClipboardShapes.append(shape.release());
                }
            }
        }
    } catch (const std::exception &e) {
        // The damaged record is dropped; the shapes before it stay.
        LogFile().Log(QStringLiteral("Reading shape %1 of the clipboard failed: %2")
                          .arg(i)
                          .arg(QString::fromUtf8(e.what())));
    }
    CreateAdditionalValues();
    AdditionalValues()._ptArray.clear();
    return result;
}

} // namespace plan
