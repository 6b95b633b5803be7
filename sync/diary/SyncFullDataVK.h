#pragma once

#include "sync/core/Nullables.h"
#include "sync/core/SyncFull.h"
#include "sync/core/SyncTypes.h"

#include <QString>

#include <cstdint>

// The base of every full record of the construction-diary product: the two edit stamps of a
// diary row and its trade, the shared steps that locate and write rows in the host and app
// databases, and the tagged record stream.
//
// A record stream is a 32-bit float version (2015.0 and later: blocks; earlier: the plain
// year-2014 layout), then blocks of tag, size and payload: 600000 (GUID, sort, stamps),
// 601000 (stamps as time stamps, non-compact only), 602000 (trade), the class's payload and
// contact blocks, and 610000 last. Readers skip blocks they do not know; a block read later
// overrides the values of one read before. A value that runs past its block's end, and any
// damage the block reader finds, raises platform::rtl::EReadError: such a record is not used.
namespace db {
class TDatabaseHandler;
class TDatabaseValues;
} // namespace db

namespace synchronisation {

class TSyncDataContextVK;

// Tags of the record stream.
enum : std::int32_t {
    vkTagHead = 600000,
    vkTagEdits = 601000,
    vkTagGewerk = 602000,
    vkTagEnd = 610000,
    vkTagKontakt = 620000,
    vkTagKontaktName = 620001,
    vkTagKontaktEdits = 621000,
    vkTagRepoHerr = 700001,
    vkTagRepoLeit = 700002,
    vkTagRepoSige = 700003,
    vkTagTalkHerr = 700011,
    vkTagTalkMail = 700015,
};

class TSyncFullDataVK : public TSyncFullData
{
public:
    explicit TSyncFullDataVK(TDataInfo *DataInfos);

    platform::rtl::TDateTime MyEdit() const { return FMyEdit; }
    void SetMyEdit(platform::rtl::TDateTime Value) { FMyEdit = Value; }
    const TNullableDateTime &PcEdit() const { return FPcEdit; }
    void SetPcEdit(const TNullableDateTime &Value) { FPcEdit = Value; }

    // Host side: Load and Save stay with the classes; SaveEdit locates the row only.
    void SaveEdit(TSyncLocalContext &Context, TSyncReferences &References) override;
    void SaveNode(TSyncLocalContext &Context, TSyncReferences &References) override;
    // Device side: SaveEdit writes both stamps to the row.
    void SaveEdit(TSyncOtherContext &Context, TSyncReferences &References) override;
    void SaveNode(TSyncOtherContext &Context, TSyncReferences &References) override;
    using TSyncFullData::Load;
    using TSyncFullData::Save;

    // The record stream with the global host context.
    void Write(TSyncBinaryWriter &Writer) override;
    void Read(TSyncBinaryReader &Reader) override;
    void Read(platform::rtl::TStream &Stream) override;
    platform::rtl::TDateTime GetMyEditTime() const override;
    platform::rtl::TDateTime GetPcEditTime() const override;
    void ApplyPcEdit() override;
    // Raises the type mismatch for a record of another product.
    void ApplyEdit(TSyncFullData *Source) override;
    void Clear() override;
    // GUID, sort and stamps; the trade when Source knows it.
    void EqualiseData(TSyncFullData *Source) override;

    // Replaces each rich-text field by its plain text (classes with such fields).
    virtual void ConvertRtfToPlain();
    // Raises ENotSupportedException "<class>.Read_2014(..)".
    virtual void Read_2014(TSyncDataContextVK *DataContext, platform::rtl::TStream &Stream);
    // The record's blocks.
    virtual void Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer) = 0;
    virtual void Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader) = 0;
    virtual bool ContainsRtf() const;

    // One record stream: the version header (below 2000 written as 2015.0), the blocks.
    void Write(TSyncDataContextVK *DataContext, platform::rtl::TStream &Stream, float Version);
    void Read(TSyncDataContextVK *DataContext, platform::rtl::TStream &Stream);

    // Gives Value a stamp when it has none: editMy and editBoth stamp MyEdit with the current
    // time (editBoth PcEdit too); editPc empties PcEdit.
    static void CheckEdit(TSyncFullDataVK &Value, TSyncEdit Which);
    static void CheckEdit(platform::rtl::TDateTime &Value);
    // Runs ConvertRtfToPlain when RtfToPlain is set and the record holds rich text.
    void RemoveRtfIfNeeded(bool RtfToPlain);

    QString Gewerk;
    bool HasGewerk = false;

    // Stamps of the row: its own on the side it was loaded from, and the one last agreed
    // with the PC side (0 or less makes it null).
    platform::rtl::TDateTime FMyEdit = 0;
    TNullableDateTime FPcEdit;

    // Raises platform::rtl::EReadError when the values read from the current block ran past
    // its end.
    static void CheckBlockEnd(TSyncBinaryReader &Reader);

protected:
    // Finds the host row: the database and quoted table of the type, and the row's ID
    // (LocalID, else the references' ID, stored in LocalID). Raises EGuIDException without a
    // GUID when the type needs one. True when the row exists.
    bool LocateHost(TSyncDataContextVK &Context, TSyncReferences &References,
        db::TDatabaseHandler *&Database, QString &Table, std::int64_t &ID);
    // The same on the device: the bracketed table and the rowid (OtherID).
    bool LocateDevice(
        TSyncOtherContext &Context, TSyncReferences &References, QString &Table, std::int64_t &ID);
    void AddHostHeadValues(
        TSyncDataContextVK &Context, db::TDatabaseValues &Values, std::int64_t ParentID);
    void AddHostSortValue(
        TSyncDataContextVK &Context, db::TDatabaseValues &Values, std::int64_t ParentID);
    void AddDeviceHeadValues(TSyncOtherContext &Context, const QString &Table,
        db::TDatabaseValues &Values, bool IsUpdate, std::int64_t ParentID);

    // The shared blocks: 600000, 601000 (non-compact) and, WithGewerk, 602000.
    void WriteHead(TSyncBinaryWriter &Writer, bool WithGewerk);
    // Reads the current block when it is one of the shared blocks; false for any other tag.
    bool ReadHead(TSyncBinaryReader &Reader);
};

// The installed check of failed runs: true when the global host context's current book
// database has a size limit and is within 20 MiB of it.
bool VarnokDatabaseFull();
void InstallVarnokDatabaseFullCheck();

// A new empty record of a diary type, or nullptr (group types and unknown IDs).
TSyncFullDataVK *CreateVarnokFullData(std::int32_t TypeID);

// Rich text: the trimmed text starts with "{\rtf" (any case).
bool IsRtfText(const QString &Text);
// The plain text of a rich text, under one process-wide lock.
QString RtfToPlainText(const QString &Text);

} // namespace synchronisation
