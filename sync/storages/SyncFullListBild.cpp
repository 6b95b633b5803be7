/*
 * Loads, checks and saves one picture row, whose columns differ between the host and the app. The
 * host stores the picture and a preview as blobs, so a save there passes the content through
 * temporary files; the app's row holds only a file name. FileCheck with a context settles that
 * name, which an insert on the app's side then binds, so it has to run before the save if the name
 * is still empty. Saving first finds the row by GUID, then chooses between a partial update, a
 * full update and an insert. The parameter positions depend on that choice and on the side.
 */
#include "sync/storages/SyncFullListBild.h"

#include "platform/pictures/PictureFiles.h"
#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/PictureDllHandler.h"
#include "sync/core/SyncDataContext.h"
#include "sync/storages/DeviceFileName.h"
#include "sync/storages/PellixRecordSide.h"
#include "sync/storages/PictureTempFile.h"
#include "sync/utils/SyncUtiles.h"

#include <QFile>
#include <QFileInfo>

#include <vector>

namespace synchronisation {

namespace {

// Writes the whole stream to Path in blocks of 1 MiB.
void writeContent(platform::rtl::TStream &Content, const QString &Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFileException(
            QStringLiteral("The picture couldn't be written: ") + file.errorString(), Path);
    // The stream may have been read before and stand at its end; without the rewind the file would
    // be short or empty.
    Content.SetPosition(0);
    std::vector<char> block(1048576);
    for (;;) {
        const std::int64_t read = Content.Read(block.data(), std::int64_t(block.size()));
        if (read <= 0)
            break;
        if (file.write(block.data(), read) != read)
            throw EFileException(
                QStringLiteral("The picture couldn't be written: ") + file.errorString(), Path);
    }
}

// Turns the picture upright and makes its preview; a picture that does not decode to a
// real size fails before any preview is scaled from it.
void makePreview(const QString &Picture, const QString &Preview)
{
    // Done first and on the file itself, because the same file is later bound as the picture: both
    // the stored picture and the preview taken from it are then upright.
    FixExifOrientation(Picture);
    const QImage probe = platform::pictures::ReadPictureBounded(Picture, TAppContext::ThumbSize);
    if (probe.isNull() || probe.width() <= 0 || probe.height() <= 0
        || !GetScaledPicture(Picture, Preview, TAppContext::ThumbSize))
        throw EFileException(QStringLiteral("The preview-image couldn't be created."), Preview);
}

} // namespace

TSyncFullListBild::TSyncFullListBild(std::int32_t TypeID)
    : TSyncFullDataPX(TypeID)
{
}

void TSyncFullListBild::ApplyPcEdit()
{
    mirrorStamps();
}

// Copies all six stamps, My and Pc alike. A null Source fails the cast just as a record of another
// type does, so RaiseTypeMismatch must not return.
void TSyncFullListBild::ApplyEdit(TSyncFullData *Source)
{
    auto *source = dynamic_cast<TSyncFullListBild *>(Source);
    if (!source)
        RaiseTypeMismatch(Source);
    setEditStamps(source->editStamps());
}

// SaveMode is not consulted, and the edit stamps are not among the fields assigned here; ApplyEdit
// copies those.
void TSyncFullListBild::Equalise(TSyncFullData *Source, TSyncItmChanges)
{
    auto *source = dynamic_cast<TSyncFullListBild *>(Source);
    if (!source)
        RaiseTypeMismatch(Source);
    EqualiseData(Source);
    FCreateFileTime = source->FCreateFileTime;
    FCreateDataTime = source->FCreateDataTime;
    FParentGuID = source->FParentGuID;
    FListGuID = source->FListGuID;
    FFillGuID = source->FFillGuID;
    FCopyState = source->FCopyState;
    FState = source->FState;
    FName = source->FName;
    FText = source->FText;
    FHighlightBackColor = source->FHighlightBackColor;
    // A source without a device file name, such as a record filled from the host, must not wipe
    // the name this record already has.
    if (!source->FDeviceFileName.isEmpty())
        FDeviceFileName = source->FDeviceFileName;
}

void TSyncFullListBild::Clear()
{
    TSyncFullDataPX::Clear();
    FListGuID.clear();
    FFillGuID.clear();
    FCreateFileTime = 0;
    FCreateDataTime = 0;
    setEditStamps({});
    FState = 0;
    FCopyState = 0;
    FHighlightBackColor = 0;
    FName.clear();
    FText.clear();
    FDeviceFileName.clear();
}

void TSyncFullListBild::FileCheck(TSyncOtherContext &Context, TSyncReferences &References)
{
    FileCheck(&Context, References);
}

void TSyncFullListBild::FileCheck(TSyncOtherContext *Context, TSyncReferences &References)
{
    if (!FileContent() || FileContent()->Size() == 0)
        throw EFileException(QStringLiteral("The file-content is missing or empty."), QString());
    (void)References;
    // The host keeps no file names: there only the content counts.
    if (!Context)
        return;
    if (FDeviceFileName.isEmpty()) {
        auto side = PellixSide::of(*Context);
        // As a select, 3301 reads the stored file name; as an update, the same number is the
        // host's write with picture. The action is part of the statement's identity.
        auto stored = side->query(3301, db::dbaSelect);
        stored->text(1, GuIDToText(FGuID));
        if (stored->openRow()) {
            FDeviceFileName = stored->readText(0);
        } else {
            // Only for a picture that has no row yet. The suffix is the part after the last dot:
            // "a.b.jpg" gives the GUID plus ".jpg", and a name without a dot gives the GUID alone.
            const QString suffix = QFileInfo(FName).suffix();
            FDeviceFileName
                = GuIDToText(FGuID) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        }
        stored->close();
    }
    // Reached with an empty name when the row exists but its name column is empty; no name is made
    // up in that case.
    if (FDeviceFileName.isEmpty())
        throw EFileException(QStringLiteral("The file-name is missing."), QString());
    EnsureBareDeviceFileName(FDeviceFileName);
}

// The order file, data, sort, each as My then Pc, is shared with setEditStamps, the statements'
// first six parameters and columns 8 to 13 of the select. mirrorStamps also depends on it, so all
// must change together.
TSyncFullDataPX::TStamps TSyncFullListBild::editStamps() const
{
    return { FMyFileEdit, FPcFileEdit, FMyDataEdit, FPcDataEdit, FMySortEdit, FPcSortEdit };
}

void TSyncFullListBild::setEditStamps(const TStamps &Stamps)
{
    FMyFileEdit = Stamps[0];
    FPcFileEdit = Stamps[1];
    FMyDataEdit = Stamps[2];
    FPcDataEdit = Stamps[3];
    FMySortEdit = Stamps[4];
    FPcSortEdit = Stamps[5];
}

void TSyncFullListBild::load(PellixSide &Side, TSyncReferences &References)
{
    // Dropped before the query, so that a failed load or one without the file does not leave the
    // content of an earlier picture in the record.
    SetFileContent(nullptr);
    const bool withFile = Side.isHost() && !References.FIgnoreFile;
    auto row = Side.query(withFile ? 3001 : 3002, db::dbaSelect);
    row->text(1, GuIDToText(FGuID));
    openRowOrRaise(*row);
    Side.rowID(LocalID, OtherID) = row->readInt64(0);
    FGuID = TextToGuID(row->readText(1));
    FParentGuID = PellixGuIDText(row->readText(2));
    FListGuID = PellixGuIDText(row->readText(3));
    FFillGuID = PellixGuIDText(row->readText(4));
    FState = row->readInt32(5);
    FCopyState = row->readInt32(6);
    FSort = row->readInt64(7);
    readStamps(*row, 8);
    FCreateFileTime = row->readStamp(14);
    FCreateDataTime = row->readStamp(15);
    FName = row->readText(16);
    FText = row->readText(17);
    FHighlightBackColor = row->readInt32(18);
    // Column 19 differs by side: the picture blob on the host, read only with the file statement
    // 3001, and the device file name in the app's database.
    if (Side.isHost()) {
        if (withFile)
            SetFileContent(std::make_unique<platform::rtl::TMemoryStream>(row->readBlob(19)));
        row->close();
        // Outside client mode the Pc stamps just read are replaced by the My stamps, so the loaded
        // record shows no difference within a pair.
        if (!Side.clientMode())
            ApplyPcEdit();
        return;
    }
    // The name is joined to the app's pictures folder: only a bare file name may come from
    // the app database, or a picture could be read from or written over any other file.
    const QString deviceFileName = row->readText(19);
    // The name has been copied out, so the row can be closed before the check, which may raise.
    // The field is set only after the check has passed.
    row->close();
    if (!deviceFileName.isEmpty())
        EnsureBareDeviceFileName(deviceFileName);
    FDeviceFileName = deviceFileName;
}

// Fills parameters 1 to 13, which the full inserts and updates of both sides have in common; what
// follows from 14 on is up to the caller.
void TSyncFullListBild::bindRow(PellixStatement &Statement, std::int64_t ParentID) const
{
    bindStamps(Statement);
    Statement.int32(7, FHighlightBackColor, true);
    Statement.int32(8, FCopyState);
    Statement.int32(9, FState, true);
    Statement.text(10, FName);
    Statement.text(11, FText);
    Statement.int64(12, FSort);
    Statement.int64(13, ParentID);
}

// FCopyState decides which reference must resolve: at 0 only the list, at 1 both, at 2 or 3 only
// the fill, above 3 neither. An optional one is still looked up and bound. Fills parameters 14 to
// 17.
void TSyncFullListBild::bindReferences(PellixSide &Side, PellixStatement &Statement)
{
    const std::int64_t listID
        = Side.queryID(1000, FListGuID, QStringLiteral("BildItem->List"), FCopyState <= 1);
    const std::int64_t fillID = Side.queryID(
        1000, FFillGuID, QStringLiteral("BildItem->Fill"), FCopyState >= 1 && FCopyState <= 3);
    Statement.stamp(14, FCreateFileTime);
    Statement.stamp(15, FCreateDataTime);
    Statement.int64(16, listID, true);
    Statement.int64(17, fillID, true);
}

void TSyncFullListBild::save(PellixSide &Side, TSyncReferences &References)
{
    // A reference to LocalID or OtherID, so the ID found by GUID or given by the insert stays in
    // the record for later calls.
    std::int64_t &rowID = Side.rowID(LocalID, OtherID);
    if (rowID <= 0)
        rowID = Side.queryID(3000, GuIDToText(FGuID), tag(), false);
    // Fixed before the insert changes rowID, as the code after it must still know which statement
    // ran.
    const bool isNew = rowID <= 0;
    const std::int64_t parentID
        = Side.queryID(2000, GetParentGuID(References), QStringLiteral("BildItem->Parent"), true);
    // A known row with only new stamps or a new parent skips the full write, and on the host also
    // the picture work. If neither has changed, nothing is written.
    if (!isNew && !needsFullWrite(true)) {
        saveNodeAndOrEdit(Side, 3201, 3202, 3203, rowID, parentID);
        return;
    }

    if (!Side.isHost()) {
        if (!FDeviceFileName.isEmpty())
            EnsureBareDeviceFileName(FDeviceFileName);
        // Position 18 is the file name in the insert but the row ID in the update. The update
        // therefore leaves the stored file name alone.
        auto statement = isNew ? Side.query(3102, db::dbaInsert) : Side.query(3302, db::dbaUpdate);
        bindRow(*statement, parentID);
        bindReferences(Side, *statement);
        if (isNew) {
            statement->text(18, FDeviceFileName);
            statement->text(19, GuIDToText(FGuID));
        } else {
            statement->int64(18, rowID);
        }
        executeOrRaise(*statement, Side.noChangeText());
        if (isNew)
            rowID = Side.lastInsertID();
        markSaved(Side);
        return;
    }

    const bool withFile = !References.FIgnoreFile;
    auto statement = withFile
        ? (isNew ? Side.query(3101, db::dbaInsert) : Side.query(3301, db::dbaUpdate))
        : (isNew ? Side.query(3102, db::dbaInsert) : Side.query(3302, db::dbaUpdate));
    // The host's update may come with or without the creation dates and references, so its text
    // decides whether four more parameters are bound. An insert is always bound in full.
    const bool full = isNew || statement->sql().contains(QLatin1String("[CreatedFile]"));
    // Declared outside the block because the statement is given paths, not bytes: the holders have
    // to outlive executeOrRaise.
    std::unique_ptr<PictureTempFile> picture, preview;
    if (withFile) {
        // Without a context only the content is checked, so a missing or empty picture raises
        // before temporary files are made.
        FileCheck(nullptr, References);
        picture = std::make_unique<PictureTempFile>(QStringLiteral("SyncImage"));
        preview = std::make_unique<PictureTempFile>(QStringLiteral("SyncThumb"));
        writeContent(*FileContent(), picture->path());
        makePreview(picture->path(), preview->path());
    }
    bindRow(*statement, parentID);
    // The next free position after bindRow. A full write with file puts the blobs at 18 and 19 and
    // the key at 20; a short update with file uses 14, 15 and 16; a full write without file has
    // the key at 18.
    int next = 14;
    if (full) {
        bindReferences(Side, *statement);
        next = 18;
    }
    if (withFile) {
        statement->blobPath(next++, picture->path());
        statement->blobPath(next++, preview->path());
    }
    if (isNew)
        statement->text(next, GuIDToText(FGuID));
    else
        statement->int64(next, rowID);
    executeOrRaise(*statement, Side.noChangeText());
    if (isNew)
        rowID = Side.lastInsertID();
    markSaved(Side);
}

} // namespace synchronisation
