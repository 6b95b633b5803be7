/*
 * Moves an attached document's record between the host database, the device database and a tagged
 * binary stream, with one implementation shared by book files and repo files. The two concrete
 * classes at the end differ here only in the type ID they register. Path has two meanings, told
 * apart by FIsDeviceFileName: a full host path after a host load, or a bare file name after a
 * device load. Code that assigns Path therefore has to set the flag with it. Host rows can be read
 * but not saved, while device rows are read, updated and inserted.
 */
#include "sync/diary/SyncFullBaseFile.h"

#include "db/DatabaseExceptions.h"
#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/core/SyncDataContext.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullBild.h"
#include "sync/diary/SyncRubrikFields.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/storages/DeviceFileName.h"
#include "sync/utils/SyncUtiles.h"

#include <QFileInfo>

#include <memory>

namespace synchronisation {

namespace {

using rubrik::referenceID;

} // namespace

QString TSyncFullBaseFile::DeviceFileName() const
{
    // A name that came from the device is kept as it is, so the record goes on pointing at the
    // file already there. A host path yields the GUID text plus the path's extension, so two
    // documents with the same file name but different GUIDs do not collide.
    if (FIsDeviceFileName)
        return Path;
    return GuIDToText(FGuID) + FileExtensionOf(Path);
}

void TSyncFullBaseFile::SetDeviceFileName(const QString &Name)
{
    Path = Name;
    FIsDeviceFileName = true;
}

void TSyncFullBaseFile::Load(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    if (!LocateHost(context, References, database, table, id))
        throw ERefsException(QStringLiteral("ID"));
    const bool stamps = TAppContext::MinYear(2016);
    const QString sql = QStringLiteral("SELECT [ID], [DokumentName],  [Pfad], [UniqueID], [RubrikID]")
        + (stamps ? QStringLiteral(", [LastChange], ") + context.FServerEditFieldName : QString())
        + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE [ID]=:p1");
    // Comes after LocateHost, so a reference that cannot be resolved leaves the old contents in
    // place, whereas a missing row leaves the record emptied.
    Clear();
    db::TDatabaseQuery *query = database->OpenSQL(sql, { qint64(id) });
    try {
        if (query->Eof())
            throw ELoadException(QStringLiteral("No result on: ") + sql);
        if (stamps) {
            QUuid guid;
            platform::rtl::TDateTime my = 0;
            platform::rtl::TDateTime pc = 0;
            // 3, 5 and 6 are column positions in the SELECT above: UniqueID, LastChange and the
            // server edit field. The last two are selected only when stamps is true, so a column
            // added before them shifts these numbers.
            context.GetInfo(*query, guid, my, pc, 3, 5, 6, 0, 0);
            FGuID = guid;
            FMyEdit = my;
            FPcEdit = TNullableDateTime(pc);
        } else {
            FGuID = context.GetGuID(*query, 3, -1);
        }
        LocalID = query->FieldAsInt64(0, 0);
        FSort = 0;
        Name = query->FieldAsString(1, QString());
        Path = query->FieldAsString(2, QString());
        OriginalPath = Path;
        FIsDeviceFileName = false;
        RubrikID = query->FieldAsInt32(4, 0);
        query->Close();
    } catch (...) {
        // Also reached by the "No result" throw above, so the query is closed on failure as well
        // as on success.
        query->Close();
        throw;
    }
    // Checked once the fields are filled: when the file is missing, the exception leaves a record
    // with its names and IDs but without new content.
    if (!QFileInfo(Path).isFile())
        throw ELoadFileException(Path);
    SetFileContent(std::make_unique<platform::rtl::TFileStream>(Path, platform::rtl::TFileMode::fmOpenRead));
}

void TSyncFullBaseFile::Save(TSyncLocalContext &, TSyncReferences &)
{
    throw db::EInvalidOperation(QStringLiteral("Externe Dokumente können nicht gespeichert werden."));
}

void TSyncFullBaseFile::Load(TSyncOtherContext &Context, TSyncReferences &References)
{
    QString table;
    std::int64_t id = 0;
    if (!LocateDevice(Context, References, table, id))
        throw ERefsException(QStringLiteral("ID"));
    // The same flag governs the column list and the read of column 9, so an older database is
    // never asked for a hash and FileHash becomes empty.
    const bool hash = Context.MinVers(17, false);
    const QString sql = QStringLiteral("SELECT [rowid], [guID], [myChanged], [pcChanged], [sort], "
                                       "[name], [pfad], [originalpath], [rubrikID]")
        + (hash ? QStringLiteral(", hash") : QString())
        + QStringLiteral(" FROM [extfiles] WHERE [rowid]=?1");
    auto statement = Context.Prepare(sql);
    statement->BindInt64(1, id);
    // 100 is SQLite's result code for an available row; any other result is treated as no record.
    if (statement->Step() != 100)
        throw ELoadException(QStringLiteral("No result on: ") + sql);
    // The name becomes a path on the device: only a bare file name is taken.
    const QString path = statement->ColumnAsText(6);
    // Runs before the first member is assigned, so an exception here leaves the record unchanged.
    EnsureBareDeviceFileName(path);
    OtherID = statement->ColumnAsInt64(0);
    FGuID = TextToGuID(statement->ColumnAsText(1));
    FMyEdit = statement->ColumnAsDateTime(2, 0);
    FPcEdit = TNullableDateTime(statement->ColumnAsDateTime(3, 0));
    FSort = statement->ColumnAsInt64(4);
    Name = statement->ColumnAsText(5);
    Path = path;
    OriginalPath = statement->ColumnAsText(7);
    RubrikID = statement->ColumnAsInt32(8);
    FileHash = hash ? statement->ColumnAsBlobBytes(9) : QByteArray();
    FIsDeviceFileName = true;
    CheckEdit(*this, editMy);
}

void TSyncFullBaseFile::Save(TSyncOtherContext &Context, TSyncReferences &References)
{
    Context.EnsureMinVers(15);
    // A book reference is required even for an update. If vkBook gives 0 and vkBookVHB411 gives
    // 12, bookID is 12; if neither is positive, the save ends before anything is written.
    std::int64_t bookID = referenceID(References, vkBook);
    if (bookID <= 0)
        bookID = referenceID(References, vkBookVHB411);
    if (bookID <= 0)
        throw ERefsException(QStringLiteral("BookID"));
    const std::int64_t repoID = referenceID(References, vkRepo);
    std::int64_t rubrik = 0;
    // A positive rubric from the references wins over the record's own. With a reference of 0 and
    // RubrikID 7, rubrik becomes 7.
    if (!References.GetID(vkGroupRepoRubrics, rubrik, true) || rubrik <= 0)
        rubrik = RubrikID;
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateDevice(Context, References, table, id);
    db::TDatabaseValues values;
    AddDeviceHeadValues(Context, table, values, exists, repoID);
    // With FIgnoreFile set, both path columns and the hash are left out together, so an existing
    // row keeps describing the file it already has. The name is still written.
    const bool withFile = !References.FIgnoreFile;
    if (withFile) {
        values.Add(QStringLiteral("originalpath"), OriginalPath);
        values.Add(QStringLiteral("pfad"), Path);
    }
    values.Add(QStringLiteral("name"), Name);
    // A new row always gets its owner columns; an existing one gets them only under
    // FAlwaysApplyParent, and otherwise stays under its present book and rubric.
    auto addOwner = [&] {
        values.Add(QStringLiteral("rubrikID"), static_cast<long long>(rubrik));
        values.Add(QStringLiteral("bookID"), static_cast<long long>(bookID));
    };
    if (exists) {
        if (Context.FAlwaysApplyParent)
            addOwner();
        Context.Update(values, table, id, true);
    } else {
        addOwner();
        id = Context.Insert(values, table, true);
        // Publishes the new row's ID under this record's type, so later lookups through the same
        // references can find it. The local id also serves the hash update below.
        References.SetID(FDataInfo->TypeID(), id, false);
        OtherID = id;
    }
    // The value list binds no bytes, so the digest goes in by a statement of its own.
    if (withFile && Context.MinVers(17, false)) {
        auto statement = Context.Prepare(QStringLiteral("UPDATE ") + table
            + QStringLiteral(" SET hash=?1 WHERE rowid=?2"));
        // An empty hash is written as NULL instead of being skipped, so a digest of earlier
        // content does not survive beside the new path.
        if (FileHash.isEmpty())
            statement->BindNull(1);
        else
            statement->BindBlob(1, FileHash);
        statement->BindInt64(2, id);
        statement->Step();
    }
    FWasSavedOther = true;
}

// Adopts the file name of an existing device row, after which DeviceFileName() returns that name
// instead of building one from the GUID. Without a row or a readable bare name, Path stays as it
// was.
void TSyncFullBaseFile::CheckOtherPath(TSyncOtherContext &Context, TSyncReferences &References)
{
    if (FIsDeviceFileName)
        return;
    QString table;
    std::int64_t id = 0;
    if (!LocateDevice(Context, References, table, id))
        return;
    QString path;
    if (ReadBareDevicePath(Context, table, id, path))
        SetDeviceFileName(path);
}

void TSyncFullBaseFile::Equalise(TSyncFullData *Source, TSyncItmChanges)
{
    auto *source = dynamic_cast<TSyncFullBaseFile *>(Source);
    if (!source)
        RaiseTypeMismatch(Source);
    EqualiseData(Source);
    // Copied along with Path, because the flag decides how DeviceFileName() interprets it.
    FIsDeviceFileName = source->FIsDeviceFileName;
    OriginalPath = source->OriginalPath;
    Path = source->Path;
    Name = source->Name;
}

void TSyncFullBaseFile::Clear()
{
    TSyncFullDataVK::Clear();
    FileHash.clear();
    FIsDeviceFileName = false;
    OriginalPath.clear();
    Path.clear();
    Name.clear();
}

void TSyncFullBaseFile::Write(TSyncDataContextVK *, TSyncBinaryWriter &Writer)
{
    WriteHead(Writer, false);
    // Read() takes the three strings in this same order, so both methods must change together.
    Writer.AddBlock(vkTagFile);
    Writer.WriteString(OriginalPath);
    Writer.WriteString(Path);
    Writer.WriteString(Name);
    Writer.AddBlock(vkTagFileRubrik);
    Writer.WriteInt32(RubrikID);
    Writer.AddBlock(vkTagEnd);
}

void TSyncFullBaseFile::Read(TSyncDataContextVK *, TSyncBinaryReader &Reader)
{
    // Reset first because a stream may lack the rubric block; the value of an earlier record would
    // otherwise remain.
    RubrikID = 0;
    FIsDeviceFileName = false;
    while (Reader.NextBlock()) {
        const std::int32_t tag = Reader.BlockTag();
        if (tag == vkTagEnd)
            break;
        // Head blocks are consumed here. Tags that neither this call nor the branches below
        // recognise are passed over, and the loop ends at vkTagEnd or when no block is left.
        if (ReadHead(Reader))
            continue;
        if (tag == vkTagFile) {
            // Read into locals and assigned only after CheckBlockEnd, so an exception within the
            // block does not leave the three fields half replaced.
            QString original = Reader.ReadString();
            QString path = Reader.ReadString();
            QString name = Reader.ReadString();
            CheckBlockEnd(Reader);
            OriginalPath = std::move(original);
            Path = std::move(path);
            Name = std::move(name);
        } else if (tag == vkTagFileRubrik) {
            const std::int32_t rubrik = Reader.ReadInt32();
            CheckBlockEnd(Reader);
            RubrikID = rubrik;
        }
    }
}

void TSyncFullBookFile::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkBookFile, Values);
}

TSyncFullBookFile::TSyncFullBookFile()
    : TSyncFullBaseFile(DataInfoOf<TSyncFullBookFile>())
{
}

void TSyncFullRepoFile::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkRepoFile, Values);
}

TSyncFullRepoFile::TSyncFullRepoFile()
    : TSyncFullBaseFile(DataInfoOf<TSyncFullRepoFile>())
{
}

} // namespace synchronisation
