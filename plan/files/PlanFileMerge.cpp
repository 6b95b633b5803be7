// Merging another plan file into the plan: its shapes are appended and placed into a range
// or onto the page; its header, layers, reference lines and symbol order stay out.
#include "plan/document/ZokCad.h"

#include "plan/files/ShapeFileItems.h"
#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/Wall.h"
#include "plan/shapes/XRefObject.h"
#include "platform/dialogs/DialogService.h"
#include "platform/rtl/Streams.h"

#include <QFileInfo>
#include <QSet>

#include <memory>

namespace plan {

namespace {

using platform::rtl::TStream;

// The read cache of a merged file.
constexpr int MergeReadCacheSize = 16 * 1024;

// Calls AVisit with every GUID a shape answers to, its own and those of its parts as the
// look-ups by GUID find them, until AVisit returns true; returns whether it did.
template <typename F> bool anyGUID(const TBaseShape *AShape, const F &AVisit)
{
    if (!AShape->FGUID.isEmpty() && AVisit(AShape->FGUID))
        return true;
    if (const auto *set = dynamic_cast<const TWallSet *>(AShape)) {
        for (const TWall *wall : set->Walls) {
            if (!wall->FGUID.isEmpty() && AVisit(wall->FGUID))
                return true;
            for (const TBaseShape *object : wall->ShapesOnWall)
                if (anyGUID(object, AVisit))
                    return true;
        }
    } else if (const auto *group = dynamic_cast<const TGroupedObject *>(AShape)) {
        for (const TBaseShape *child : group->Childs())
            if (anyGUID(child, AVisit))
                return true;
    } else if (const auto *container = dynamic_cast<const TContainerObject *>(AShape)) {
        if (const TBaseShape *outline = container->ContainerShape())
            if (anyGUID(outline, AVisit))
                return true;
        for (const TBaseShape *child : container->Childs())
            if (anyGUID(child, AVisit))
                return true;
    } else if (const auto *hatch = dynamic_cast<const THatch *>(AShape)) {
        for (const TArrMyShapes &path : hatch->Paths())
            for (const TBaseShape *part : path)
                if (anyGUID(part, AVisit))
                    return true;
    } else if (const auto *xref = dynamic_cast<const TXRefObject *>(AShape)) {
        for (const TBaseShape *child : xref->Childs())
            if (anyGUID(child, AVisit))
                return true;
    }
    return false;
}

} // namespace

void TZokCad::renewTakenGUIDs(int AFrom)
{
    // Into an empty plan every shape keeps its GUIDs.
    if (AFrom <= 0)
        return;
    QSet<QString> taken;
    for (int i = 0; i < AFrom && i < Shapes.size(); ++i)
        anyGUID(Shapes[i], [&](const QString &guid) {
            taken.insert(guid);
            return false;
        });
    const auto isTaken = [&](const QString &guid) { return taken.contains(guid); };
    // The new GUIDs are new to every shape, so they need not join the set.
    for (int i = AFrom; i < Shapes.size(); ++i)
        if (anyGUID(Shapes[i], isTaken))
            giveNewGUIDs(Shapes[i]);
}

bool TZokCad::ImportFromFileRAW(TStream &AStream, TMyPoint &srcPageDim)
{
    bool result = true;
    const int first = int(Shapes.size());
    const bool wasModified = DocumentModified();
    qDeleteAll(_impLayers);
    _impLayers.clear();
    const auto finish = [&] {
        shapefile::releaseAdditionalValues();
        qDeleteAll(_impLayers);
        _impLayers.clear();
        EndLoading();
    };
    BeginLoading();
    try {
        shapefile::prepareAdditionalValues(*this);
        TMyPoint pageDimension;
        const int v = LoadVersion(AStream, pageDimension);
        srcPageDim = pageDimension;
        if (Version >= 0 && v > Version) {
            platform::dialogs::DialogService()->ShowMessage(
                QStringLiteral("Der Plan wurde mit der neueren Programmversion %1 erstellt "
                               "und kann daher nicht geöffnet werden.")
                    .arg(v),
                QString(), platform::dialogs::TMessageKind::Error);
            result = false;
        } else {
            const TDefaultSettingsBackup backup(*this);
            LoadLayers(_impLayers, AStream);
            LoadShapes(AStream, v);
            // A plan merged twice, or one that shares shapes with this plan, would hold the
            // same GUID twice, and every look-up by GUID would reach the first of them.
            renewTakenGUIDs(first);
        }
    } catch (...) {
        finish();
        SetDocumentModified(wasModified || Shapes.size() > first);
        throw;
    }
    finish();
    // The end of loading marks a read plan unmodified; merged shapes are a change to the
    // plan they joined, and a merge that added nothing leaves the flag as it was.
    SetDocumentModified(wasModified || Shapes.size() > first);
    return result;
}

bool TZokCad::ImportFromStream(TStream &AStream, TMyPoint &ASrcPageDim_)
{
    if (!shapefile::startsWithPlanMagic(AStream))
        return false;
    TMyPoint pageDimension;
    const bool result = ImportFromFileRAW(AStream, pageDimension);
    ASrcPageDim_ = pageDimension;
    return result;
}

bool TZokCad::ImportFromZOKCAD(const QString &AFileName, const TMyPoint &ALowerLeft,
    const TMyPoint &AUpperRight, bool AIntoRange, bool AMakeGroup)
{
    bool result = false;
    const int first = int(Shapes.size());
    if (QFileInfo(AFileName).isFile()) {
        const std::unique_ptr<TStream> stream
            = shapefile::openForReading(*this, AFileName, MergeReadCacheSize);
        qDeleteAll(_impLayers);
        _impLayers.clear();
        // The holds of the placement and grouping, released on every way out.
        struct THolds
        {
            TZokCad &cad;
            bool undo = cad.FUndoRedoStack->Block();
            bool selection = cad.FSelectionEventMutex;
            bool modified = cad.FDocumentModifiedMutex;
            ~THolds()
            {
                cad.FUndoRedoStack->SetBlock(undo);
                cad.FSelectionEventMutex = selection;
                cad.FDocumentModifiedMutex = modified;
                qDeleteAll(cad._impLayers);
                cad._impLayers.clear();
            }
        } holds { *this };
        TMyPoint pageDimension;
        result = ImportFromStream(*stream, pageDimension);
        FUndoRedoStack->SetBlock(true);
        FDocumentModifiedMutex = true;
        ScaleMoveImported(first, ALowerLeft, AUpperRight, pageDimension, AIntoRange);
        if (AMakeGroup) {
            DeselectAll();
            FSelectionEventMutex = true;
            for (int i = first; i < Shapes.size(); ++i)
                Shapes[i]->SetSelected(true);
            GroupSelected();
        }
    }
    Repaint();
    return result;
}

} // namespace plan
