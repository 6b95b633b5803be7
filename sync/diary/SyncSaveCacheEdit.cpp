/*
 * Moves the edit stamps of a single record into the cached book, report, minutes or defect it
 * belongs to. SaveCacheEdit picks the cached target by the record's type ID; whole books and
 * reports go on to bookEdit and repoEdit, which also carry over the stamps of their parts. The
 * takeStamps and takePair helpers copy only on a difference, and their result decides whether
 * IsChanged is set on the cached record. Only stamps and IsChanged flags are altered here, no
 * other content.
 */
#include "sync/diary/SyncSaveCacheEdit.h"

#include "sync/core/Nullables.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncFullMV.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncFullTalk.h"
#include "sync/diary/SyncVarnokType.h"

namespace synchronisation {

namespace {

using platform::rtl::TDateTime;

// Target takes M and P when either differs; true when it did.
bool takeStamps(TSyncFullDataVK &Target, TDateTime M, TDateTime P)
{
    // Equal stamps leave the target untouched, so callers do not flag a record that has nothing
    // new to write.
    if (Target.FMyEdit == M && Target.FPcEdit.GetValue() == P)
        return false;
    Target.FMyEdit = M;
    // A P of 0 or less is kept as an empty value: with a new M and P = 0, FMyEdit takes M and
    // FPcEdit ends up empty.
    Target.FPcEdit = P > 0 ? TNullableDateTime(P) : TNullableDateTime();
    return true;
}

bool takeStamps(TSyncFullDataVK &Target, const TSyncFullDataVK &Source)
{
    return takeStamps(Target, Source.FMyEdit, Source.FPcEdit.GetValue());
}

// A pair of nullable stamps taken over when either differs.
bool takePair(TNullableDateTime &My, TNullableDateTime &Pc, const TNullableDateTime &SourceMy,
    const TNullableDateTime &SourcePc)
{
    if (My == SourceMy && Pc == SourcePc)
        return false;
    My = SourceMy;
    Pc = SourcePc;
    return true;
}

// Takes the stamps of the book and its parts into Book; false, with Book untouched, when Data is
// no TSyncFullBook. Parts without edits are skipped, so their cached stamps survive.
bool bookEdit(TSyncFullBook &Book, TSyncFullData *Data)
{
    auto *record = dynamic_cast<TSyncFullBook *>(Data);
    if (!record)
        return false;
    bool changed = false;
    // The |= operator evaluates its right side even when changed is already true. A
    // short-circuiting || would skip the remaining copies after the first difference.
    if (record->RepoNumbers.HasEdits)
        changed |= takePair(Book.RepoNumbers.MyEdit, Book.RepoNumbers.PcEdit,
            record->RepoNumbers.MyEdit, record->RepoNumbers.PcEdit);
    if (record->HasTalkNumbering && record->TalkNumbers.HasEdits)
        changed |= takePair(Book.TalkNumbers.MyEdit, Book.TalkNumbers.PcEdit,
            record->TalkNumbers.MyEdit, record->TalkNumbers.PcEdit);
    // takeStamps has to stay last in this condition because it writes: the checks before it make
    // sure both texts exist and the record's text has edits.
    if (record->BookText && record->BookText->HasEdits && Book.BookText
        && takeStamps(*Book.BookText, *record->BookText)) {
        Book.BookText->IsChanged = true;
        changed = true;
    }
    if (record->HasNameEdit)
        changed |= takePair(Book.MyNameEdit, Book.PcNameEdit, record->MyNameEdit, record->PcNameEdit);
    changed |= takeStamps(Book, *record);
    if (changed)
        Book.IsChanged = true;
    // True even if no stamp differed: the cached book already holds these values, so the caller
    // has nothing left to write.
    return true;
}

bool repoEdit(TSyncFullRepo &Repo, TSyncFullData *Data)
{
    auto *record = dynamic_cast<TSyncFullRepo *>(Data);
    if (!record)
        return false;
    bool changed = false;
    // New stamps of a person part flag only the report, whereas the time part below is flagged
    // itself as well.
    if (record->HasHerr())
        changed |= takeStamps(Repo.Herr(), record->Herr());
    if (record->HasLeit())
        changed |= takeStamps(Repo.Leit(), record->Leit());
    if (record->HasSige())
        changed |= takeStamps(Repo.Sige(), record->Sige());
    // A time part that takes new stamps is itself changed: its edit state goes to the other
    // side with it.
    if (record->Time().HasEdits && takeStamps(Repo.Time(), record->Time())) {
        Repo.Time().IsChanged = true;
        changed = true;
    }
    if (record->HasNumEdit)
        changed |= takePair(Repo.MyNumEdit, Repo.PcNumEdit, record->MyNumEdit, record->PcNumEdit);
    changed |= takeStamps(Repo, *record);
    if (changed)
        Repo.IsChanged = true;
    return true;
}

} // namespace

bool SaveCacheEdit(TSyncFullData *Data, TSyncFullData *CurrentBook, TSyncFullData *CurrentRepo,
    TSyncFullData *CurrentTalk, TSyncFullData *CurrentMvMa)
{
    if (!Data)
        return false;
    // The stamps are members of TSyncFullDataVK, so a record of another class is turned down
    // before its type ID is looked at.
    const auto *record = dynamic_cast<TSyncFullDataVK *>(Data);
    if (!record)
        return false;
    switch (Data->DataInfo()->TypeID()) {
    case vkBook:
    case vkBookVHB411:
        // A dynamic_cast of nullptr gives nullptr, so a missing cached book and one of another
        // class both end in false.
        if (auto *book = dynamic_cast<TSyncFullBook *>(CurrentBook))
            return bookEdit(*book, Data);
        return false;
    case vkBookText:
        if (auto *book = dynamic_cast<TSyncFullBook *>(CurrentBook); book && book->BookText) {
            const auto *text = dynamic_cast<const TSyncFullBookText *>(Data);
            // Text stamps flag the text and the book that holds it. A text without edits changes
            // nothing but still counts as handled.
            if (text && text->HasEdits && takeStamps(*book->BookText, *text)) {
                book->BookText->IsChanged = true;
                book->IsChanged = true;
            }
            return true;
        }
        return false;
    case vkRepo:
        if (auto *repo = dynamic_cast<TSyncFullRepo *>(CurrentRepo))
            return repoEdit(*repo, Data);
        return false;
    case vkRepoTime:
        if (auto *repo = dynamic_cast<TSyncFullRepo *>(CurrentRepo)) {
            const auto *time = dynamic_cast<const TSyncFullRepoTime *>(Data);
            if (time && time->HasEdits && takeStamps(repo->Time(), *time)) {
                repo->Time().IsChanged = true;
                repo->IsChanged = true;
            }
            return true;
        }
        return false;
    case vkRepoHerr:
    case vkRepoLeit:
    case vkRepoSige:
        if (auto *repo = dynamic_cast<TSyncFullRepo *>(CurrentRepo)) {
            const auto *person = dynamic_cast<const TSyncFullRepoPers *>(Data);
            const std::int32_t type = Data->DataInfo()->TypeID();
            // The casts give all three branches the common base type, so one reference can stand
            // for whichever person part the type ID selects.
            TSyncFullRepoPers &target = type == vkRepoHerr
                ? static_cast<TSyncFullRepoPers &>(repo->Herr())
                : type == vkRepoLeit ? static_cast<TSyncFullRepoPers &>(repo->Leit())
                                     : static_cast<TSyncFullRepoPers &>(repo->Sige());
            if (person && person->HasKontakt && takeStamps(target, *person))
                repo->IsChanged = true;
            return true;
        }
        return false;
    case vkTalk2014:
    case vkTalk2017:
        if (auto *talk = dynamic_cast<TSyncFullTalk *>(CurrentTalk)) {
            // Minutes have no part stamps to carry here, so the record's own two stamps are enough
            // for both type IDs.
            if (takeStamps(*talk, *record))
                talk->IsChanged = true;
            return true;
        }
        return false;
    case vkMVMangel:
        if (auto *defect = dynamic_cast<TSyncFullMVMangel *>(CurrentMvMa)) {
            if (takeStamps(*defect, *record))
                defect->IsChanged = true;
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace synchronisation
