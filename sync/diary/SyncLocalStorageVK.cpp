/*
 * Serves as the local side of a synchronisation run against the diary's host database. A run goes
 * from InitiateSync, which opens a write batch, through the rows to FinaliseSync, which drops the
 * cached records and ends the batch. For a book, report or minutes row, Initiate prepares the
 * cached record (a book is also marked in use and opened), LoadData and SaveData exchange values
 * with that record, and Finalise writes what is still changed and frees it. FBook, FRepo and FTalk
 * are therefore shared state between these calls, and rows of their part types rely on the parent
 * row having been initiated or saved first. Failures leave as sync exceptions that carry the
 * original one inside, except that a lost batch during a save is raised directly as fatal.
 */
#include "sync/diary/SyncLocalStorageVK.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseTypes.h"
#include "platform/rtl/DateTime.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncTreeData.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncFullNumbering.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

#include <exception>
#include <memory>

namespace synchronisation {

namespace {

// Has to be called inside a catch block, because the inner exception is whatever is being handled
// at that moment. Returning E by value keeps its static type, so the throw at the call site raises
// exactly that class.
template <class E> E withInner(E Ex)
{
    Ex.SetInnerException(std::current_exception());
    return Ex;
}

bool isBookType(std::int32_t TypeID)
{
    return TypeID == vkBook || TypeID == vkBookVHB411;
}

bool isTalkType(std::int32_t TypeID)
{
    return TypeID == vkTalk2014 || TypeID == vkTalk2017;
}

// A range test: it holds as long as the ids of the report and its parts lie between vkRepo and
// vkRepoSige. A type added between them is merged into the cached report by SaveData.
bool isRepoPart(std::int32_t TypeID)
{
    return TypeID >= vkRepo && TypeID <= vkRepoSige;
}

// The part of a cached report whose stamps a record of the report's rows takes after it was
// merged in: a time record or a person takes its own part's, not the report's.
TSyncFullData *repoStampsFor(TSyncFullRepo &Repo, std::int32_t TypeID)
{
    switch (TypeID) {
    case vkRepoTime:
        return &Repo.Time();
    case vkRepoHerr:
        return &Repo.Herr();
    case vkRepoLeit:
        return &Repo.Leit();
    case vkRepoSige:
        return &Repo.Sige();
    default:
        return &Repo;
    }
}

// The run's rows go into the main database in batches (SQLite files only: one disk sync for
// many rows instead of one per statement). The engine may end a batch on its own (a full disk,
// a lost file); the rows written in it are then gone and the run must not go on as if they
// were there.
void raiseWhenBatchLost(TSyncDataContextVK &Host, const QString &Function)
{
    if (Host.RunBatchLost())
        throw EFatalException(SyncText(sErrLocalSave), Function);
}

// A book's [InUse] mark is for the diary program to see at once: it is written outside the
// batch, which is committed first (so the book's rows are on the disk before its mark goes)
// and opened again afterwards. A batch whose commit fails is gone: the mark is written all
// the same (the book must not stay marked) and the failure raised afterwards.
template <class F> void outsideBatch(TSyncDataContextVK &Host, F Write)
{
    // Read before the commit, so that a caller working without a batch does not find one opened
    // afterwards.
    const bool batch = Host.InRunBatch();
    std::exception_ptr lost;
    if (batch) {
        try {
            // A failing commit is kept for later instead of leaving here, since the mark still has
            // to be written.
            Host.EndRunBatch();
        } catch (...) {
            lost = std::current_exception();
        }
    }
    // After a failed commit no new batch is begun: the caller gets the failure instead.
    const bool reopen = batch && !lost;
    try {
        Write();
    } catch (...) {
        // The batch is opened again before the exception goes on, because the caller may handle it
        // and continue the run. If the commit had failed as well, the exception of the write is
        // the one that leaves.
        if (reopen)
            Host.BeginRunBatch();
        throw;
    }
    if (lost)
        std::rethrow_exception(lost);
    if (reopen)
        Host.BeginRunBatch();
}

bool talkChanged(TSyncFullDataVK *Talk)
{
    // The cast gives null for a null pointer and for a record that does not implement the
    // interface. Both count as unchanged, so Finalise writes nothing for them.
    const auto *head = dynamic_cast<const IVarnokTalkHead *>(Talk);
    return head && head->TalkIsChanged();
}

} // namespace

TSyncLocalStorageVK::TSyncLocalStorageVK() = default;

TSyncLocalStorageVK::~TSyncLocalStorageVK()
{
    // Releases the records without writing them. Saving changes, resetting the in-use mark and
    // closing the book are the work of Finalise.
    freeBook();
    freeRepo();
    freeTalk();
}

TSyncDataContextVK &TSyncLocalStorageVK::context() const
{
    // Looked up at each call and not kept in a member. Callers get a reference and need no null
    // check, as a missing host raises here.
    TSyncDataContextVK *context = GetVarnokDataContext();
    if (!context)
        throw ESyncException(className() + QStringLiteral(": no diary host database"));
    return *context;
}

QString TSyncLocalStorageVK::className() const
{
    // The dynamic type is used, so messages from a derived storage carry the derived name.
    return ClassNameOf(typeid(*this));
}

void TSyncLocalStorageVK::freeBook()
{
    // The member is cleared before the delete, so it does not point to a record that is being
    // destroyed. Calling this without a record is harmless, which the error paths of Initiate and
    // Finalise rely on.
    TSyncFullBook *book = FBook;
    FBook = nullptr;
    delete book;
}

void TSyncLocalStorageVK::freeRepo()
{
    TSyncFullRepo *repo = FRepo;
    FRepo = nullptr;
    delete repo;
}

void TSyncLocalStorageVK::freeTalk()
{
    TSyncFullDataVK *talk = FTalk;
    FTalk = nullptr;
    delete talk;
}

// ---- capabilities --------------------------------------------------------------------------

bool TSyncLocalStorageVK::SupportsDirectLoad(TSyncTreeData *ForData)
{
    return ForData && ForData->DataInfo()->GroupID() == vkGroupRubricRows
        && ForData->TypeID() != vkVHB411Data;
}

bool TSyncLocalStorageVK::SupportsDirectSave(TSyncTreeData *)
{
    return false;
}

bool TSyncLocalStorageVK::SupportsSave(std::int32_t ForTypeID)
{
    // The year decides by id range, not by single type. In 2016 the ids from vkTalk2014 to
    // vkTalkBild are accepted and those from vkTalk2017 to vkTalkMail refused; in 2017 it is the
    // other way round. A new id placed inside a range inherits its rule, and ids outside the
    // ranges are accepted.
    const std::int32_t year = TAppContext::YearVersion;
    if (ForTypeID == vkRepoBtlg)
        return year >= 2022;
    if (ForTypeID >= vkTalk2014 && ForTypeID <= vkTalkBild)
        return year <= 2016;
    if (ForTypeID >= vkTalk2017 && ForTypeID <= vkTalkMail)
        return year >= 2017;
    if (ForTypeID >= vkMVPlan && ForTypeID <= vkMVBild)
        return year >= 2015;
    if (ForTypeID >= vkBookVHB411 && ForTypeID <= vkVHB411Data) {
        // Here the database itself decides and not the year. Without a host the answer is no, not
        // an exception.
        TSyncDataContextVK *host = GetVarnokDataContext();
        return host && host->FHasVHB411;
    }
    return true;
}

bool TSyncLocalStorageVK::SupportsSave(TSyncTreeData *ForData)
{
    if (!ForData)
        return false;
    const std::int32_t type = ForData->TypeID();
    // Set by the listed cases and read only after them: types without a note of their own leave
    // through the default branch.
    TSyncTextKey note;
    switch (type) {
    case vkRepoBtlg:
        note = sInfoTypeNotSupported;
        break;
    case vkTalk2014:
        note = sInfoMinutesMax2016;
        break;
    case vkTalk2017:
        note = sInfoMinutesNeeds2017;
        break;
    case vkMVPlan:
    case vkMVMangel:
        note = sInfoSnaggingNeeds2015;
        break;
    case vkBookVHB411:
        note = sInfoVHB411Needs2017;
        break;
    default:
        return SupportsSave(type);
    }
    if (SupportsSave(type))
        return true;
    // The note is attached on refusal only. For example vkTalk2017 in 2016 gets
    // sInfoMinutesNeeds2017 and false, while vkTalk2014 in the same year gives true and its note
    // stays untouched.
    ForData->SetNote(SyncText(note));
    return false;
}

// ---- numberings ----------------------------------------------------------------------------

void TSyncLocalStorageVK::GetNumberings(
    TSyncFullNumbering *RepoNums, TSyncFullNumbering *TalkNums, bool &HasTalkNums)
{
    if (!FBook)
        throw ELoadException(QStringLiteral("GetNumberings: Buch-Daten nicht geladen!"));
    // Set whether or not the two targets are given; a null target is simply skipped.
    HasTalkNums = FBook->HasTalkNumbering;
    if (RepoNums)
        RepoNums->Apply(FBook->RepoNumbers, false);
    if (TalkNums)
        TalkNums->Apply(FBook->TalkNumbers, false);
}

void TSyncLocalStorageVK::AdjustRepoNumber(TSyncFullNumbering *Numbering)
{
    if (!FBook) {
        LogMessage(syncLogWarnings, className() + QStringLiteral("AdjustRepoNumber: Buch-Daten nicht geladen!"),
            QString());
        return;
    }
    // The number only grows: 12 in the book and 15 in the argument gives 15, while 15 against 12
    // changes nothing. IsChanged is what makes Finalise write the book, so it is set only when the
    // number really moved.
    if (Numbering && FBook->RepoNumbers.LastNum < Numbering->LastNum) {
        FBook->RepoNumbers.LastNum = Numbering->LastNum;
        FBook->IsChanged = true;
    }
}

void TSyncLocalStorageVK::AdjustTalkNumber(TSyncFullNumbering *Numbering)
{
    if (!FBook) {
        LogMessage(syncLogWarnings, className() + QStringLiteral("AdjustTalkNumber: Buch-Daten nicht geladen!"),
            QString());
        return;
    }
    // Same rule as for reports: a lower or equal number leaves the book unchanged and unwritten.
    if (Numbering && FBook->TalkNumbers.LastNum < Numbering->LastNum) {
        FBook->TalkNumbers.LastNum = Numbering->LastNum;
        FBook->IsChanged = true;
    }
}

// ---- run brackets --------------------------------------------------------------------------

void TSyncLocalStorageVK::InitiateSync(TSyncProcess *Process)
{
    // Cleared at both ends of a run, so results cached earlier are not used in it.
    context().ClearAllQueryCaches();
    // Without a process no batch is begun here.
    if (Process)
        context().BeginRunBatch();
}

void TSyncLocalStorageVK::FinaliseSync(TSyncProcess *)
{
    try {
        context().ClearAllQueryCaches();
        freeBook();
        freeRepo();
        freeTalk();
        // A batch the engine ended is closed all the same, so that the next run batches anew.
        TSyncDataContextVK &host = context();
        // Asked before the batch is ended and raised after it, so the batch is closed in both
        // cases. The exception is thrown inside the try and reaches the caller as the inner one of
        // sErrLocalOperation.
        const bool lost = host.RunBatchLost();
        host.EndRunBatch();
        if (lost)
            throw EFatalException(SyncText(sErrLocalSave), className() + QStringLiteral(".FinaliseSync(..)"));
    } catch (...) {
        throw withInner(EFatalException(
            SyncText(sErrLocalOperation), className() + QStringLiteral(".FinaliseSync(..)")));
    }
}

void TSyncLocalStorageVK::openBookOrRaise(std::int64_t ID, const QString &Function)
{
    bool opened = false;
    try {
        // The ID is narrowed to 32 bits for OpenBook. A refusal can come as an exception or as
        // false; both end in the same text, but only the first has an inner exception to pass on.
        opened = context().OpenBook(std::int32_t(ID));
    } catch (...) {
        throw withInner(ETextException(SyncText(sErrBookDbOpen), Function));
    }
    if (!opened)
        throw ETextException(SyncText(sErrBookDbOpen), Function);
}

void TSyncLocalStorageVK::releaseInUse()
{
    // The member is cleared before the write, so a second call does nothing, even if this one
    // fails.
    const std::int64_t id = FInUseBookID;
    FInUseBookID = 0;
    if (id > 0)
        outsideBatch(context(), [this, id] {
            context().FMain->ExecSQL(
                QStringLiteral("UPDATE [Tagebuch] SET [InUse]=0 WHERE [ID]=:p1"), { qlonglong(id) });
        });
}

void TSyncLocalStorageVK::Initiate(TSyncTreeData *Data, TSyncMetaRefs *References)
{
    const std::int32_t type = Data->TypeID();
    try {
        if (isBookType(type)) {
            freeBook();
            // The old book is forgotten before anything can fail, so a new or refused book does
            // not leave the previous ID behind.
            FBookID = 0;
            if (Data->LocalIsNew())
                return; // the book is created by its first SaveData
            const QString function = className() + QStringLiteral(".Initiate(Book)");
            try {
                std::int64_t id = 0;
                // A reference that is found but holds 0 or less counts as missing, since such an
                // ID cannot name a stored book.
                if (!References->GetID(type, id, false) || id <= 0)
                    throw ERefsException(QStringLiteral("BookID"));
                FBookID = id;
                // One statement reads and sets the mark: the diary program cannot open the
                // book between a read and a write, and a refused book keeps its mark.
                TSyncDataContextVK &host = context();
                std::int64_t marked = 0;
                outsideBatch(host, [&host, &marked, id] {
                    marked = host.FMain->ExecSQL(
                        QStringLiteral("UPDATE [Tagebuch] SET [InUse]=1 WHERE [ID]=:p1 AND "
                                       "([InUse]=0 OR [InUse] IS NULL)"),
                        { qlonglong(id) });
                });
                // No changed row means that the mark was already set, or that no book has this ID.
                // Both are reported as a book in edit.
                if (marked == 0)
                    throw ETextException(SyncText(sErrBookInEdit), function);
                // Remembered only after the UPDATE hit a row. For a refused book it stays 0, so
                // the cleanup below does not reset a mark that someone else set.
                FInUseBookID = id;
                openBookOrRaise(id, function);
                FBook = new TSyncFullBook(type);
                FBook->SetGuID(Data->GuID());
                FBook->Load(host, *References);
                openBookOrRaise(id, function);
            } catch (...) {
                freeBook();
                // Finalise does not run for a row whose Initiate failed: the mark this run
                // set goes now.
                try {
                    // A failure of the reset is swallowed. The inner handler has ended before the
                    // throw below, so that throw passes on the original failure.
                    releaseInUse();
                } catch (...) {
                }
                FBookID = 0;
                throw;
            }
        } else if (type == vkRepo) {
            freeRepo();
            if (!Data->LocalIsNew()) {
                // Held by a smart pointer until Load has succeeded. A failed load frees the record
                // and leaves FRepo null, as freeRepo has just cleared it.
                auto repo = std::make_unique<TSyncFullRepo>();
                repo->SetGuID(Data->GuID());
                repo->Load(context(), *References);
                FRepo = repo.release();
            }
        } else if (isTalkType(type)) {
            freeTalk();
            if (!Data->LocalIsNew()) {
                // The factory can return null, which is turned into a type error before the record
                // is used.
                std::unique_ptr<TSyncFullDataVK> talk(CreateVarnokFullData(type));
                if (!talk)
                    throw ETypeException(QStringLiteral("No record class for type ")
                        + QString::number(type));
                talk->SetGuID(Data->GuID());
                talk->Load(context(), *References);
                FTalk = talk.release();
            }
        }
    } catch (...) {
        // Wraps every failure of the three branches, so the specific reason, such as
        // sErrBookInEdit, is found in the inner exception.
        throw withInner(ETextException(SyncText(sErrLocalOpen),
            className() + QStringLiteral(".Initiate(") + ClassNameOf(typeid(*Data))
                + QStringLiteral(", ...)")));
    }
}

void TSyncLocalStorageVK::Finalise(TSyncTreeData *Data, TSyncMetaRefs *References)
{
    const std::int32_t type = Data->TypeID();
    std::exception_ptr failure;
    // Keeps the first failure only. The steps of Finalise run one after another regardless,
    // because an unsaved record must not prevent the mark from being reset or the book from being
    // closed.
    const auto keep = [&failure]() {
        if (!failure)
            failure = std::current_exception();
    };
    if (isBookType(type)) {
        // A book row that was never saved to the host has no record: nothing to write.
        try {
            if (FBook && FBook->IsChanged)
                FBook->Save(context(), *References);
        } catch (...) {
            keep();
        }
        try {
            // Comes after the save, because resetting the mark commits the batch first: the book's
            // rows are then stored before the book is released.
            releaseInUse();
        } catch (...) {
            keep();
        }
        try {
            freeBook();
            TSyncDataContextVK &host = context();
            // A book in the run's batch is committed by CloseBook.
            if (db::TDatabaseHandler *book = host.Data();
                book && book->IsInTransaction() && !host.BatchHolds(book))
                book->CommitTransaction();
            host.CloseBook();
        } catch (...) {
            keep();
        }
        FBookID = 0;
    } else if (type == vkRepo) {
        try {
            if (FRepo && FRepo->IsChanged)
                FRepo->Save(context(), *References);
        } catch (...) {
            keep();
        }
        // Freed after a failed save too, so the next report does not merge into this one.
        freeRepo();
    } else if (isTalkType(type)) {
        try {
            if (FTalk && talkChanged(FTalk))
                FTalk->Save(context(), *References);
        } catch (...) {
            keep();
        }
        freeTalk();
    }
    try {
        // Checked for all row types, also those without a branch above: their saves may have
        // seemed fine while the batch holding them was lost.
        raiseWhenBatchLost(context(), className() + QStringLiteral(".Finalise(..)"));
    } catch (...) {
        keep();
    }
    if (!failure)
        return;
    try {
        // Rethrown only to make the kept failure the current exception again, which withInner
        // needs.
        std::rethrow_exception(failure);
    } catch (...) {
        throw withInner(ETextException(SyncText(sErrLocalOperation),
            className() + QStringLiteral(".Finalise(") + ClassNameOf(typeid(*Data))
                + QStringLiteral(", ...)")));
    }
}

void TSyncLocalStorageVK::repairBookText(TSyncFullBook &Book, TSyncMetaRefs *References)
{
    // Repairs only a stored book whose text stamp is still 0. A stamp that is already set is left
    // alone, and a book without a positive ID has no row to update.
    if (TAppContext::YearVersion < 2016 || !Book.BookText || Book.BookText->FMyEdit != 0
        || Book.LocalID <= 0)
        return;
    // One value without milliseconds is used for the records, the table and the tree item, so that
    // later comparisons see equal stamps.
    const platform::rtl::TDateTime now = TrimMilliseconds(platform::rtl::Now());
    Book.BookText->FMyEdit = now;
    Book.BookText->FPcEdit = TNullableDateTime(now);
    // The caller's record and the cached one are separate objects. Without this the cached book
    // would keep its 0 stamp.
    if (FBook && FBook != &Book && FBook->BookText) {
        FBook->BookText->FMyEdit = now;
        FBook->BookText->FPcEdit = TNullableDateTime(now);
    }
    db::TDatabaseHandler *main = context().FMain;
    main->ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [LastChangeBeschreibung]=:pTime WHERE ")
            + main->QuoteIdentifier(QStringLiteral("ID")) + QStringLiteral("=:pID"),
        { db::VarFromDateTime(now), qlonglong(Book.LocalID) });
    // The current item may be the book itself or something below it; in the second case the book
    // is looked up among the references. If none is found, the records and the table still have
    // the new stamp.
    TSyncMetaItem *item = References ? References->MetaItem() : nullptr;
    if (!dynamic_cast<TSyncMetaBook *>(item) && References)
        item = References->FindReference(vkGroupBooks, true);
    if (auto *book = dynamic_cast<TSyncMetaBook *>(item)) {
        book->SetTextEdits(now, now);
        book->SetHasDataEx2(true);
    }
}

void TSyncLocalStorageVK::LoadData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectLoad)
{
    const std::int32_t type = Data->DataInfo()->TypeID();
    try {
        if (DirectLoad) {
            std::int64_t id = 0;
            // The book may be referenced under either book type, so the second is tried when the
            // first gives no positive ID.
            if ((!References->GetID(vkBook, id, false) || id <= 0)
                && (!References->GetID(vkBookVHB411, id, false) || id <= 0))
                throw ETextException(SyncText(sErrBookDbOpen),
                    className() + QStringLiteral(".LoadData(Book) > DirectLoad > GetBookID"));
            openBookOrRaise(id, className() + QStringLiteral(".LoadData(Book) > DirectLoad > OpenBook"));
        }
        // Stays null for types without a cached record and when Initiate loaded none; the data
        // then reads itself from the database.
        TSyncFullData *cached = nullptr;
        if (isBookType(type) || type == vkBookText)
            cached = FBook;
        else if (isRepoPart(type))
            cached = FRepo;
        else if (isTalkType(type))
            cached = FTalk;
        if (DirectLoad || !cached)
            Data->Load(context(), *References);
        else
            Data->Equalise(cached, TSyncItmChanges::All());
        // Runs for the book row itself, not for vkBookText, although both are filled from FBook.
        if (isBookType(type) && !DirectLoad) {
            if (auto *book = dynamic_cast<TSyncFullBook *>(Data))
                repairBookText(*book, References);
        }
    } catch (...) {
        throw withInner(ETextException(SyncText(sErrLocalRead),
            className() + QStringLiteral(".LoadData(") + ClassNameOf(typeid(*Data))
                + QStringLiteral(", ...)")));
    }
    if (DirectLoad)
        context().CloseBook();
}

void TSyncLocalStorageVK::SaveData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectSave)
{
    const std::int32_t type = Data->DataInfo()->TypeID();
    try {
        TSyncDataContextVK &host = context();
        if (DirectSave) {
            std::int64_t id = 0;
            if ((!References->GetID(vkBook, id, false) || id <= 0)
                && (!References->GetID(vkBookVHB411, id, false) || id <= 0))
                throw ETextException(SyncText(sErrBookDbOpen),
                    className() + QStringLiteral(".SaveData(Book) > DirectSave > GetBookID"));
            openBookOrRaise(id, className() + QStringLiteral(".SaveData(Book) > DirectSave > OpenBook"));
            Data->Save(host, *References);
        } else if (isBookType(type) || type == vkBookText) {
            // A vkBookText row may come without a book record; the new one is then given the type
            // vkBook.
            if (!FBook)
                FBook = new TSyncFullBook(isBookType(type) ? type : vkBook);
            FBook->Equalise(Data, TSyncItmChanges::All());
            // Only a book row is written at once. A vkBookText row is merged into FBook and left
            // for Finalise.
            if (Data->DataInfo()->GroupID() == vkGroupBooks) {
                FBook->EqualiseNumberings(Data);
                FBook->Save(host, *References);
                // A new book has its ID only after the save, so its database can be opened only
                // now.
                FBookID = FBook->LocalID;
                openBookOrRaise(FBookID, className() + QStringLiteral(".SaveData(Book)"));
                // This transaction stays open beyond SaveData for the rows that follow; Finalise
                // commits it before closing the book.
                if (host.IsMDB())
                    host.Data()->BeginTransaction();
                Data->ApplyEdit(FBook);
            }
        } else if (isRepoPart(type)) {
            if (!FRepo)
                FRepo = new TSyncFullRepo();
            FRepo->Equalise(Data, Data->SaveMode());
            // Only the report row itself is written here. Its persons and times stay in the cached
            // record until Finalise finds it changed.
            if (type == vkRepo)
                FRepo->Save(host, *References);
            Data->ApplyEdit(repoStampsFor(*FRepo, type));
        } else if (isTalkType(type)) {
            if (!FTalk) {
                FTalk = CreateVarnokFullData(type);
                if (!FTalk)
                    throw ETypeException(QStringLiteral("No record class for type ")
                        + QString::number(type));
            }
            // Unlike the parts of a report, minutes are merged and written in the same call.
            FTalk->Equalise(Data, Data->SaveMode());
            FTalk->Save(host, *References);
            Data->ApplyEdit(FTalk);
        } else {
            Data->Save(host, *References);
        }
    } catch (...) {
        const QString function = className() + QStringLiteral(".SaveData(")
            + ClassNameOf(typeid(*Data)) + QStringLiteral(", ...)");
        // Comes before the ordinary error: if the batch is lost, earlier rows are gone too, and a
        // fatal exception replaces the one for this single row.
        raiseWhenBatchLost(context(), function);
        throw withInner(ETextException(SyncText(sErrLocalSave), function));
    }
    if (DirectSave)
        context().CloseBook();
    else
        context().RecordSaved();
}

void TSyncLocalStorageVK::SaveNode(TSyncFullData *Data, TSyncMetaRefs *References)
{
    try {
        // A node whose data lives in a cached record is handled there; otherwise the data writes
        // its own node to the database.
        if (SaveCacheNode(Data, FBook, FRepo, FTalk, nullptr))
            return;
        Data->SaveNode(context(), *References);
    } catch (...) {
        throw withInner(EEditException(className() + QStringLiteral(".SaveNode(..)")));
    }
}

} // namespace synchronisation
