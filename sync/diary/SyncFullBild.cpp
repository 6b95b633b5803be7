/*
 * Moves a diary picture between the host database, the device database and the sync stream; the
 * TypeID of the data info decides which owner the picture hangs on. A Load fills the fields from
 * one side, Equalise copies the content onto the record for the other side, and Save writes it
 * there, while Write and Read carry the same content as tagged blocks. Both saves work out the
 * owner from the references, so the parent records must already have their IDs there.
 * FIsDeviceFileName links these steps: it tells whether Path names a file on the device or is a
 * host path that only lends its extension.
 */
#include "sync/diary/SyncFullBild.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/PictureDllHandler.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/core/SyncDataContext.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncRubrikFields.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/storages/DeviceFileName.h"
#include "sync/storages/PictureTempFile.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <vector>

namespace synchronisation {

namespace {

using rubrik::referenceID;

// Copies the stream in blocks of up to 1 MiB, so a large picture needs no second full copy in
// memory. With full reads, 2,500,000 bytes go out as 1,048,576, 1,048,576 and 402,848; the next
// read gives 0 and ends the loop.
void writeContent(platform::rtl::TStream &Content, const QString &Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFileException(
            QStringLiteral("The picture couldn't be written: ") + file.errorString(), Path);
    // The stream may have been read before. Without going back to the start only the rest of the
    // picture would be written.
    Content.SetPosition(0);
    std::vector<char> block(1048576);
    for (;;) {
        const std::int64_t read = Content.Read(block.data(), std::int64_t(block.size()));
        if (read <= 0)
            break;
        // A short write, such as on a full disk, is an error as well: a cut-off picture must not
        // go on into the database.
        if (file.write(block.data(), read) != read)
            throw EFileException(
                QStringLiteral("The picture couldn't be written: ") + file.errorString(), Path);
    }
}

// Existence alone is not enough: a file of zero bytes counts as missing, so that Save does not
// store an empty blob.
bool filled(const QString &Path)
{
    const QFileInfo info(Path);
    return info.exists() && info.size() > 0;
}

// Rubric entry types of the report rubrics that have rows of their own.
bool hasOwnerRow(std::int32_t Rubrik)
{
    // For rubrics 5, 13 and 14 the owner's dataID stays 0 and the picture is tied to the report
    // and rubric alone.
    return Rubrik >= 1 && Rubrik <= 12 && Rubrik != 5;
}

} // namespace

QString FileExtensionOf(const QString &Path)
{
    // lastIndexOf gives -1 for a missing separator, so a bare name is cut at position 0 and stays
    // whole.
    const qsizetype slash
        = std::max(Path.lastIndexOf(QLatin1Char('/')), Path.lastIndexOf(QLatin1Char('\\')));
    const QString name = Path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

// Path is written on success only, so a caller can pass its own field and still has the old value
// after a false. Table goes into the SQL as it stands and must be ready for use there; only the
// row ID is bound.
bool ReadBareDevicePath(
    TSyncOtherContext &Context, const QString &Table, std::int64_t RowID, QString &Path)
{
    auto statement
        = Context.Prepare(QStringLiteral("SELECT [pfad] FROM ") + Table + QStringLiteral(" WHERE [rowid]=?1"));
    statement->BindInt64(1, RowID);
    if (statement->Step() != 100)
        return false;
    const QString path = statement->ColumnAsText(0);
    // A name that is not bare is an ordinary outcome here and ends in false. The device Load lets
    // the same exception through and fails.
    try {
        EnsureBareDeviceFileName(path);
    } catch (const EFileException &) {
        return false;
    }
    Path = path;
    return true;
}

void TSyncFullBild::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkBild, Values);
}

TSyncFullBild::TSyncFullBild()
    : TSyncFullBild(DataInfoOf<TSyncFullBild>())
{
}

TSyncFullBild::TSyncFullBild(TDataInfo *DataInfos)
    : TSyncFullFile(DataInfos)
{
}

// A host path such as C:\Fotos\Riss.JPG gives the GUID text followed by .JPG, so two host pictures
// with the same file name do not collide on the device. FGuID has to be set before this is called
// for a host picture.
QString TSyncFullBild::DeviceFileName() const
{
    if (FIsDeviceFileName)
        return Path;
    return GuIDToText(FGuID) + FileExtensionOf(Path);
}

// Ties the picture types to host years: vkTalkBild up to 2016, vkTalkBild2017 from 2017 and
// vkMVBild from 2015. vkBild has no limit here.
void TSyncFullBild::checkYear() const
{
    switch (FDataInfo->TypeID()) {
    case vkTalkBild:
        TAppContext::EnsureMaxYear(2016);
        break;
    case vkTalkBild2017:
        TAppContext::EnsureMinYear(2017);
        break;
    case vkMVBild:
        TAppContext::EnsureMinYear(2015);
        break;
    default:
        break;
    }
}

void TSyncFullBild::Load(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    if (!LocateHost(context, References, database, table, id))
        throw ERefsException(QStringLiteral("ID"));
    checkYear();
    const std::int32_t type = FDataInfo->TypeID();
    // These rows are read without DS_ID. A constant 0 takes its place in the SELECT, so DataID
    // becomes 0 and no owner is looked up below.
    const bool noOwner = type == vkTalkBild || (type == vkBild && !TAppContext::MinYear(2015));
    // Columns 0 to 4 form the head handed to SetHead, 5 to 11 are read below by number. Each
    // variant has to deliver the same number of columns in the same order, or the reads hit the
    // wrong ones.
    const QString sql = QStringLiteral("SELECT [ID], [Guid], [LastChange], ")
        + context.FServerEditFieldName + QStringLiteral(", [Reihenfolge], ")
        + (noOwner ? QStringLiteral("Caption, Pfad, Beschreibung, RubrikID, Fotos, 0")
                   : QStringLiteral("Caption, Pfad, Beschreibung, RubrikID, Fotos, DS_ID"))
        + (TAppContext::MinYear(2020) ? QStringLiteral(", Bilddatum") : QStringLiteral(", 0"))
        + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE [ID]=:p1");
    // Emptied before the query runs, so a failed load does not leave the picture fields of an
    // earlier row behind.
    Clear();
    std::int32_t rubrik = 0;
    db::TDatabaseQuery *query = database->OpenSQL(sql, { qint64(id) });
    try {
        if (query->Eof())
            throw ELoadException(QStringLiteral("No result on: ") + sql);
        // Pfad comes from the host, so DeviceFileName must build a GUID name instead of returning
        // it.
        FIsDeviceFileName = false;
        context.SetHead(*query, *this, 0);
        Name = query->FieldAsString(5, QString());
        Path = query->FieldAsString(6, QString());
        Text = query->FieldAsString(7, QString());
        rubrik = query->FieldAsInt32(8, 0);
        QByteArray picture = query->FieldAsBlob(9);
        DataID = query->FieldAsInt32(10, 0);
        // The constant that stands for the missing column is no date.
        Taken = TAppContext::MinYear(2020) ? query->FieldAsDateTime(11, 0) : 0;
        // The size is taken before the move, since the array's content cannot be relied on
        // afterwards.
        Size = picture.size();
        SetFileContent(std::make_unique<platform::rtl::TMemoryStream>(std::move(picture)));
        query->Close();
    } catch (...) {
        query->Close();
        throw;
    }
    // DS_ID means something in this host database only. The owner's UniqueID is fetched because it
    // names the same owner on both sides. A rubric without a host table or an owner without a
    // UniqueID leaves DataGuID null.
    if (DataID > 0) {
        TDataInfo *owner = GetRubrikDataInfos(rubrik);
        if (owner && owner->LocalDatabase()) {
            const QString guid = database->CalcString(QStringLiteral("SELECT [UniqueID] FROM ")
                    + database->QuoteIdentifier(
                        TDatabaseInfo::PlainName(owner->LocalDatabase()->TableName()))
                    + QStringLiteral(" WHERE [ID]=:p1"),
                { qint64(DataID) });
            DataGuID = guid.trimmed().isEmpty() ? QUuid() : TextToGuID(guid);
        }
    }
}

// Turns the references into the owner columns and throws when a required one is missing. parentID
// goes into the record head, while rubrik and dataID name the place below it. A 2017 minutes
// picture with an item gets rubric 116 and the item's ID; without one it gets 117 and dataID 0.
TSyncFullBild::Owner TSyncFullBild::hostOwner(TSyncReferences &References) const
{
    Owner owner;
    const std::int32_t type = FDataInfo->TypeID();
    // An ID of 0 or less counts as missing; Missing is the reference name the exception reports.
    auto need = [&](std::int32_t Type, const char *Missing) {
        const std::int64_t id = referenceID(References, Type);
        if (id <= 0)
            throw ERefsException(QString::fromLatin1(Missing));
        return id;
    };
    switch (type) {
    case vkTalkBild:
        owner.parentID = need(vkTalk2014, "TalkID");
        owner.rubrik = 9002;
        break;
    case vkTalkBild2017:
        owner.parentID = need(vkTalk2017, "TalkID");
        owner.dataID = referenceID(References, vkTalkItem2017);
        owner.rubrik = owner.dataID > 0 ? 116 : 117;
        break;
    case vkMVBild:
        // Either kind of book can own the defect. The plain book is tried first, and the exception
        // comes only when both are absent.
        owner.bookID = referenceID(References, vkBook);
        if (owner.bookID <= 0)
            owner.bookID = need(vkBookVHB411, "BookID");
        owner.dataID = need(vkMVMangel, "MvMaID");
        owner.parentID = owner.bookID;
        owner.rubrik = 50;
        break;
    default: {
        owner.bookID = need(vkBook, "BookID");
        owner.repoID = need(vkRepo, "RepoID");
        std::int64_t rubrik = 0;
        if (!References.GetID(vkGroupRepoRubrics, rubrik, true) || rubrik <= 0)
            throw ERefsException(QStringLiteral("Rubrik"));
        // An unknown rubric is refused, since its rows could not be tied to a place in the report.
        if (rubrik < 1 || rubrik > 14)
            throw ERefsException(QStringLiteral("Unknown Image-References"));
        owner.rubrik = std::int32_t(rubrik);
        // The entry's data type is the group plus the rubric number, so rubric 3 is looked up as
        // vkGroupRepoRubrics + 3. The lookup does not go through need, as a picture may belong to
        // the rubric itself.
        if (hasOwnerRow(owner.rubrik))
            owner.dataID = referenceID(References, vkGroupRepoRubrics + owner.rubrik);
        owner.parentID = owner.repoID;
        break;
    }
    }
    return owner;
}

// Prepares and checks the files before the database is touched, then updates the located row or
// inserts a new one. An update leaves the sort position alone, and the owner columns of addParent
// too unless FAlwaysApplyParent is set.
void TSyncFullBild::Save(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    // With FIgnoreFile only the texts and head are saved: no content is needed, and the blobs and
    // Pfad stay out of the statement.
    const bool withFile = !References.FIgnoreFile;
    if (withFile && (!FileContent() || FileContent()->Size() == 0))
        throw EFileException(QStringLiteral("The file-content is missing or empty."), QString());
    // Files of this save alone, removed on every path.
    std::unique_ptr<PictureTempFile> picture;
    std::unique_ptr<PictureTempFile> preview;
    if (withFile) {
        picture = std::make_unique<PictureTempFile>(QStringLiteral("SyncBildOriginal"));
        preview = std::make_unique<PictureTempFile>(QStringLiteral("SyncBildVorschau"));
        // The following steps for orientation, scaling and blobs work on paths, so the content has
        // to become a file first.
        writeContent(*FileContent(), picture->path());
        // The orientation is put right before the preview is scaled, so that picture and preview
        // show the same way up.
        FixExifOrientation(picture->path());
        const int size = TAppContext::ThumbSize > 0 ? TAppContext::ThumbSize : 200;
        // A failure is only logged at this point. The check below still stops the save when the
        // preview file is missing or empty.
        if (!GetScaledPicture(picture->path(), preview->path(), size))
            LogMessage(syncLogErrors, ClassNameOf(typeid(*this)) + QStringLiteral(".SaveWithFile"),
                QStringLiteral("Vorschau konnte nicht erstellt werden."));
        if (!filled(picture->path()) || !filled(preview->path()))
            throw platform::rtl::Exception(QStringLiteral("Bilddatei konnte nicht gefunden werden."));
    }
    const std::int32_t type = FDataInfo->TypeID();
    checkYear();
    const Owner owner = hostOwner(References);
    // Limits the search for the highest Reihenfolge; it is used for an insert only.
    QString group;
    switch (type) {
    case vkTalkBild:
        group = QStringLiteral("[ProtokollID]=%1").arg(owner.parentID);
        break;
    case vkTalkBild2017:
        group = owner.rubrik == 117
            ? QStringLiteral("[RubrikID]=117 AND [DS_ID]=%1").arg(owner.dataID)
            : QStringLiteral("[RubrikID]=116 AND [ProtokollID]=%1").arg(owner.parentID);
        break;
    case vkMVBild:
        group = QStringLiteral("[RubrikID]=50 AND [DS_ID]=%1").arg(owner.dataID);
        break;
    default:
        // Pictures of an entry are numbered within that entry, others within the rubric of their
        // report. Rubric 3 with entry 42 gives [RubrikID]=3 AND [DS_ID]=42; rubric 5 in report 7
        // gives [RubrikID]=5 AND [BerichtID]=7.
        group = owner.dataID > 0
            ? QStringLiteral("[RubrikID]=%1 AND [DS_ID]=%2").arg(owner.rubrik).arg(owner.dataID)
            : QStringLiteral("[RubrikID]=%1 AND [BerichtID]=%2").arg(owner.rubrik).arg(owner.repoID);
        break;
    }
    db::TDatabaseValues values;
    AddHostHeadValues(context, values, owner.parentID);
    if (withFile) {
        // The temporary files are owned by this method, so both paths stay valid until the Update
        // or Insert below is done.
        values.AddBlobPath(QStringLiteral("Vorschaubild"), preview->path());
        values.AddBlobPath(QStringLiteral("Fotos"), picture->path());
        values.Add(QStringLiteral("Pfad"), Name);
    }
    // A missing date is left out instead of written, so an update keeps the one the host already
    // has.
    if (TAppContext::MinYear(2020) && IsRealDate(Taken))
        values.AddDateTime(QStringLiteral("Bilddatum"), Taken);
    values.AddMemoText(QStringLiteral("Beschreibung"), Text, false);
    values.Add(QStringLiteral("Caption"), Name);
    if (TAppContext::MinYear(2015))
        values.Add(QStringLiteral("DS_ID"), static_cast<long long>(owner.dataID));
    // Minutes pictures are linked by ProtokollID, the others by book and report. A defect picture
    // has no report, so its BerichtID is written as 0.
    auto addParent = [&] {
        values.Add(QStringLiteral("RubrikID"), owner.rubrik);
        if (owner.rubrik == 116 || owner.rubrik == 117 || owner.rubrik == 9002) {
            values.Add(QStringLiteral("ProtokollID"), static_cast<long long>(owner.parentID));
        } else {
            values.Add(QStringLiteral("TagebuchID"), static_cast<long long>(owner.bookID));
            values.Add(QStringLiteral("BerichtID"), static_cast<long long>(owner.repoID));
        }
    };
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    if (LocateHost(context, References, database, table, id)) {
        if (context.FAlwaysApplyParent)
            addParent();
        database->Update(table, values,
            database->QuoteIdentifier(QStringLiteral("ID")) + QStringLiteral("=:pID"),
            QVariantList { QVariant(qint64(id)) }, true);
    } else {
        addParent();
        // MAX over no rows is NULL, which the default 0 covers: the first picture gets 1, and
        // after a highest value of 7 the next one gets 8.
        const std::int64_t sort = database->CalcInt64(
            QStringLiteral("SELECT MAX([Reihenfolge]) FROM ") + table + QStringLiteral(" WHERE ")
                + group,
            0);
        values.Add(QStringLiteral("Reihenfolge"), static_cast<long long>(sort + 1));
        id = database->Insert(table, values, true);
        References.SetID(type, id, false);
        LocalID = id;
    }
    // The host now holds this edit, so both stamps are made equal.
    FPcEdit = TNullableDateTime(FMyEdit);
    FWasSavedLocal = true;
}

// Reads the row of bilder only. The picture file is not opened; its name and recorded size come
// from the row.
void TSyncFullBild::Load(TSyncOtherContext &Context, TSyncReferences &References)
{
    QString table;
    std::int64_t id = 0;
    if (!LocateDevice(Context, References, table, id))
        throw ERefsException(QStringLiteral("ID"));
    // The owner columns belong to device version 4 and later, taken to 24 and later. A database
    // with taken thus has the owner columns too, which is why taken can be read at the fixed
    // position 11.
    const bool owners = Context.MinVers(4, false);
    const bool taken = Context.MinVers(24, false);
    const QString sql = QStringLiteral("SELECT [rowid], [guID], [myChanged], [pcChanged], [sort], "
                                       "[size], [name], [pfad], [beschreibung]")
        + (owners ? QStringLiteral(", [dataID], [rubrikID]") : QString())
        + (taken ? QStringLiteral(", [taken]") : QString())
        + QStringLiteral(" FROM [bilder] WHERE [rowid]=?1");
    auto statement = Context.Prepare(sql);
    statement->BindInt64(1, id);
    if (statement->Step() != 100)
        throw ELoadException(QStringLiteral("No result on: ") + sql);
    // The name becomes a path on the device: only a bare file name is taken.
    const QString path = statement->ColumnAsText(7);
    EnsureBareDeviceFileName(path);
    OtherID = statement->ColumnAsInt64(0);
    FGuID = TextToGuID(statement->ColumnAsText(1));
    FMyEdit = statement->ColumnAsDateTime(2, 0);
    FPcEdit = TNullableDateTime(statement->ColumnAsDateTime(3, 0));
    FSort = statement->ColumnAsInt64(4);
    Size = statement->ColumnAsInt64(5);
    Name = statement->ColumnAsText(6);
    Path = path;
    Text = statement->ColumnAsText(8);
    FIsDeviceFileName = true;
    Taken = 0;
    DataID = 0;
    DataGuID = QUuid();
    // dataID is a row of this device only, so it is turned into the owner's GUID and DataID itself
    // stays 0.
    if (owners) {
        const std::int64_t dataID = statement->ColumnAsInt64(9);
        const std::int32_t rubrik = statement->ColumnAsInt32(10);
        TDataInfo *owner = dataID > 0 ? GetRubrikDataInfos(rubrik) : nullptr;
        if (owner && owner->OtherDatabase()) {
            const QString guid = Context
                                     .Scalar(QStringLiteral("SELECT [GuID] FROM [")
                                             + TDatabaseInfo::PlainName(
                                                 owner->OtherDatabase()->TableName())
                                             + QStringLiteral("] WHERE [rowid]=?1"),
                                         qint64(dataID), QVariant())
                                     .toString();
            DataGuID = guid.trimmed().isEmpty() ? QUuid() : TextToGuID(guid);
        }
    }
    if (taken)
        Taken = statement->ColumnAsDateTime(11, 0);
    CheckEdit(*this, editMy);
}

// Device counterpart of hostOwner; a change to the types usually concerns both. The results differ
// in two points: a defect picture gets rubric 10000 instead of 50, and a report picture needs no
// book reference.
TSyncFullBild::Owner TSyncFullBild::deviceOwner(TSyncReferences &References) const
{
    Owner owner;
    auto need = [&](std::int32_t Type, const char *Missing) {
        const std::int64_t id = referenceID(References, Type);
        if (id <= 0)
            throw ERefsException(QString::fromLatin1(Missing));
        return id;
    };
    switch (FDataInfo->TypeID()) {
    case vkTalkBild:
        owner.parentID = need(vkTalk2014, "TalkID");
        owner.rubrik = 9002;
        break;
    case vkTalkBild2017:
        owner.parentID = need(vkTalk2017, "TalkID");
        owner.dataID = referenceID(References, vkTalkItem2017);
        owner.rubrik = owner.dataID > 0 ? 116 : 117;
        break;
    case vkMVBild:
        owner.bookID = referenceID(References, vkBook);
        if (owner.bookID <= 0)
            owner.bookID = need(vkBookVHB411, "BookID");
        owner.dataID = need(vkMVMangel, "MvMaID");
        owner.parentID = owner.bookID;
        owner.rubrik = 10000;
        break;
    default: {
        owner.repoID = need(vkRepo, "RepoID");
        std::int64_t rubrik = 0;
        if (!References.GetID(vkGroupRepoRubrics, rubrik, true) || rubrik <= 0)
            throw ERefsException(QStringLiteral("Rubrik"));
        if (rubrik < 1 || rubrik > 14)
            throw ERefsException(QStringLiteral("Unknown Image-References"));
        owner.rubrik = std::int32_t(rubrik);
        if (hasOwnerRow(owner.rubrik))
            owner.dataID = referenceID(References, vkGroupRepoRubrics + owner.rubrik);
        owner.parentID = owner.repoID;
        break;
    }
    }
    return owner;
}

void TSyncFullBild::Save(TSyncOtherContext &Context, TSyncReferences &References)
{
    // Resolved first, so that a missing parent stops the save before anything is written.
    const Owner owner = deviceOwner(References);
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateDevice(Context, References, table, id);
    db::TDatabaseValues values;
    AddDeviceHeadValues(Context, table, values, exists, owner.parentID);
    values.Add(QStringLiteral("name"), Name);
    // An update without the file must not touch pfad and size, because the row goes on pointing to
    // the file already on the device.
    if (!References.FIgnoreFile) {
        values.Add(QStringLiteral("pfad"), DeviceFileName());
        values.Add(QStringLiteral("size"), static_cast<long long>(Size));
    }
    values.Add(QStringLiteral("extern"), false);
    values.Add(QStringLiteral("beschreibung"), Text);
    if (Context.MinVers(24, false) && IsRealDate(Taken))
        values.AddDateTime(QStringLiteral("taken"), Taken);
    auto addOwner = [&] {
        if (Context.MinVers(4, false)) {
            values.Add(QStringLiteral("dataID"), static_cast<long long>(owner.dataID));
            values.Add(QStringLiteral("rubrikID"), owner.rubrik);
        }
    };
    if (exists) {
        // An existing row gets its owner columns rewritten only on request; a new row gets them
        // from version 4 on.
        if (Context.FAlwaysApplyParent)
            addOwner();
        Context.Update(values, table, id, true);
    } else {
        addOwner();
        id = Context.Insert(values, table, true);
        References.SetID(FDataInfo->TypeID(), id, false);
        OtherID = id;
    }
    FWasSavedOther = true;
}

// Meant to run before the device save. If the row names r17.jpg, Path becomes r17.jpg and
// DeviceFileName returns it, so the existing file is reused. Without a usable name Path stays as
// it is and the GUID name applies.
void TSyncFullBild::CheckOtherPath(TSyncOtherContext &Context, TSyncReferences &References)
{
    if (FIsDeviceFileName)
        return;
    QString table;
    std::int64_t id = 0;
    if (!LocateDevice(Context, References, table, id))
        return;
    if (ReadBareDevicePath(Context, table, id, Path))
        FIsDeviceFileName = true;
}

void TSyncFullBild::Equalise(TSyncFullData *Source, TSyncItmChanges)
{
    auto *source = dynamic_cast<TSyncFullBild *>(Source);
    if (!source)
        RaiseTypeMismatch(Source);
    // Path is left out on purpose of the copying below: host and device name the file in their own
    // ways, and the target keeps its own.
    EqualiseData(Source);
    // The source's ID belongs to the other database. The owner is carried over by DataGuID alone.
    DataID = -1;
    DataGuID = source->DataGuID;
    Size = source->Size;
    Name = source->Name;
    Text = source->Text;
    // A source without a date does not wipe the one already here.
    if (IsRealDate(source->Taken))
        Taken = source->Taken;
}

void TSyncFullBild::Clear()
{
    TSyncFullDataVK::Clear();
    FIsDeviceFileName = false;
    DataGuID = QUuid();
    DataID = 0;
    Taken = 0;
    Path.clear();
    Name.clear();
    Text.clear();
    Size = 0;
}

// This stream has no tags, so the order of the reads is the format. Owner and date are not part of
// it and are reset.
void TSyncFullBild::Read_2014(TSyncDataContextVK *, platform::rtl::TStream &Stream)
{
    const TStreamSource source(Stream);
    FGuID = TextToGuID(StreamReadString(source));
    FSort = StreamReadInt32(source);
    FMyEdit = StreamReadDateTime(source);
    FPcEdit = StreamReadNullableDateTime(source);
    Size = StreamReadInt64(source);
    Path = StreamReadString(source);
    Name = StreamReadString(source);
    Text = StreamReadString(source);
    // Read only to move past the value; without this call whatever follows in the stream would be
    // read from the wrong place.
    StreamReadInt32(source);
    FIsDeviceFileName = false;
    DataGuID = QUuid();
    DataID = -1;
    Taken = 0;
}

// The field order inside a block has to match Read. Owner and date get a block only when they have
// a value, and the owner travels as a GUID because row IDs differ between the databases.
void TSyncFullBild::Write(TSyncDataContextVK *, TSyncBinaryWriter &Writer)
{
    WriteHead(Writer, false);
    Writer.AddBlock(vkTagBild);
    Writer.WriteInt64(Size);
    Writer.WriteString(Path);
    Writer.WriteString(Name);
    Writer.WriteString(Text);
    if (!DataGuID.isNull()) {
        Writer.AddBlock(vkTagBildOwner);
        Writer.WriteString(GuIDToText(DataGuID));
    }
    if (IsRealDate(Taken)) {
        Writer.AddBlock(vkTagBildTaken);
        Writer.WriteTimeStamp(Taken, false);
    }
    Writer.AddBlock(vkTagEnd);
}

// The owner and date are reset first, since their blocks can be absent and a reused record would
// keep old values. Tags that are not known here are passed over.
void TSyncFullBild::Read(TSyncDataContextVK *, TSyncBinaryReader &Reader)
{
    FIsDeviceFileName = false;
    DataGuID = QUuid();
    DataID = -1;
    Taken = 0;
    while (Reader.NextBlock()) {
        const std::int32_t tag = Reader.BlockTag();
        if (tag == vkTagEnd)
            break;
        if (ReadHead(Reader))
            continue;
        if (tag == vkTagBild) {
            // Values are read into locals and reach the fields after CheckBlockEnd has accepted
            // the block, so a block of the wrong length leaves no half-read picture.
            const std::int64_t size = Reader.ReadInt64();
            QString path = Reader.ReadString();
            QString name = Reader.ReadString();
            QString text = Reader.ReadString();
            CheckBlockEnd(Reader);
            Size = size;
            Path = std::move(path);
            Name = std::move(name);
            Text = std::move(text);
        } else if (tag == vkTagBildOwner) {
            const QUuid guid = TextToGuID(Reader.ReadString());
            CheckBlockEnd(Reader);
            DataGuID = guid;
        } else if (tag == vkTagBildTaken) {
            const platform::rtl::TDateTime taken = Reader.ReadTimeStamp();
            CheckBlockEnd(Reader);
            Taken = taken;
        }
    }
}

// The classes from here on differ from TSyncFullBild in their data info only. Its TypeID steers
// checkYear, hostOwner and deviceOwner, so a further picture type needs a case in each of them.
void TSyncFullTalkBild::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkTalkBild, Values);
}

TSyncFullTalkBild::TSyncFullTalkBild()
    : TSyncFullBild(DataInfoOf<TSyncFullTalkBild>())
{
}

void TSyncFullTalkBild2017::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkTalkBild2017, Values);
}

TSyncFullTalkBild2017::TSyncFullTalkBild2017()
    : TSyncFullBild(DataInfoOf<TSyncFullTalkBild2017>())
{
}

void TSyncFullMVBild::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkMVBild, Values);
}

TSyncFullMVBild::TSyncFullMVBild()
    : TSyncFullBild(DataInfoOf<TSyncFullMVBild>())
{
}

} // namespace synchronisation
