/*
 * Runs the load and save methods of checklist records against a local copy of the device database,
 * and moves their picture files through the storage's IO handler. Inside a run the copy is already
 * open and is simply used; a direct load or save outside a run opens it first and closes it
 * afterwards. LoadMeta builds the node tree from the same copy. Record failures are rethrown
 * wrapped with the name of the operation, while LoadMeta reports them through its result.
 */
#include "sync/storages/SyncSQLiteStoragePX.h"

#include "sync/core/SyncFull.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncStorageIOHandler.h"
#include "sync/core/SyncTreeData.h"
#include "sync/storages/PellixRecordSide.h"
#include "sync/storages/SyncDataContextPX.h"
#include "sync/storages/SyncMetaLoaderPX.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"

#include "platform/rtl/Streams.h"

namespace synchronisation {

// The context is handed to the base class as its owner, and FLiteContext is a plain pointer to the
// same object. The cast holds because the context is created right here with exactly that type.
TSyncSQLiteStoragePX::TSyncSQLiteStoragePX(
    std::unique_ptr<TSyncStorageIOHandler> IO, TSyncStorageType StorageType, bool Disabled)
    : TSyncSQLiteStorage(
        std::move(IO), std::make_unique<TSyncLiteContextPX>(), StorageType, Disabled)
    , FLiteContext(static_cast<TSyncLiteContextPX *>(DataContext()))
{
}

QString TSyncSQLiteStoragePX::functionName(const char *Operation, TSyncFullData *Data) const
{
    // typeid on the dereferenced pointer names the record's runtime class, so Data must not be
    // null.
    return ClassNameOf(typeid(*this)) + QLatin1Char('.') + QLatin1String(Operation)
        + QLatin1Char('(') + ClassNameOf(typeid(*Data)) + QStringLiteral(", ...)");
}

TSyncMetaRefs *TSyncSQLiteStoragePX::GetReferences()
{
    return new TSyncMetaRefs(FLiteContext);
}

bool TSyncSQLiteStoragePX::SupportsDirectLoad(TSyncTreeData *ForData)
{
    return ForData != nullptr;
}

bool TSyncSQLiteStoragePX::SupportsDirectSave(TSyncTreeData *ForData)
{
    return ForData != nullptr;
}

bool TSyncSQLiteStoragePX::SupportsDelete(TSyncTreeData *)
{
    // Goes together with the empty DeleteData below: a delete call would change nothing.
    return false;
}

bool TSyncSQLiteStoragePX::SupportsSave(TSyncTreeData *ForData)
{
    return ForData && SupportsSave(ForData->TypeID());
}

bool TSyncSQLiteStoragePX::SupportsSave(std::int32_t)
{
    // With every type ID accepted, the overload above refuses only null data.
    return true;
}

TSyncLoadState TSyncSQLiteStoragePX::LoadMeta(bool, TSyncMetaItem *Parent)
{
    try {
        if (IsStorageRoot(Parent)) {
            // Stays lsFailed until the callback has built the tree, so a copy step that returns
            // without running the callback counts as a failure.
            TSyncLoadState state = lsFailed;
            CopyDatabaseFromDevice([this, Parent, &state] {
                std::unique_ptr<PellixSide> side = PellixSide::of(*FLiteContext);
                TSyncMetaLoaderPX(*side, false).LoadRoot(Parent);
                state = lsLoaded;
            });
            return state;
        }
        // The whole tree is built while the root's copy is open; later the copy is closed
        // and every node below the root already holds what it has.
        if (IsLocalCopyOpen()) {
            // A new side and loader are made for each call; they share only the context, whose
            // database is open at this point.
            std::unique_ptr<PellixSide> side = PellixSide::of(*FLiteContext);
            TSyncMetaLoaderPX(*side, false).LoadItem(Parent);
        }
        return lsLoaded;
    } catch (const std::exception &ex) {
        FInitState = syncInitOtherProblem;
        LogException(syncLogErrors, ClassNameOf(typeid(*this)) + QStringLiteral(".LoadMeta"), ex);
        return lsFailed;
    }
}

void TSyncSQLiteStoragePX::Initiate(TSyncTreeData *, TSyncMetaRefs *) { }

void TSyncSQLiteStoragePX::Finalise(TSyncTreeData *, TSyncMetaRefs *) { }

void TSyncSQLiteStoragePX::SaveEdit(TSyncFullData *Data, TSyncMetaRefs *References)
{
    try {
        Data->SaveEdit(*FLiteContext, *References);
    } catch (...) {
        throw WithInnerException(EEditException(functionName("SaveEdit", Data)));
    }
}

void TSyncSQLiteStoragePX::SaveNode(TSyncFullData *Data, TSyncMetaRefs *References)
{
    try {
        Data->SaveNode(*FLiteContext, *References);
    } catch (...) {
        throw WithInnerException(EEditException(functionName("SaveNode", Data)));
    }
}

void TSyncSQLiteStoragePX::SaveData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectSave)
{
    // True only if this call opens the copy. Within a run it is false, and closing or uploading is
    // left to whoever opened the copy.
    const bool openedHere = DirectSave && !IsLocalCopyOpen();
    if (openedHere) {
        try {
            InitiateSync(nullptr);
        } catch (...) {
            throw WithInnerException(EFatalException(SyncText(sErrExternalOpen),
                ClassNameOf(typeid(*this)) + QStringLiteral(".InitiateSync(nil)")));
        }
    }
    try {
        // The picture goes to the device before the row is saved. If PutFile fails, the exception
        // skips Data->Save, so no row is written for a picture that did not arrive.
        if (Data->HasFileContent() && !References->FIgnoreFile) {
            Data->FileCheck(*FLiteContext, *References);
            const QString path = Data->DeviceFilePath();
            platform::rtl::TStream *content = Data->FileContent();
            // The stream may have been read before; without the rewind PutFile could start in the
            // middle of the picture.
            content->Seek(0, platform::rtl::TSeekOrigin::soBeginning);
            if (!IOHandler()->PutFile(path, *content))
                throw ESaveFileException(path);
        }
        Data->Save(*FLiteContext, *References);
    } catch (...) {
        // Wrapped first, while the record's error is still the one being handled; the copy is
        // discarded only after that.
        ETextException ex = WithInnerException(
            ETextException(SyncText(sErrExternalSave), functionName("SaveData", Data)));
        // A save of its own must not leave a partly written copy for a later load or run
        // to upload.
        if (openedHere)
            DiscardLocalCopy();
        throw ex;
    }
    // Reached only after a successful save. It stands outside the try above, so a failure while
    // finishing is reported as a failed operation and not as a failed save.
    if (openedHere) {
        try {
            FinaliseSync(nullptr);
        } catch (...) {
            throw WithInnerException(EFatalException(SyncText(sErrExternalOperation),
                ClassNameOf(typeid(*this)) + QStringLiteral(".FinaliseSync(nil)")));
        }
    }
}

void TSyncSQLiteStoragePX::LoadData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectLoad)
{
    const bool openedHere = DirectLoad && !IsLocalCopyOpen();
    try {
        // Opening lies inside the try, so a failure here takes the same path through the closing
        // step as a failed load.
        if (openedHere)
            InitiateDatabase();
        Data->Load(*FLiteContext, *References);
        // Asked after Load, so that the row just read decides whether there is a picture and where
        // it is.
        if (Data->HasFileContent() && !References->FIgnoreFile) {
            const QString path = Data->DeviceFilePath();
            auto stream = std::make_unique<platform::rtl::TMemoryStream>();
            if (!IOHandler()->GetFile(path, *stream))
                throw ELoadException(QStringLiteral("Can't find File: ") + path);
            // GetFile has written to the stream; the rewind lets the record read the picture from
            // its first byte.
            stream->Seek(0, platform::rtl::TSeekOrigin::soBeginning);
            Data->SetFileContent(std::move(stream));
        }
    } catch (...) {
        ETextException ex = WithInnerException(
            ETextException(SyncText(sErrExternalRead), functionName("LoadData", Data)));
        // A load writes nothing; closing keeps the next direct access checking the device.
        if (openedHere) {
            // An error while closing is dropped, so that the caller gets the load's own error.
            try {
                FinaliseDatabase();
            } catch (...) {
            }
        }
        throw ex;
    }
    if (openedHere) {
        try {
            FinaliseDatabase();
        } catch (...) {
            throw WithInnerException(EFatalException(SyncText(sErrExternalOperation),
                ClassNameOf(typeid(*this)) + QStringLiteral(".FinaliseDatabase()")));
        }
    }
}

void TSyncSQLiteStoragePX::DeleteData(std::int32_t, TSyncMetaRefs *) { }

QString TSyncSQLiteStoragePX::GetDatabasePath()
{
    return FLiteContext ? FLiteContext->FDatabasePath : QString();
}

bool TSyncSQLiteStoragePX::AcceptDatabase()
{
    return true;
}

QList<TSyncSQLiteStorage::TLookupColumn> TSyncSQLiteStoragePX::RunLookupColumns() const
{
    // The GUIDs are unique columns and so indexed already.
    return { { QStringLiteral("Checklists"), QStringLiteral("ItemID") },
        { QStringLiteral("Values"), QStringLiteral("ItemID") } };
}

} // namespace synchronisation
