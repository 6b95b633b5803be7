/*
 * Holds a picture row of a checklist: it reads the row from the Images table, writes back the
 * parts that changed and hands out the picture. A row made by Init points to a picture and an icon
 * in temporary files, which the destructor removes; a row filled by Load has no such paths, and
 * GetImage then reads the picture from the database. Save relies on the four change flags and on
 * FThisID, where a value of 0 or less means the row is not stored yet, and runs its save point's
 * restore function if writing fails.
 */
#include "checklists/model/CheckListBildNode.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ListInfos.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/model/ValueRecord.h"
#include "sync/utils/SyncUtiles.h"

#include "platform/rtl/Exception.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace checklists {

namespace {

// A PNG picture from bytes; a null image when they are no PNG.
QImage pngImage(const QByteArray &Bytes)
{
    QImage image;
    if (!image.loadFromData(Bytes, "PNG"))
        return QImage();
    return image;
}

} // namespace

// Deletes a file only if it lies inside TempPath, and gives false when nothing was deleted. It
// must not throw, since the destructor calls it.
bool deleteTempFile(const QString &FilePath) noexcept
{
    try {
        if (FilePath.isEmpty() || TempPath.isEmpty())
            return false;
        const QFileInfo file(FilePath);
        if (!file.exists())
            return false;
        // Canonical paths resolve links and dots, so the real location is compared. The added
        // slash keeps /tmp/ab/x.png from matching a folder /tmp/a. An empty folder is refused
        // first, because a lone slash would match absolute paths.
        const QString folder = QDir(TempPath).canonicalPath();
        const QString path = file.canonicalFilePath();
        if (folder.isEmpty() || !path.startsWith(folder + QLatin1Char('/'))) {
            logContentProblem(
                QStringLiteral("Not deleted, outside the temporary folder: %1").arg(FilePath));
            return false;
        }
        QFile target(path);
        if (!target.remove()) {
            logContentProblem(QStringLiteral("Temporary file %1 could not be deleted: %2")
                                  .arg(FilePath, target.errorString()));
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

TCheckListBildNode::~TCheckListBildNode()
{
    deleteTempFile(FFileTempPath);
    deleteTempFile(FIconTempPath);
}

void TCheckListBildNode::Init(TListInfos *ListInfos, const QString &FilePath,
    const QString &IconPath, const QString &OriginalFileName, TListLayout *Layout)
{
    beginInit(ListInfos, citImage);
    FEditMode = emNote;
    FLayout = Layout;
    FFileName = OriginalFileName;
    FCreatedFile = FCreated;
    FChangedFile = FCreated;
    FFileTempPath = FilePath;
    FIconTempPath = IconPath;
    // A missing icon file passes without a log entry; one that cannot be opened or read as PNG is
    // logged, and the row goes on without an icon.
    if (QFileInfo::exists(IconPath)) {
        QFile file(IconPath);
        if (file.open(QIODevice::ReadOnly))
            FIcon = pngImage(file.readAll());
        if (FIcon.isNull())
            logContentProblem(QStringLiteral("Icon %1 is no PNG, no icon shown").arg(IconPath));
    }
    endInit();
    // Makes GetIsChanged count the picture as unsaved; set after endInit so that nothing in there
    // can undo it.
    FIsChangedFile = true;
}

bool TCheckListBildNode::GetIsChanged() const
{
    // A row deleted before it was ever stored needs no saving.
    if (!FEditAndSave || (FThisID <= 0 && FNow.ItemState == Deleted))
        return false;
    return FIsChangedFile || FIsChangedSort || FIsChangedItem || FIsChangedData;
}

void TCheckListBildNode::Clear()
{
    TCheckListNode::Clear();
    FIsChangedFile = false;
    FCreatedFile = 0;
    FChangedFile = 0;
    FFileName.clear();
    FFileTempPath.clear();
    FIconTempPath.clear();
    FIcon = QImage();
}

void TCheckListBildNode::Load(
    db::TDatabaseQuery &Query, db::TDatabaseQuery *, TListInfos *ListInfos)
{
    FListInfos = ListInfos;
    FEditMode = emNote;
    FThisID = Query.FieldAsInt64(imagecol::ID, 0);
    FItemGuID = Query.FieldAsString(imagecol::UniqueID, QString());
    FNow.LayoutID = FOld.LayoutID = Query.FieldAsInt64(imagecol::LayoutID, 0);
    FItemID = 0;
    FItemType = citImage;
    const int32_t state = readContentInt32(Query, imagecol::State, 0, "Images", FThisID);
    // States outside 0 to 2 fall back to Normal, so a stored 7 is not cast to the enum.
    FNow.ItemState = FOld.ItemState = state >= 0 && state <= 2 ? TDataState(state) : Normal;
    FCreatedFile = readRowDate(Query, imagecol::CreatedFile, 0);
    FCreated = readRowDate(Query, imagecol::CreatedData, 0);
    FChangedItem = FCreated;
    FChangedFile = readRowDate(Query, imagecol::ChangedFile, 0);
    FChangedData = readRowDate(Query, imagecol::ChangedData, 0);
    FChangedSort = readRowDate(Query, imagecol::ChangedSort, 0);
    const int32_t none = TCheckListData::ColorNoneValue;
    FOld.HighlightBack = Query.FieldIsNull(imagecol::HighlightBack)
        ? none
        : readContentInt32(Query, imagecol::HighlightBack, none, "Images", FThisID);
    FNow.HighlightText = ContrastTextColor(FOld.HighlightBack);
    FNow.HighlightBack = FOld.HighlightBack;
    FOld.Text = FNow.Text = Query.FieldAsString(imagecol::Text, QString());
    FOld.Sort = readContentInt32(Query, imagecol::Sort, 0, "Images", FThisID);
    FNow.Sort = DefaultSort();
    SetValue(1, FOld.Text);
    FOld.IsHidden = FNow.IsHidden = FOld.ItemState == Hidden;
    FLayout
        = ListInfos && ListInfos->LayoutList() ? ListInfos->LayoutList()->ImagesLayout() : nullptr;
    FFileName = Query.FieldAsString(imagecol::Name, QString());
    FFileTempPath.clear();
    FIconTempPath.clear();
    FIcon = QImage();
    if (!Query.FieldIsNull(imagecol::Icon)) {
        FIcon = pngImage(Query.FieldAsBlob(imagecol::Icon));
        if (FIcon.isNull())
            logContentProblem(
                QStringLiteral("Images %1: the icon is no PNG, no icon shown").arg(FThisID));
    }
    SetHeaderLevel(Level());
    FParentIDOld = ParentID();
    // Cleared last, so that nothing the steps above may have flagged makes a freshly loaded row
    // count as changed.
    FIsChangedSort = false;
    FIsChangedItem = false;
    FIsChangedData = false;
    FIsChangedFile = false;
}

// Adds the file flag and date to what the base class restores. The values are copied now and
// written back when the returned function is called, which must happen while this node exists.
std::function<void()> TCheckListBildNode::SavePoint()
{
    auto restoreBase = TCheckListNode::SavePoint();
    return [this, restoreBase, file = FIsChangedFile, changed = FChangedFile] {
        restoreBase();
        FIsChangedFile = file;
        FChangedFile = changed;
    };
}

void TCheckListBildNode::Save(platform::rtl::TDateTime Changed)
{
    const bool isNew = FThisID <= 0;
    if (!isNew && !FIsChangedSort && !FIsChangedItem && !FIsChangedData && !FIsChangedFile)
        return;
    // The parent goes first. The save point is taken after that, so a failure below does not take
    // back the parent's save.
    if (TCheckListNode *parent = parentRow())
        parent->Save(Changed);

    // Fixed before writing, because FThisID and the flags change on the way. A new row counts
    // every part as changed.
    const bool sortPart = isNew || FIsChangedSort;
    const bool itemPart = isNew || FIsChangedItem;
    const bool dataPart = isNew || FIsChangedData;
    const bool filePart = isNew || FIsChangedFile;
    db::TDatabaseHandler &db = rowDatabase();
    const auto restore = SavePoint();
    try {
        db::TDatabaseValues values(true);
        if (sortPart)
            addSortPart(values, Changed);
        if (itemPart)
            addHiddenState(values);
        if (dataPart) {
            addRowDate(values, QStringLiteral("ChangedData"), Changed);
            values.Add(QStringLiteral("Text"), FNow.Text);
            addHighlight(values);
        }
        if (filePart) {
            addRowDate(values, QStringLiteral("ChangedFile"), Changed);
            values.AddBlobPath(QStringLiteral("File"), FFileTempPath);
            // A picture whose icon could not be made is stored without one.
            if (QFileInfo::exists(FIconTempPath))
                values.AddBlobPath(QStringLiteral("Icon"), FIconTempPath);
            else
                values.AddNull(QStringLiteral("Icon"));
            values.Add(QStringLiteral("Name"), FFileName);
        }
        // Both calls pass true to raise, so a missing ID or an update that hits no row ends in the
        // catch block.
        if (isNew) {
            addNewRecordColumns(values);
            addRowDate(values, QStringLiteral("CreatedFile"), FCreatedFile);
            addRowDate(values, QStringLiteral("CreatedData"), FCreated);
            FThisID = db.Insert(QStringLiteral("Images"), values, true);
        } else {
            db.Update(QStringLiteral("Images"), values, FThisID, true);
        }

        // The current values become the stored ones only after the database call has succeeded.
        if (sortPart)
            takeOverSortPart(Changed);
        if (itemPart) {
            FOld.IsHidden = FNow.IsHidden;
            FOld.ItemState = FNow.ItemState;
            FChangedItem = Changed;
            FIsChangedItem = false;
        }
        if (dataPart) {
            FOld.HighlightBack = FNow.HighlightBack;
            FOld.HighlightText = FNow.HighlightText;
            FOld.Text = FNow.Text;
            FChangedData = Changed;
            FIsChangedData = false;
        }
        if (filePart) {
            FChangedFile = Changed;
            FIsChangedFile = false;
        }
    } catch (...) {
        restore();
        throw;
    }
}

std::unique_ptr<QImage> TCheckListBildNode::GetImage() const
{
    return GetImage({});
}

std::unique_ptr<QImage> TCheckListBildNode::GetImage(const TImageBound &Bound, QSize *FullSize) const
{
    // Reset first, so a caller sees an invalid size when no picture is found.
    if (FullSize)
        *FullSize = QSize();
    // the picture's own size from its header; the decoder reads no more than the bound
    auto boundFor = [&](QImageReader &Reader) {
        // An unreadable header gives an invalid size; Bound is then not called.
        const QSize full = Reader.size();
        if (FullSize)
            *FullSize = full;
        return Bound && full.isValid() ? Bound(full) : QSize();
    };
    auto image = std::make_unique<QImage>();
    // The temporary file wins if it exists. If it cannot be decoded the result is null, without a
    // try at the database.
    if (!FFileTempPath.isEmpty() && QFileInfo::exists(FFileTempPath)) {
        QImageReader header(FFileTempPath);
        *image = ReadPicture(FFileTempPath, boundFor(header));
        return image->isNull() ? nullptr : std::move(image);
    }
    if (FThisID <= 0 || !ChecklistDatabase)
        return nullptr;
    db::TDatabaseQuery *query
        = ChecklistDatabase->OpenSQL(QStringLiteral("SELECT [File] FROM [Images] WHERE [ID]=:p1"),
            { QVariant(qlonglong(FThisID)) }, true);
    QByteArray bytes;
    bool found = false;
    try {
        if (!query->Eof()) {
            found = true;
            bytes = query->FieldAsBlob(0);
        }
    } catch (...) {
        query->Close();
        throw;
    }
    // The data is already held in bytes, so the query can be closed before decoding starts.
    query->Close();
    if (found) {
        // The buffer only points to bytes and serves to read the header; ReadPictureData gets the
        // bytes themselves, not the buffer whose position may have moved.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader header(&buffer);
        const QSize bound = boundFor(header);
        *image = ReadPictureData(bytes, bound);
    }
    // Covers a missing row as well as data that gave no picture.
    if (image->isNull())
        return nullptr;
    return image;
}

} // namespace checklists
