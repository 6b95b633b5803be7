#pragma once

#include "sync/core/SyncLocalStorage.h"

#include <cstdint>

// The construction diary's host database as the local side of a synchronisation: the main
// database with, in single-user installations from 2015 on, one database file per book. During
// a run it holds the current book, report and minutes as cached records: the rows below a
// report or minutes merge into the cached record, which is written once when its row is
// finalised; a book is marked in use ([Tagebuch].[InUse]) while its rows are worked on.
namespace synchronisation {

class TSyncDataContextVK;
class TSyncFullBook;
class TSyncFullDataVK;
class TSyncFullRepo;
class TSyncMetaLoadContext;

class TSyncLocalStorageVK : public TSyncLocalStorage
{
public:
    TSyncLocalStorageVK();
    ~TSyncLocalStorageVK() override;

    // Rubric rows (group 10199, not 10402) load straight from the book database.
    bool SupportsDirectLoad(TSyncTreeData *ForData) override;
    bool SupportsDirectSave(TSyncTreeData *ForData) override;
    // The row types 10125, 10201, 10210, 10310, 10311 and 10400 get the refusal's note.
    bool SupportsSave(TSyncTreeData *ForData) override;
    bool SupportsSave(std::int32_t ForTypeID) override;

    // Raises ELoadException without a current book record.
    void GetNumberings(
        TSyncFullNumbering *RepoNums, TSyncFullNumbering *TalkNums, bool &HasTalkNums) override;
    // Raise the current book's last number (the book is then written at its Finalise); a
    // warning in the log without a current book.
    void AdjustRepoNumber(TSyncFullNumbering *Numbering) override;
    void AdjustTalkNumber(TSyncFullNumbering *Numbering) override;

    void InitiateSync(TSyncProcess *Process) override;
    // Raises EFatalException when clearing fails.
    void FinaliseSync(TSyncProcess *Process) override;
    // A book row marks the book in use in one statement ([InUse] 0 or NULL before) and opens
    // its database; a book the diary program holds is refused before anything is read. Report
    // and minutes rows load their cached record. On failure nothing of the row stays: the
    // run's own mark is reset.
    void Initiate(TSyncTreeData *Data, TSyncMetaRefs *References) override;
    // Writes a changed cached record; a book row resets the mark this run set (and only
    // that), commits the book's transaction and closes its database, also after a failure.
    void Finalise(TSyncTreeData *Data, TSyncMetaRefs *References) override;
    void LoadData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectLoad) override;
    void SaveData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectSave) override;
    void SaveNode(TSyncFullData *Data, TSyncMetaRefs *References) override;

    // The root: the book list (and up to 2014 the company list); a book: its content. Book
    // content failures are logged and give lsFailed, the items made until then stay.
    TSyncLoadState LoadMeta(bool AllowLoadOnDemand, TSyncMetaItem *Parent) override;

    TSyncFullBook *CurrentBook() const { return FBook; }
    TSyncFullRepo *CurrentRepo() const { return FRepo; }
    TSyncFullDataVK *CurrentTalk() const { return FTalk; }
    std::int64_t BookID() const { return FBookID; }

private:
    TSyncDataContextVK &context() const;
    QString className() const;
    void freeBook();
    void freeRepo();
    void freeTalk();
    // [InUse]=0 for the book whose mark this run set; nothing otherwise.
    void releaseInUse();
    void openBookOrRaise(std::int64_t ID, const QString &Function);
    // The book-text stamp repair of a loaded book (host year 2016 on).
    void repairBookText(TSyncFullBook &Book, TSyncMetaRefs *References);
    static bool isBookItem(const TSyncMetaItem *Item);
    void loadBookList(bool AllowLoadOnDemand, TSyncMetaItem *Root);
    TSyncLoadState loadBookContent(TSyncMetaItem *Book);
    void loadItems(TSyncMetaItem *Meta, TSyncMetaLoadContext &Context);

    TSyncFullBook *FBook = nullptr;
    TSyncFullRepo *FRepo = nullptr;
    TSyncFullDataVK *FTalk = nullptr;
    std::int64_t FBookID = 0;
    // The book whose [InUse] this run set to 1; 0 when it set none.
    std::int64_t FInUseBookID = 0;
};

} // namespace synchronisation
