/*
 * Builds and tears down the plan control, and holds its language lookup and the calls that record
 * undo steps. The constructor loads the language table before anything that asks it for a text,
 * and the destructor frees the owned lists in its body, starting with the history. Texts go into a
 * flat list and into a hash per language, which GetLangText reads for captions and labels. The
 * push methods translate a shape's request into the one long Push call of the undo stack, and the
 * stack reports back through UndoRedoStackChanged.
 */
#include "plan/document/ZokCad.h"

#include "plan/document/ShapeListByLayer.h"
#include "plan/document/ZokDynamicGroup.h"
#include "platform/canvas/ScreenDensity.h"

namespace plan {

// The undo stack's owner pointer is cast here because TUndoRedoStackOwner is a private base:
// make_unique could not convert a TZokCad pointer itself.
TZokCad::TZokCad(const platform::canvas::ScreenDensity *density)
    : TPlanShapeHost(density ? density : &platform::canvas::SystemScreenDensity())
    , FShapesOrderedList(std::make_unique<TShapeListByLayer>(this))
    , FUndoRedoStack(std::make_unique<TUndoRedoStack>(static_cast<TUndoRedoStackOwner *>(this)))
    , FLogFile(std::make_unique<TZokLogFile>(this))
{
    // The texts come first: the direction arrows' default label is one of them.
    FillLangResources();
    LoadDefaultSchraffLibrary();
    DefaultArrowOptions.F_SP1 = GetLangText(QStringLiteral("richtungsangabe"), QString());
    SetDrawingMode(dmAuto);
    SetWorkspaceColor(0xFFFFFF);
    SetRenderQuality(rqHigh);
    cRulerPoint = MyPoint(-1, -1);
    SetPageFormat(A3, poLandscape);
    moveInitPtTopLeft = MyPoint(-1, -1);
    moveInitPtBottomRight = MyPoint(-1, -1);
    FPanningMode = pmNone;
    UpdatePageExtent();
    // The wall placement always has an object to insert; last, as it reads the control.
    FNextWallObject = NewShape(soBaseObject);
    FDynamicGroup.reset(NewShapeObject<TZokDynamicGroup>(this));
}

namespace {

void freeAll(TArrMyShapes &shapes)
{
    // takeLast removes the pointer before the delete runs, so the list never holds a shape that is
    // being destroyed.
    while (!shapes.isEmpty())
        delete shapes.takeLast();
}

} // namespace

TZokCad::~TZokCad()
{
    // The history goes first: its snapshots are freed through this control, and its weak
    // references must not outlive the shapes.
    FUndoRedoStack.reset();
    FDynamicGroup.reset();
    freeAll(OperationShapes);
    freeAll(Shapes);
    freeAll(ClipboardShapes);
    freeAll(ClipboardWallShapes);
    freeAll(StencilShapes);
    qDeleteAll(Layers);
    Layers.clear();
    qDeleteAll(_impLayers);
    _impLayers.clear();
    FCreatingShape.reset();
    delete FNextWallObject;
    delete FTempDrawObject;
}

void TZokCad::SetDocumentModified(bool Value)
{
    // Counted before the block is checked: a blocked call leaves flag and event alone, but still
    // invalidates whatever is cached against PlanChangeCount.
    NotePlanChanged();
    if (FDocumentModifiedMutex)
        return;
    FDocumentModified = Value;
    if (OnModifiedDocumentChanged)
        OnModifiedDocumentChanged(this);
}

void TZokCad::FillLangResources()
{
    // List and hashes are emptied together; since AddLangEntry keeps the first text of a key, a
    // filled hash would hold on to its old texts.
    FLangResources.clear();
    for (auto &index : FLangIndex)
        index.clear();
    ForEachPlanLangEntry(
        [this](int lid, const QString &key, const QString &text) { AddLangEntry(lid, key, text); });
}

void TZokCad::AddLangEntry(int ALID, const QString &AKey, const QString &AText)
{
    FLangResources.append(TLangResources { ALID, AKey, AText });
    // The first text of a key wins, as in the list search of GetLangText: adding "a" as "x" and
    // then as "y" for language 0 leaves "x". An ALID outside the hashes, such as 2, is kept in the
    // list only.
    if (ALID >= 0 && ALID < int(FLangIndex.size()) && !FLangIndex[ALID].contains(AKey))
        FLangIndex[ALID].insert(AKey, AText);
}

QString TZokCad::GetLangText(const QString &AKey, const QString &ADefault) const
{
    const int lid = int(FLanguage);
    if (lid >= 0 && lid < int(FLangIndex.size())) {
        const auto it = FLangIndex[lid].constFind(AKey);
        return it != FLangIndex[lid].cend() ? *it : ADefault;
    }
    // Reached only for a language without a hash; a key missing from an existing hash has already
    // returned ADefault.
    for (const TLangResources &entry : FLangResources) {
        if (entry.LID == lid && entry.Identifier == AKey)
            return entry.Value;
    }
    return ADefault;
}

QString TZokCad::OperationModeToString(TOperationMode AOperationMode) const
{
    const TOperationModeCaption source = OperationModeCaptionSource(AOperationMode);
    // A fixed caption takes precedence over a key and does not depend on the language.
    if (source.FixedCaption)
        return QString::fromUtf16(source.FixedCaption);
    if (!source.Key)
        return QString();
    // In either language the caption is the key's text of that language.
    return GetLangText(QString::fromUtf16(source.Key), QString());
}

TOperationMode TZokCad::GetLastOperation(QString &ADescription) const
{
    ADescription = OperationModeToString(FLastOperationMode);
    return FLastOperationMode;
}

void TZokCad::FreeUndoSnapshot(TBaseShape *snapshot) noexcept
{
    delete snapshot;
}

void TZokCad::UndoRedoStackChanged(TUndoRedoStack *sender)
{
    NotePlanChanged();
    if (OnUndoRedoStackChanged)
        OnUndoRedoStackChanged(sender);
}

void TZokCad::PushPropertyChange(const QString &ACaption, TBaseShape *AShape)
{
    // AShape must not be null, as its GUID is read here.
    FUndoRedoStack->Push(ACaption, uaCHANGEPROPERTY, 0, 0, 0, 0, QString(), QString(), AShape,
        AShape->FGUID, nullptr, 0, TScaleInfoEntry(), false);
}

bool TZokCad::UndoBlocked() const
{
    return FUndoRedoStack->Block();
}

void TZokCad::SetUndoBlocked(bool AValue)
{
    FUndoRedoStack->SetBlock(AValue);
}

// The GUID is passed separately from AShape, unlike in PushPropertyChange, and AParam5 and AParam6
// keep their numbers because Push has two more numeric parameters before them, filled with 0 here.
void TZokCad::PushWallObjectStep(TWallObjectStep AStep, const QString &ACaption, double AParam1,
    double AParam2, const QString &AParam5, const QString &AParam6, TBaseShape *AShape,
    const QString &AGUID)
{
    TUndoAction action = uaCREATEWALLOBJECT;
    switch (AStep) {
    case TWallObjectStep::Create:
        action = uaCREATEWALLOBJECT;
        break;
    case TWallObjectStep::Delete:
        action = uaDELETEWALLOBJECT;
        break;
    case TWallObjectStep::Move:
        action = uaMOVEWALLOBJECT;
        break;
    case TWallObjectStep::Flip:
        action = uaFLIPWALLOBJECT;
        break;
    }
    FUndoRedoStack->Push(ACaption, action, AParam1, AParam2, 0, 0, AParam5, AParam6, AShape, AGUID,
        nullptr, 0, TScaleInfoEntry(), false);
}

} // namespace plan
