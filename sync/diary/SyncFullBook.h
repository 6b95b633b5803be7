#pragma once

#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullDataVK.h"
#include "sync/diary/SyncFullNumbering.h"

#include <QString>

#include <cstdint>
#include <memory>

// A construction diary's book (host table [Tagebuch], app tables diarys and bauvorhaben) and
// its description text.
namespace db {
class TDatabaseValues;
}

namespace synchronisation {

class TDorvHandler;

// The description text of a book (type 10003): a column of the book's host row, a
// bauvorhaben row of its own in the app.
class TSyncFullBookText : public TSyncFullDataVK
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);

    TSyncFullBookText();

    void Clear() override;
    QString GetDisplayText() const override;
    void Load(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Save(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Load(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Save(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) override;
    void Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer) override;
    void Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader) override;
    using TSyncFullDataVK::Read;
    using TSyncFullDataVK::Write;

    QString Value;
    bool HasEdits = false;
    bool IsChanged = false;
};

// A book (types 10001 and 10400). Owns its description text and the numberings of its
// reports and minutes.
class TSyncFullBook : public TSyncFullDataVK, public IVarnokBookNames
{
public:
    // An empty book of type 10001 or 10400.
    explicit TSyncFullBook(std::int32_t TypeID = 10001);
    ~TSyncFullBook() override;

    void Clear() override;
    QString GetDisplayText() const override;
    void Load(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Save(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Load(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Save(TSyncOtherContext &Context, TSyncReferences &References) override;
    void ApplyEdit(TSyncFullData *Source) override;
    void ApplyPcEdit() override;
    void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) override;
    // Takes the source book's numberings over; false when Source is no book.
    bool EqualiseNumberings(TSyncFullData *Source);
    void Read_2014(TSyncDataContextVK *DataContext, platform::rtl::TStream &Stream) override;
    void Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer) override;
    void Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader) override;
    using TSyncFullDataVK::Read;
    using TSyncFullDataVK::Write;

    // For a book the host does not have yet: its project in the register, its database file
    // and the columns [DateiName] and [UniqueID] of the insert.
    void CreateFileAndDorvData(TSyncDataContextVK &DataContext, db::TDatabaseValues &Values);

    // The project GUID with braces.
    QString UniqueID() const;
    void SetUniqueID(const QString &Value) { FUniqueID = Value; }

    QString BookName() const override { return Name; }
    QString BookProjectNumber() const override { return Projektnummer; }

    // The project register the book asks; ProjectRegister() when none is set.
    static void SetRegister(TDorvHandler *Register);
    static TDorvHandler *Register();
    // How often a new book asks the register for a project whose GUID no book has yet.
    static void SetMaxRegisterAttempts(std::int32_t Value);
    static std::int32_t MaxRegisterAttempts();

    std::unique_ptr<TSyncFullBookText> BookText;
    bool IsChanged = false;
    bool IsRenamed = false;
    TSyncFullNumbering RepoNumbers;
    TSyncFullNumbering TalkNumbers;
    bool HasTalkNumbering = false;
    std::int32_t Views = 0;
    QString Name;
    QString Projektnummer;
    bool HasProjektnummer = false;
    QString FileName;
    TNullableDateTime MyNameEdit;
    TNullableDateTime PcNameEdit;
    bool HasNameEdit = false;
    TNullableInteger Status;

private:
    QString chooseBookPath(db::TDatabaseHandler &Main, const QString &Base, const QString &Ext);

    QString FUniqueID;
};

} // namespace synchronisation
