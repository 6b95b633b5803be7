// What the plan file and the device format share: the begin and end steps of saving and
// loading, progress, the header values, the default-option backup and the safe file write.
#include "plan/document/ZokCad.h"

#include "plan/core/CachedFileStream.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/GroupedObject.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace plan {

namespace {

// The write cache of plan and device files.
constexpr int WriteCacheSize = 65280;

// The view scrolls from 0 to at most its page (no more than 2^27 pixels) and the rulers;
// a stored position outside that is taken as the nearest one the view can have, so that
// no pixel sum with it leaves the integer range.
constexpr int MaxScrollPosition = 1 << 28;

TPoint scrollPositionFromFile(const TPoint &AStored)
{
    return TPoint(std::clamp(AStored.x(), 0, MaxScrollPosition),
        std::clamp(AStored.y(), 0, MaxScrollPosition));
}

} // namespace

void TZokCad::reportSaving(TProgressStage AStage, int APercent)
{
    if (OnSavingProcess)
        OnSavingProcess(this, AStage, std::uint8_t(std::clamp(APercent, 0, 100)), true,
            platform::canvas::TRect {}, QString());
}

void TZokCad::reportLoading(TProgressStage AStage, int APercent)
{
    if (OnLoadingProcess)
        OnLoadingProcess(this, AStage, std::uint8_t(std::clamp(APercent, 0, 100)), true,
            platform::canvas::TRect {}, QString());
}

void TZokCad::BeginSaving()
{
    FSaving = true;
    EndActiveContainer();
    reportSaving(psStarting, 0);
}

void TZokCad::EndSaving(bool ASaved)
{
    // A plan whose write failed is not saved: it must still count as modified, or it could
    // be closed without a question and lost.
    if (ASaved)
        SetDocumentModified(false);
    FSaving = false;
    reportSaving(psEnding, 0);
}

void TZokCad::BeginLoading()
{
    reportLoading(psStarting, 0);
    FLoadingHeldCount = FShapesCountEventMutex;
    FLoadingHeldUndo = FUndoRedoStack->Block();
    FLoadingHeldModified = FDocumentModifiedMutex;
    FShapesCountEventMutex = true;
    FUndoRedoStack->SetBlock(true);
    FDocumentModifiedMutex = true;
}

void TZokCad::EndLoading()
{
    reportLoading(psEnding, 0);
    FUndoRedoStack->SetBlock(FLoadingHeldUndo);
    FShapesCountEventMutex = FLoadingHeldCount;
    FDocumentModifiedMutex = FLoadingHeldModified;
    if (!FShapesCountEventMutex && OnShapesCountChanged)
        OnShapesCountChanged(this);
    SetDocumentModified(false);
    FTriggerVisibilityCheck = true;
    // The references just read load at their first drawing, so a plan that is only
    // converted opens none of the files it names; those loaded before are refreshed.
    UpdateAllXRefs(false, true);
}

TPlanHeader TZokCad::HeaderValues() const
{
    TPlanHeader h;
    h.Zoom = FZoom;
    h.Ratio = FRatio;
    h.TopLeft = FTopLeft;
    h.PageWidth = FPageWidth;
    h.PageHeight = FPageHeight;
    h.SnapWidth = SnapWidth;
    h.DrawDocumentFrame = DrawDocumentFrame;
    h.DrawDocumentTitle = DrawDocumentTitle;
    h.FrameSettings = FrameSettings;
    h.TitleSettings = TitleSettings;
    h.ReferenceSnapeWidth = ReferenceSnapeWidth;
    h.Option1 = UserDefExtended.Option1;
    h.WorkspaceColor = FWorkspaceColor;
    h.MajorGridLineColor = MajorGridLineColor;
    h.MinorGridLineColor = MinorGridLineColor;
    h.SelectedShapeColor = SelectedShapeColor;
    return h;
}

void TZokCad::SetHeaderValues(const TPlanHeader &AHeader)
{
    FZoom = AHeader.Zoom;
    FRatio = AHeader.Ratio;
    updatePaperScale();
    FTopLeft = scrollPositionFromFile(AHeader.TopLeft);
    FPageWidth = AHeader.PageWidth;
    FPageHeight = AHeader.PageHeight;
    SnapWidth = AHeader.SnapWidth;
    DrawDocumentFrame = AHeader.DrawDocumentFrame;
    DrawDocumentTitle = AHeader.DrawDocumentTitle;
    FrameSettings = AHeader.FrameSettings;
    TitleSettings = AHeader.TitleSettings;
    ReferenceSnapeWidth = AHeader.ReferenceSnapeWidth;
    UserDefExtended.Option1 = AHeader.Option1;
    SetWorkspaceColor(AHeader.WorkspaceColor);
    MajorGridLineColor = AHeader.MajorGridLineColor;
    MinorGridLineColor = AHeader.MinorGridLineColor;
    SelectedShapeColor = AHeader.SelectedShapeColor;
}

void TZokCad::resetHeader()
{
    SetHeaderValues(TPlanHeader());
}

void TZokCad::writeFileAtomically(
    const QString &AFileName, const std::function<void(platform::rtl::TStream &)> &AWrite)
{
    const QFileInfo target(AFileName);
    // The temporary file lies beside the target, so that the rename never crosses a file
    // system and the old plan stays whole until the new one is complete.
    QTemporaryFile reserve(target.absolutePath() + QStringLiteral("/.") + target.fileName()
        + QStringLiteral(".XXXXXX"));
    reserve.setAutoRemove(false);
    if (!reserve.open())
        throw platform::rtl::EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(AFileName, reserve.errorString()));
    const QString temp = reserve.fileName();
    reserve.close();
    try {
        QFile::setPermissions(temp,
            target.exists()
                ? QFile::permissions(AFileName)
                : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        if (IOBuffering & ciooBuferredWrite) {
            TWriteCachedFileStream stream(temp, WriteCacheSize);
            AWrite(stream);
            stream.Close();
        } else {
            platform::rtl::TFileStream stream(temp, platform::rtl::TFileMode::fmCreate);
            AWrite(stream);
            stream.Flush();
        }
        if (std::rename(
                QFile::encodeName(temp).constData(), QFile::encodeName(AFileName).constData())
            != 0)
            throw platform::rtl::EFCreateError(
                QStringLiteral("Cannot create file \"%1\". %2")
                    .arg(AFileName, QString::fromLocal8Bit(std::strerror(errno))));
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
}

void TZokCad::addLoadedShape(std::unique_ptr<TBaseShape> AShape)
{
    // An empty polyline or a group without children draws nothing and cannot be selected.
    const TShapeObject type = ShapeTypeOf(AShape.get());
    if (type == soPolyLine && AShape->Points.isEmpty())
        return;
    if (type == soGroup) {
        const auto *group = dynamic_cast<const TGroupedObject *>(AShape.get());
        if (group && group->Childs().isEmpty())
            return;
    }
    // The smoothed outline of a curved polygon is stored in neither format.
    if (auto *curved = dynamic_cast<TCurvedPolygon *>(AShape.get()))
        curved->Construct();
    AddShape(AShape.release());
}

} // namespace plan
