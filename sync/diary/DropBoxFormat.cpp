/*
 * Turns the record cache into the bytes of a Dropbox file and back. Data files are tagged blocks
 * whose selector gives the record type; older forms are counted lists of record streams, and the
 * readers tell the two apart by the first four bytes. File reads run in readGuarded, which on
 * failure empties the cache and marks it refused, and WriteDataFile will not write a refused
 * cache. Seal and Open put the encryption around these bytes, so Open comes before a read and Seal
 * after a write.
 */
#include "sync/diary/DropBoxFormat.h"

#include "sync/core/Encryption.h"
#include "sync/core/GuidParse.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/diary/DropBoxFormatBlocks.h"
#include "sync/diary/SyncFullDataVK.h"
#include "sync/diary/SyncFullTalk.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

#include <utility>

namespace synchronisation {

using platform::rtl::TMemoryStream;
using platform::rtl::TSeekOrigin;
using platform::rtl::TStream;

namespace dropboxformat {

void Fail(const QString &Text)
{
    throw EDropBoxFormatException(Text);
}

// Returns false only if the stream was used up exactly; with, say, 3 bytes left over, the file was
// cut inside a header and the call raises.
bool EndOfBlocks(TSyncBinaryReader &Reader)
{
    if (Reader.Stream()->Position() < Reader.Stream()->Size())
        Fail(QStringLiteral("The file ends inside a block header."));
    return false;
}

void FailBlockEnd(TSyncBinaryReader &Reader)
{
    Fail(QStringLiteral("Block %1 ends inside a value.").arg(Reader.BlockTag()));
}

namespace {

// A GUID text of 36 or, braced, 38 bytes taken straight out of a stream held in memory;
// false (nothing read) for any other text, which then goes the common way. The index holds
// one of these per item.
bool takeGuIDText(TSyncBinaryReader &Reader, QUuid &Value)
{
    if (Reader.BlockNumber() < 0)
        return false;
    // Look only peeks and Take alone moves the position, so each early return leaves the length
    // prefix in place for ReadString.
    const TStreamSource source = TStreamSource::Direct(*Reader.Stream());
    const char *head = source.Look(4);
    if (!head)
        return false;
    const std::int32_t count = qFromLittleEndian<std::int32_t>(head);
    if (count != 36 && count != 38)
        return false;
    // The length prefix is looked at again together with the text: for a count of 36 that is 40
    // bytes, with the text starting at offset 4.
    const char *text = source.Look(4 + count);
    if (!text)
        return false;
    if (!ParseCanonicalGuid(QUtf8StringView(text + 4, count), Value))
        return false;
    source.Take(4 + count);
    return true;
}

} // namespace

QUuid ReadGuIDText(TSyncBinaryReader &Reader)
{
    QUuid fast;
    if (takeGuIDText(Reader, fast))
        return fast;
    const QString text = Reader.ReadString();
    // A conversion error becomes a format error, so a damaged GUID is reported like other damage
    // in the file.
    try {
        return TextToGuID(text);
    } catch (const platform::rtl::EConvertError &) {
        Fail(QStringLiteral("A GUID text of block %1 is no GUID.").arg(Reader.BlockTag()));
    }
}

// Reads a count and checks it against the bytes left before a caller loops over it. With MinBytes
// 4, a count of 1000 needs 4000 bytes after the count itself, so 3999 left raises. The product is
// formed in 64 bits because a damaged count could overflow 32.
std::int32_t ReadCount(TStream &Stream, std::int64_t MinBytes, const char *What)
{
    const std::int32_t count = StreamReadInt32(TStreamSource(Stream));
    const std::int64_t left = Stream.Size() - Stream.Position();
    if (count < 0 || std::int64_t(count) * MinBytes > left)
        Fail(QStringLiteral("The count %1 of %2 does not fit the %3 bytes left.")
                 .arg(count)
                 .arg(QLatin1String(What))
                 .arg(left));
    return count;
}

} // namespace dropboxformat

using namespace dropboxformat;

namespace {

// 9999-12-31 23:59:59.999, the last day a date-time of the formats can hold.
constexpr double LastDateTime = 2958465.99999999;

// The smallest record stream: its version.
constexpr std::int64_t MinRecordStream = 4;

// The fixed GUIDs of the two rubrics with one record per report, as their groups carry them.
const QUuid BautenstandGuID { QStringLiteral("{277F58BF-E0C1-4C68-88EC-000000000005}") };
const QUuid SonstigeGuID { QStringLiteral("{277F58BF-E0C1-4C68-88EC-000000000013}") };

// Picks the block tag for a record type. The talk types and their tags must keep the same order
// without gaps, since the tag is found by offset: vkTalkHerr + 2 becomes vkTagTalkHerr + 2. All
// picture types share one tag, so a reader has to be told which picture type the file holds.
std::int32_t selectorOf(std::int32_t TypeID)
{
    switch (TypeID) {
    case vkBookFile:
    case vkRepoFile:
        return dbxTagFile;
    case vkBild:
    case vkTalkBild:
    case vkTalkBild2017:
    case vkMVBild:
        return dbxTagImage;
    case vkTalkHerr:
    case vkTalkLeit:
    case vkTalkFirm:
    case vkTalkMore:
    case vkTalkMail:
        return vkTagTalkHerr + (TypeID - vkTalkHerr);
    default:
        return dbxTagRecord;
    }
}

// The way back from tag to type. A file tag gives vkRepoFile, also for a record written as
// vkBookFile, and a tag without a rule here falls to DefaultType.
std::int32_t typeOfSelector(std::int32_t Tag, std::int32_t DefaultType, std::int32_t PictureType)
{
    if (Tag == dbxTagImage)
        return PictureType;
    if (Tag == dbxTagFile)
        return vkRepoFile;
    if (Tag >= vkTagTalkHerr && Tag <= vkTagTalkMail)
        return vkTalkHerr + (Tag - vkTagTalkHerr);
    return DefaultType;
}

std::unique_ptr<TSyncFullDataVK> newRecord(std::int32_t TypeID)
{
    // Zero and negative types are not passed to the factory; they fail like a type it does not
    // know, so the result is never null.
    std::unique_ptr<TSyncFullDataVK> record(TypeID > 0 ? CreateVarnokFullData(TypeID) : nullptr);
    if (!record)
        Fail(QStringLiteral("The file names no record type for type %1.").arg(TypeID));
    return record;
}

// The cache is emptied when the guard ends, whatever happened.
struct TEmptyCache
{
    TDropBoxRecordCache &Cache;
    ~TEmptyCache()
    {
        Cache.Clear();
        // Clear resets the refused mark but not this flag.
        Cache.DataChanged = false;
    }
};

QByteArray bytesOf(TStream &Stream)
{
    // The cast is unchecked, so Stream must really be a TMemoryStream.
    return static_cast<TMemoryStream &>(Stream).Data();
}

} // namespace

// ---- keys and cache ------------------------------------------------------------------------

QString DropBoxDataKey(std::int32_t TypeID, const QString &GuIDText)
{
    // These two rubrics get a fixed key whatever their GUID, so the cache can hold only one record
    // of each. Other keys are the type number, a bar and the GUID text in lower case, so the case
    // of the text makes no difference.
    if (TypeID == vkBautenstand)
        return QStringLiteral("10115|RubrStan");
    if (TypeID == vkSonstige)
        return QStringLiteral("10123|RubrSons");
    return QString::number(TypeID) + u'|' + GuIDText.toLower();
}

QString DropBoxDataKey(const TSyncFullDataVK &Record)
{
    return DropBoxDataKey(Record.DataInfo()->TypeID(), GuIDToText(Record.GuID()));
}

TDropBoxRecordCache::TDropBoxRecordCache() = default;
TDropBoxRecordCache::~TDropBoxRecordCache() = default;

TSyncFullDataVK *TDropBoxRecordCache::Find(const QString &Key) const
{
    const auto at = FIndex.constFind(Key);
    return at == FIndex.cend() ? nullptr : FEntries[*at].Record.get();
}

// The cache owns the record; the returned pointer survives further additions, since only the
// owning pointers move when the list grows, and ends with Remove or Clear.
TSyncFullDataVK *TDropBoxRecordCache::Add(std::unique_ptr<TSyncFullDataVK> Record)
{
    QString key = DropBoxDataKey(*Record);
    if (FIndex.contains(key)) {
        LogMessage(syncLogErrors, QStringLiteral("TSyncDropBoxStorage.ReadDataFile"),
            QStringLiteral("A second record under the key %1 was refused.").arg(key));
        Fail(QStringLiteral("The file holds two records under the key %1.").arg(key));
    }
    // The size before the push is the new entry's position, and the key must be copied into the
    // index before it is moved into the entry.
    FIndex.insert(key, FEntries.size());
    FEntries.push_back({ std::move(key), std::move(Record) });
    return FEntries.back().Record.get();
}

bool TDropBoxRecordCache::Remove(const QString &Key)
{
    const auto at = FIndex.constFind(Key);
    if (at == FIndex.cend())
        return false;
    const std::size_t index = *at;
    FEntries.erase(FEntries.begin() + std::ptrdiff_t(index));
    FIndex.erase(at);
    // Entries behind the removed one have moved up by one, so their positions follow: after
    // removing 1 from 0 to 3, the old 2 and 3 become 1 and 2.
    for (auto it = FIndex.begin(); it != FIndex.end(); ++it) {
        if (*it > index)
            --*it;
    }
    return true;
}

void TDropBoxRecordCache::Clear()
{
    FIndex.clear();
    FEntries.clear();
    // Clearing also lifts a refusal, so code that wants to keep it has to call SetRefused after
    // Clear.
    FRefused = false;
}

// ---- data files ----------------------------------------------------------------------------

TDropBoxFormats::TDropBoxFormats(
    TDropBoxRecordCache &Cache, TSyncDataContextVK *DataContext, float Version)
    : FCache(Cache)
    , FDataContext(DataContext)
    , FVersion(Version)
{
}

namespace {

// Reads one record's blocks after its selector; the record must end with its end block.
void readRecordBlocks(
    TSyncDataContextVK *DataContext, TSyncFullDataVK &Record, TSyncBinaryReader &Reader)
{
    // The block number must have grown, because a Read that took no block would leave the reader
    // on the old one, whose tag proves nothing about this record. The stamp tests below are
    // negated comparisons, so NaN is refused as well.
    const std::int32_t before = Reader.BlockNumber();
    Record.Read(DataContext, Reader);
    if (Reader.BlockNumber() <= before || Reader.BlockTag() != vkTagEnd)
        Fail(QStringLiteral("A record of type %1 has no end block.")
                 .arg(Record.DataInfo()->TypeID()));
    // Edit stamps that no date-time can hold would stop the file from being written again.
    if (!(Record.FMyEdit <= LastDateTime) || !(Record.FPcEdit.GetValue() <= LastDateTime))
        Fail(QStringLiteral("A record of type %1 has an edit stamp out of range.")
                 .arg(Record.DataInfo()->TypeID()));
}

// The tagged blocks of a data file after its version header.
void readDataBlocks(TSyncDataContextVK *DataContext, TDropBoxRecordCache &Cache,
    TSyncBinaryReader &Reader, std::int32_t DefaultType, std::int32_t PictureType,
    TSyncFullDataVK *Owner, std::int32_t OwnerTag)
{
    while (NextBlock(Reader)) {
        const std::int32_t tag = Reader.BlockTag();
        // Tested before the selector is turned into a type, so an owner's block never becomes a
        // cache record. With nullptr and 0, as ReadRubricFile passes them, blocks tagged 0 are
        // passed over.
        if (tag == OwnerTag) {
            if (Owner)
                readRecordBlocks(DataContext, *Owner, Reader);
            continue;
        }
        std::unique_ptr<TSyncFullDataVK> record
            = newRecord(typeOfSelector(tag, DefaultType, PictureType));
        readRecordBlocks(DataContext, *record, Reader);
        // A record without a GUID is kept only for the two single-record rubrics, which get their
        // fixed GUID; any other is dropped without an error.
        if (record->GuID().isNull()) {
            const std::int32_t type = record->DataInfo()->TypeID();
            if (type == vkBautenstand)
                record->SetGuID(BautenstandGuID);
            else if (type == vkSonstige)
                record->SetGuID(SonstigeGuID);
            else
                continue;
        }
        Cache.Add(std::move(record));
    }
}

// One record stream of the counted forms: a version, then blocks up to the record's end
// block or, below 2015.0, the plain 2014 layout. The stream is left after the end block.
void readCountedRecord(TSyncDataContextVK *DataContext, TStream &Stream, TSyncFullDataVK &Record)
{
    const float version = StreamReadSingle(TStreamSource(Stream));
    if (version < TDropBoxFormats::FormatVersion) {
        Record.Read_2014(DataContext, Stream);
        return;
    }
    // The version has already been taken off the stream, so it is handed to the reader.
    TSyncBinaryReader reader(&Stream, version);
    readRecordBlocks(DataContext, Record, reader);
    // Position minus the part of the block already read is the block's start, and adding its size
    // gives its end: at 120 with 4 of 10 bytes read, 126. The next record or count begins there.
    const std::int64_t end = Stream.Position() - reader.BlockPosition() + reader.BlockSize();
    Stream.Seek(end, TSeekOrigin::soBeginning);
}

void readCountedRecords(TSyncDataContextVK *DataContext, TDropBoxRecordCache &Cache,
    TStream &Stream, std::int32_t TypeID, const char *What)
{
    // Each record takes at least its 4-byte version, so a count of 10 is refused with fewer than
    // 40 bytes left.
    const std::int32_t count = ReadCount(Stream, MinRecordStream, What);
    for (std::int32_t i = 0; i < count; ++i) {
        std::unique_ptr<TSyncFullDataVK> record = newRecord(TypeID);
        readCountedRecord(DataContext, Stream, *record);
        Cache.Add(std::move(record));
    }
}

// A failed read leaves no record of the file behind and the cache refused.
template <class F> void readGuarded(TDropBoxRecordCache &Cache, const char *What, F &&Body)
{
    try {
        Guarded(What, std::forward<F>(Body));
    } catch (...) {
        // The order matters, as Clear would lift the refusal. The refusal then keeps WriteDataFile
        // from replacing the file with a partial set of records.
        Cache.Clear();
        Cache.DataChanged = false;
        Cache.SetRefused();
        throw;
    }
}

} // namespace

QByteArray TDropBoxFormats::WriteDataFile(
    TSyncFullDataVK *Owner, std::int32_t OwnerTag, bool Marker)
{
    if (FCache.Refused()) {
        // The records go but the refusal is set again, so another attempt to write fails too until
        // the cache is cleared or read anew by its user.
        FCache.Clear();
        FCache.SetRefused();
        Fail(QStringLiteral("The records of this file were not all read; it is not written."));
    }
    // The records are gone after a failed write as well, so the cache has to be filled again
    // before another attempt.
    TEmptyCache empty { FCache };
    TMemoryStream stream;
    // The marker stands before the version header, where ReadRubricFile looks for it. ReadDataFile
    // does not skip it, so a marked file has to be read as a rubric file. With an owner it is left
    // out even if requested.
    if (Marker && !Owner)
        stream.WriteInt32(dbxCountedFormMarker);
    {
        // The inner scope destroys the writer before the bytes are taken, so whatever it does at
        // its end is included.
        TSyncBinaryWriter writer(FVersion, &stream);
        if (Owner) {
            writer.AddBlock(OwnerTag);
            Owner->Write(FDataContext, writer);
        }
        for (int i = 0; i < FCache.Count(); ++i) {
            TSyncFullDataVK *record = FCache.At(i);
            writer.AddBlock(selectorOf(record->DataInfo()->TypeID()));
            record->Write(FDataContext, writer);
        }
        writer.EndBlock();
    }
    return stream.Data();
}

void TDropBoxFormats::ReadDataFile(TStream &Stream, std::int32_t DefaultType,
    std::int32_t PictureType, TSyncFullDataVK *Owner, std::int32_t OwnerTag)
{
    readGuarded(FCache, "TSyncDropBoxStorage.ReadDataFile", [&] {
        TSyncBinaryReader reader(&Stream);
        readDataBlocks(FDataContext, FCache, reader, DefaultType, PictureType, Owner, OwnerTag);
    });
}

void TDropBoxFormats::ReadRubricFile(
    TStream &Stream, std::int32_t RecordType, std::int32_t PictureType)
{
    readGuarded(FCache, "TSyncDropBoxStorage.ReadRubricFile", [&] {
        const std::int32_t first = StreamReadInt32(TStreamSource(Stream));
        if (first == dbxCountedFormMarker) {
            TSyncBinaryReader reader(&Stream);
            readDataBlocks(FDataContext, FCache, reader, RecordType, PictureType, nullptr, 0);
            return;
        }
        // Without the marker the four bytes were already the record count, so they are given back
        // for ReadCount. A first value of 3 thus means three records, followed by the count of
        // pictures.
        Stream.Seek(-4, TSeekOrigin::soCurrent);
        readCountedRecords(FDataContext, FCache, Stream, RecordType, "records");
        readCountedRecords(FDataContext, FCache, Stream, PictureType, "pictures");
    });
}

void TDropBoxFormats::ReadTalk2014File(TStream &Stream, TSyncFullTalk2014 &Talk)
{
    readGuarded(FCache, "TSyncDropBoxStorage.ReadTalk2014File", [&] {
        // The leading version decides the layout: below FormatVersion come the talk, a counted
        // list of items and one of pictures; from it on, tagged blocks with the talk as owner.
        const float version = StreamReadSingle(TStreamSource(Stream));
        if (version < FormatVersion) {
            Talk.Read_2014(FDataContext, Stream);
            readCountedRecords(FDataContext, FCache, Stream, vkTalkItem, "items");
            readCountedRecords(FDataContext, FCache, Stream, vkTalkBild, "pictures");
            return;
        }
        TSyncBinaryReader reader(&Stream, version);
        readDataBlocks(FDataContext, FCache, reader, vkTalkItem, vkTalkBild, &Talk, dbxTagTalk2014);
    });
}

// Writes only the two form report types and skips other records in the cache. The cache stays
// filled afterwards, unlike after WriteDataFile.
QByteArray TDropBoxFormats::WriteFormReportFile()
{
    TMemoryStream stream;
    {
        TSyncBinaryWriter writer(FVersion, &stream);
        for (int i = 0; i < FCache.Count(); ++i) {
            TSyncFullDataVK *record = FCache.At(i);
            const std::int32_t type = record->DataInfo()->TypeID();
            if (type != vkVHB411Repo && type != vkVHB411Data)
                continue;
            writer.AddBlock(type == vkVHB411Repo ? dbxTagVHB411Repo : dbxTagVHB411Data);
            record->Write(FDataContext, writer);
        }
        writer.EndBlock();
    }
    return stream.Data();
}

void TDropBoxFormats::ReadFormReportFile(TStream &Stream)
{
    readGuarded(FCache, "TSyncDropBoxStorage.ReadFormReportFile", [&] {
        TSyncBinaryReader reader(&Stream);
        while (NextBlock(reader)) {
            const std::int32_t tag = reader.BlockTag();
            // Blocks with other tags are passed over here, where readDataBlocks would try to read
            // them as the default type.
            if (tag != dbxTagVHB411Repo && tag != dbxTagVHB411Data)
                continue;
            std::unique_ptr<TSyncFullDataVK> record
                = newRecord(tag == dbxTagVHB411Repo ? vkVHB411Repo : vkVHB411Data);
            readRecordBlocks(FDataContext, *record, reader);
            if (!record->GuID().isNull())
                FCache.Add(std::move(record));
        }
    });
}

// ---- record streams ------------------------------------------------------------------------

QByteArray TDropBoxFormats::WriteRecordStream(TSyncFullDataVK &Record)
{
    TMemoryStream stream;
    Record.Write(FDataContext, stream, FVersion);
    return stream.Data();
}

void TDropBoxFormats::ReadRecordStream(TStream &Stream, TSyncFullDataVK &Record)
{
    // No cache takes part, so plain Guarded is enough and a failure refuses nothing; Record may
    // then be partly filled.
    Guarded("TSyncDropBoxStorage.ReadRecordStream",
        [&] { readCountedRecord(FDataContext, Stream, Record); });
}

// ---- envelope ------------------------------------------------------------------------------

QByteArray TDropBoxFormats::Seal(TEncryption &Cipher, const QByteArray &Plain)
{
    TMemoryStream source(Plain);
    TMemoryStream target;
    Cipher.Encrypt(source, target);
    return bytesOf(target);
}

std::unique_ptr<TMemoryStream> TDropBoxFormats::Open(TEncryption &Cipher, const QByteArray &File)
{
    auto plain = std::make_unique<TMemoryStream>();
    Guarded("TSyncDropBoxStorage.DownloadDecrypted", [&] {
        // An empty file is refused before the cipher sees it, so it cannot pass for a file without
        // records.
        if (File.isEmpty())
            Fail(QStringLiteral("The file is empty."));
        TMemoryStream source(File);
        Cipher.Decrypt(source, *plain);
    });
    // Decrypting leaves the position behind the last byte written, while the readers start at the
    // current position.
    plain->Seek(0, TSeekOrigin::soBeginning);
    return plain;
}

} // namespace synchronisation
