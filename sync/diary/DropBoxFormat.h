#pragma once

#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The files of a diary's Dropbox folder, which the app reads and writes as well: the data
// files that hold the records of one container (rubric, contacts, plans, minutes, defect, form
// report) with their older counted forms, the record streams of books and reports, the index
// "books.meta" with the meta tree of all books, and the envelope every file travels in.
//
// Files are built and read in memory. Every count and length a file carries is checked
// against the bytes left before anything is made from it; any damage, a text that is no GUID
// included, raises EDropBoxFormatException and leaves nothing half read: a failed data file
// leaves its record cache empty and refused, a failed index leaves the meta root as it was.
namespace synchronisation {

class TEncryption;
class TSyncDataContextVK;
class TSyncFullDataVK;
class TSyncFullTalk2014;
class TSyncMetaItem;

// A file of the folder that is not in its format.
class EDropBoxFormatException : public platform::rtl::EReadError
{
public:
    using platform::rtl::EReadError::EReadError;
};

// Tags and markers of the folder's files.
enum : std::int32_t {
    dbxCountedFormMarker = -42,
    dbxTagRecord = 400001,
    dbxTagImage = 500001,
    dbxTagFile = 510000,
    dbxTagTalk2014 = 300000,
    dbxTagTalk2017 = 300001,
    dbxTagMVMangel = 902000,
    dbxTagVHB411Repo = 110002,
    dbxTagVHB411Data = 110003,
};

// The key of a record in the record cache: the type ID, "|" and the GUID text; the two
// rubrics with one record per report have fixed keys.
QString DropBoxDataKey(std::int32_t TypeID, const QString &GuIDText);
QString DropBoxDataKey(const TSyncFullDataVK &Record);

// The records of the data file that is open, one per key, in the order they came in; owns
// them.
class TDropBoxRecordCache
{
public:
    TDropBoxRecordCache();
    ~TDropBoxRecordCache();
    TDropBoxRecordCache(const TDropBoxRecordCache &) = delete;
    TDropBoxRecordCache &operator=(const TDropBoxRecordCache &) = delete;

    int Count() const { return int(FEntries.size()); }
    bool IsEmpty() const { return FEntries.empty(); }
    TSyncFullDataVK *Find(const QString &Key) const;
    // Adds the record under its key. A second record under a key is refused: the record is
    // freed, the refusal logged with the key, and EDropBoxFormatException raised.
    TSyncFullDataVK *Add(std::unique_ptr<TSyncFullDataVK> Record);
    // Removes and frees the record under the key; false when there is none.
    bool Remove(const QString &Key);
    // Frees every record; the cache is no longer refused and holds no changes.
    void Clear();
    const QString &KeyAt(int Index) const { return FEntries[std::size_t(Index)].Key; }
    TSyncFullDataVK *At(int Index) const { return FEntries[std::size_t(Index)].Record.get(); }

    // Set by a failed read: the file's records are not all known, so it must not be written.
    bool Refused() const { return FRefused; }
    void SetRefused() { FRefused = true; }

    // The cache holds changes not yet written to its data file.
    bool DataChanged = false;

private:
    struct TEntry
    {
        QString Key;
        std::unique_ptr<TSyncFullDataVK> Record;
    };
    std::vector<TEntry> FEntries;
    QHash<QString, std::size_t> FIndex;
    bool FRefused = false;
};

// The writers and readers of the folder's files over a record cache and a meta root.
class TDropBoxFormats
{
public:
    static constexpr float FormatVersion = 2015.0f;

    // DataContext is handed to the records' stream reads and writes (may be null).
    TDropBoxFormats(TDropBoxRecordCache &Cache, TSyncDataContextVK *DataContext,
        float Version = FormatVersion);

    // ---- data files ----
    // The Int32 -42 (only with Marker and no owner), the version header, the owner's tag and
    // blocks, then every cached record after its selector block. The cache is emptied and
    // holds no changes afterwards, also when writing fails. A refused cache raises
    // EDropBoxFormatException and writes nothing.
    QByteArray WriteDataFile(TSyncFullDataVK *Owner, std::int32_t OwnerTag, bool Marker);
    // Reads a tagged data file from the stream's position into the cache; the owner, when
    // given, reads the blocks after its tag. Records without GUID are dropped (the two
    // single-record rubrics take their fixed GUIDs).
    void ReadDataFile(platform::rtl::TStream &Stream, std::int32_t DefaultType,
        std::int32_t PictureType, TSyncFullDataVK *Owner, std::int32_t OwnerTag);
    // A rubric data file in its tagged form (after the -42) or its counted form.
    void ReadRubricFile(
        platform::rtl::TStream &Stream, std::int32_t RecordType, std::int32_t PictureType);
    // "item.data" of 2014 minutes in its counted form (version below 2015.0) or its tagged
    // form; the minutes read into Talk, items and pictures into the cache.
    void ReadTalk2014File(platform::rtl::TStream &Stream, TSyncFullTalk2014 &Talk);
    QByteArray WriteFormReportFile();
    void ReadFormReportFile(platform::rtl::TStream &Stream);

    // ---- record streams (books, reports) ----
    QByteArray WriteRecordStream(TSyncFullDataVK &Record);
    // One record stream; its record must end with its end block.
    void ReadRecordStream(platform::rtl::TStream &Stream, TSyncFullDataVK &Record);

    // ---- the index "books.meta" ----
    QByteArray WriteIndex(TSyncMetaItem *Root);
    // Adds the books group with every book of the index under Root. On failure the books
    // group is taken away again and the root is as it was.
    void ParseIndex(platform::rtl::TStream &Stream, TSyncMetaItem *Root);

    // ---- envelope ----
    // The file as it goes to the folder: flag 1, pad count, ciphertext.
    static QByteArray Seal(TEncryption &Cipher, const QByteArray &Plain);
    // The content of a file of the folder (enciphered, or plain after the flag 0).
    static std::unique_ptr<platform::rtl::TMemoryStream> Open(
        TEncryption &Cipher, const QByteArray &File);

    TDropBoxRecordCache &Cache() const { return FCache; }
    float Version() const { return FVersion; }

private:
    TDropBoxRecordCache &FCache;
    TSyncDataContextVK *FDataContext;
    float FVersion;
};

} // namespace synchronisation
