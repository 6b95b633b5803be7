// The writer of the index "books.meta" of a diary's Dropbox folder: the meta tree of all books
// as tagged blocks.
#include "sync/diary/DropBoxFormat.h"

#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/RegionalSettings.h"
#include "sync/core/CachePrefetch.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/diary/DropBoxFormatIndexTags.h"
#include "sync/diary/SyncFullDataVK.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncVarnokType.h"

#include <QtEndian>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <optional>

namespace synchronisation {

using namespace dropboxindex;
using platform::rtl::TDateTime;
using platform::rtl::TMemoryStream;

namespace {

// The bytes of the GUID's text after its count as the index writes it: 36 lower-case characters
// without braces, the empty GUID as the empty text. Bytes has room for 40; answers the count
// of bytes written.
std::int64_t guidTextBytes(const QUuid &Value, unsigned char *Bytes)
{
    if (Value.isNull()) {
        qToLittleEndian<std::int32_t>(0, Bytes);
        return 4;
    }
    qToLittleEndian<std::int32_t>(36, Bytes);
    // The two lower-case hex digits of each of the GUID's 16 bytes, the bytes in the order of
    // the text (the first three fields from their highest byte), then cut into its five
    // groups.
    const std::uint64_t head = std::uint64_t(qbswap(Value.data1))
        | std::uint64_t(qbswap(Value.data2)) << 32 | std::uint64_t(qbswap(Value.data3)) << 48;
    std::uint64_t tail;
    std::memcpy(&tail, Value.data4, sizeof tail);
    char digits[32];
#ifdef __SSE2__
    const __m128i bytes = _mm_set_epi64x(std::int64_t(tail), std::int64_t(head));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i low = _mm_and_si128(bytes, nibble);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
    // '0' + n, and 'a' - 10 + n above 9.
    const auto hex = [](__m128i Values) {
        const __m128i letters = _mm_and_si128(
            _mm_cmpgt_epi8(Values, _mm_set1_epi8(9)), _mm_set1_epi8('a' - '0' - 10));
        return _mm_add_epi8(_mm_add_epi8(Values, _mm_set1_epi8('0')), letters);
    };
    _mm_storeu_si128(reinterpret_cast<__m128i *>(digits), hex(_mm_unpacklo_epi8(high, low)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(digits + 16), hex(_mm_unpackhi_epi8(high, low)));
#else
    constexpr char Hex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        const unsigned byte = unsigned((i < 8 ? head >> (8 * i) : tail >> (8 * (i - 8))) & 0xFF);
        digits[2 * i] = Hex[byte >> 4];
        digits[2 * i + 1] = Hex[byte & 0xF];
    }
#endif
    char *out = reinterpret_cast<char *>(Bytes + 4);
    std::memcpy(out, digits, 8);
    std::memcpy(out + 9, digits + 8, 4);
    std::memcpy(out + 14, digits + 12, 4);
    std::memcpy(out + 19, digits + 16, 4);
    std::memcpy(out + 24, digits + 20, 12);
    out[8] = out[13] = out[18] = out[23] = '-';
    return 4 + 36;
}

// A report's date or time text as the date-time pattern ("dd/MM/yy", "hh:mm:ss") makes it:
// three two-digit fields with the separator between them are put together here, byte for
// byte as their QString would go; when a field has no two digits or the separator is no
// ASCII character, the pattern's own text. No value, no pattern: the empty text.
class TFieldsText
{
public:
    TFieldsText() = default;
    TFieldsText(const int (&Fields)[3], QChar Separator, const QString &Pattern, TDateTime Value,
        const platform::rtl::TFormatSettings &Formats)
    {
        FShort = Separator.unicode() < 0x80;
        for (int field : Fields)
            FShort = FShort && field >= 0 && field <= 99;
        if (!FShort) {
            FText = platform::rtl::FormatDateTime(Pattern, Value, Formats);
            return;
        }
        qToLittleEndian<std::int32_t>(8, FBytes);
        for (int i = 0; i < 3; ++i) {
            unsigned char *at = FBytes + 4 + 3 * i;
            at[0] = static_cast<unsigned char>('0' + Fields[i] / 10);
            at[1] = static_cast<unsigned char>('0' + Fields[i] % 10);
            if (i < 2)
                at[2] = static_cast<unsigned char>(Separator.unicode());
        }
    }
    // The most bytes the text takes with its count.
    std::int64_t Size() const
    {
        return FShort ? std::int64_t(sizeof FBytes) : TTaggedBlockRun::StringSize(FText);
    }
    bool Short() const { return FShort; }
    const unsigned char *Bytes() const { return FBytes; }
    const QString &Text() const { return FText; }

private:
    bool FShort = false;
    unsigned char FBytes[4 + 8] = {};
    QString FText;
};

// The index's own values on its tagged writer and on the block runs it writes most blocks in:
// the same calls on either.
template <class Base> class TIndexValues : public Base
{
public:
    using Base::Base;

    void WriteGuIDText(const QUuid &Value)
    {
        this->Commit(guidTextBytes(Value, this->Reserve(4 + 36)));
    }
    void WriteFieldsText(const TFieldsText &Text)
    {
        if (!Text.Short()) {
            this->WriteString(Text.Text());
            return;
        }
        std::memcpy(this->Reserve(Text.Size()), Text.Bytes(), std::size_t(Text.Size()));
        this->Commit(Text.Size());
    }
    // The bytes of TSyncBinaryWriter::WriteNullableTimeStamp.
    void WriteNullableTimeStamp(const TNullableDateTime &Value)
    {
        this->WriteTimeStamp(Value.GetValue(), true);
    }
};
using TIndexStreamWriter = TIndexValues<TSyncBinaryWriter>;
using TIndexRun = TIndexValues<TTaggedBlockRun>;

// The display text of an item, its own without a copy.
class TItemText
{
public:
    explicit TItemText(const TSyncMetaItem *Item)
        : FText(Item->OwnDisplayText().isEmpty() ? (FDefault = Item->DisplayText())
                                                 : Item->OwnDisplayText())
    {
    }
    TItemText(const TItemText &) = delete;
    TItemText &operator=(const TItemText &) = delete;
    operator const QString &() const { return FText; }
    std::int64_t Size() const { return TTaggedBlockRun::StringSize(FText); }

private:
    QString FDefault;
    const QString &FText;
};

// Bytes of the layouts' fixed parts: a block header, both stamps (at most), a GUID text.
constexpr std::int64_t HeaderSize = 8;
constexpr std::int64_t StampSize = 7;
constexpr std::int64_t GuIDSize = 4 + 36;

class TIndexWriter
{
public:
    explicit TIndexWriter(TIndexStreamWriter &Writer)
        : FWriter(Writer)
        , FFormats(platform::rtl::RegionalSettings())
    {
    }

    void Item(TSyncMetaItem *Item);
    // Hands the last blocks to the writer.
    void Done() { writer(); }

private:
    // Every child in its order; the children of a meta item are meta items. Walking a large
    // tree, most of the time goes into waiting for items, and the items below a child are
    // found only through the child: so the walk fetches ahead in stages, one level deeper the
    // nearer a sibling's turn comes. Ahead places before its turn an item is fetched; then its
    // list of children; then its first children; one place before its turn their texts and
    // their own first children. Each stage reads only what the stage before fetched.
    static constexpr qsizetype Ahead = 4;
    void children(TSyncMetaItem *Item)
    {
        const TDataClassNodeList &nodes = Item->ItemNodes();
        const qsizetype count = nodes.size();
        TDataClassNodeBase *const *at = nodes.constData();
        if (count > 0) {
            prefetchChildren(meta(at[0]));
            prefetchText(meta(at[0]));
        }
        if (count > 1)
            prefetchChildren(meta(at[1]));
        for (qsizetype i = 0; i < count; ++i) {
            if (i + Ahead < count)
                PrefetchObject(meta(at[i + Ahead]));
            if (i + 3 < count)
                PrefetchForRead(meta(at[i + 3])->ItemNodes().constData());
            if (i + 2 < count)
                prefetchChildren(meta(at[i + 2]));
            if (i + 1 < count) {
                const TSyncMetaItem *next = meta(at[i + 1]);
                prefetchText(next);
                prefetchGrandchildren(next);
            }
            this->Item(static_cast<TSyncMetaItem *>(at[i]));
        }
    }
    static const TSyncMetaItem *meta(const TDataClassNodeBase *Node)
    {
        return static_cast<const TSyncMetaItem *>(Node);
    }
    static void prefetchText(const TSyncMetaItem *Item)
    {
        PrefetchForRead(Item->OwnDisplayText().constData());
    }
    // The first Ahead children of an item that is in the cache.
    static void prefetchChildren(const TSyncMetaItem *Item)
    {
        const TDataClassNodeList &nodes = Item->ItemNodes();
        const qsizetype count = std::min(nodes.size(), Ahead);
        TDataClassNodeBase *const *at = nodes.constData();
        for (qsizetype i = 0; i < count; ++i)
            PrefetchObject(meta(at[i]));
    }
    // The texts and the first children of the first Ahead children of an item whose children
    // are in the cache.
    static void prefetchGrandchildren(const TSyncMetaItem *Item)
    {
        const TDataClassNodeList &nodes = Item->ItemNodes();
        const qsizetype count = std::min(nodes.size(), Ahead);
        TDataClassNodeBase *const *at = nodes.constData();
        for (qsizetype i = 0; i < count; ++i) {
            prefetchText(meta(at[i]));
            prefetchChildren(meta(at[i]));
        }
    }
    // Most blocks go into a block run, which takes the writer's buffer as far as it has room
    // and then begins again; the writer is called only for large values and the rarer items.
    // The blocks Write puts on its argument (the run or the writer) take at most Size bytes.
    template <class F> void blocks(std::int64_t Size, F &&Write)
    {
        if (Size > TIndexRun::MaxSize) {
            Write(writer());
            return;
        }
        if (!FRun || FRun->Left() < Size) {
            if (FRun)
                FRun->Done();
            FRun.emplace(FWriter, Size);
        }
        Write(*FRun);
    }
    void addBlock(std::int32_t Tag)
    {
        blocks(HeaderSize, [&](auto &Out) { Out.AddBlock(Tag); });
    }
    // The writer, with the run's blocks handed to it.
    TIndexStreamWriter &writer()
    {
        if (FRun) {
            FRun->Done();
            FRun.reset();
        }
        return FWriter;
    }

    // The shared layouts, on the writer or a run. The stamps block takes StampsSize bytes.
    static constexpr std::int64_t StampsSize = HeaderSize + 2 * StampSize;
    template <class S> static void stamp(S &Out, TDateTime Value)
    {
        Out.WriteTimeStamp(positive(Value), true);
    }
    template <class S> static void stamps(S &Out, const TSyncMetaItem *Item)
    {
        Out.AddBlock(tagStamps);
        stamp(Out, Item->MyEditTime());
        stamp(Out, Item->PcEditTime());
    }
    // Sort, both stamps (as date-times or time stamps) and GUID, the head of reports,
    // minutes and defect-tracking items.
    template <class S>
    static void sortStampsGuID(S &Out, const TSyncMetaItem *Item, bool TimeStamps)
    {
        Out.WriteInt32(Item->Sort());
        if (TimeStamps) {
            stamp(Out, Item->MyEditTime());
            stamp(Out, Item->PcEditTime());
        } else {
            Out.WriteDateTime(Item->MyEditTime());
            Out.WriteDateTime(Item->PcEditTime());
        }
        Out.WriteGuIDText(Item->GuID());
    }
    // The record's blocks up to its children: its head and its stamps.
    static constexpr std::int64_t Record2015Size
        = HeaderSize + 4 + GuIDSize + 8 + 8 + 8 + StampsSize;
    template <class S>
    static void record2015Head(
        S &Out, std::int32_t Tag, const TSyncMetaItem *Item, const QString &Text)
    {
        Out.AddBlock(Tag);
        Out.WriteInt32(Item->Sort());
        Out.WriteGuIDText(Item->GuID());
        Out.WriteDateTime(Item->MyEditTime());
        Out.WriteDateTime(Item->PcEditTime());
        Out.WriteString(Text);
        Out.WriteInt64(0);
        stamps(Out, Item);
    }
    void record2015(std::int32_t Tag, TSyncMetaItem *Item, bool WithChildren)
    {
        const bool leaf = !WithChildren || Item->ItemNodes().isEmpty();
        const TItemText text(Item);
        blocks(Record2015Size + text.Size() + (leaf ? HeaderSize : 0), [&](auto &Out) {
            record2015Head(Out, Tag, Item, text);
            if (leaf)
                Out.AddBlock(tagItemEnd);
        });
        if (leaf)
            return;
        children(Item);
        addBlock(tagItemEnd);
    }
    void record2017(std::int32_t Tag, TSyncMetaItem *Item, bool WithChildren)
    {
        TIndexStreamWriter &W = writer();
        W.AddBlock(Tag);
        W.WriteInt32(Item->Sort());
        W.WriteGuIDText(Item->GuID());
        stamp(W, Item->MyEditTime());
        stamp(W, Item->PcEditTime());
        W.WriteString(TItemText(Item));
        if (WithChildren)
            children(Item);
        addBlock(tagItemEnd);
    }
    void mvItem(std::int32_t Tag, TSyncMetaItem *Item)
    {
        TIndexStreamWriter &W = writer();
        W.AddBlock(Tag);
        sortStampsGuID(W, Item, false);
        W.WriteString(TItemText(Item));
        stamps(W, Item);
    }
    void book(TSyncMetaItem *Item);
    void repo(TSyncMetaRepo *Repo);
    void talk(TSyncMetaTalk *Talk);
    void vhb411(TSyncMetaVHB411Repo *Repo);
    TFieldsText dateText(TDateTime Value) const;
    TFieldsText timeText(TDateTime Value) const;

    TIndexStreamWriter &FWriter;
    std::optional<TIndexRun> FRun;
    const platform::rtl::TFormatSettings FFormats;
};

void TIndexWriter::Item(TSyncMetaItem *Item)
{
    const std::int32_t type = Item->TypeID();
    if (type >= vkMetaRubrikAlge && type <= vkMetaRubrikLast) {
        // The general group (ID 0) is carried by the report's own blocks.
        if (Item->ID() <= 0)
            return;
        blocks(HeaderSize + 4, [&](auto &Out) {
            Out.AddBlock(tagRubrik);
            Out.WriteInt32(std::int32_t(Item->ID()));
        });
        children(Item);
        return;
    }
    if (isRubricRecord(type)) {
        record2015(dbxTagRecord, Item, true);
        return;
    }
    switch (type) {
    case vkBook:
    case vkBookVHB411:
        book(Item);
        return;
    case vkRepo:
        if (auto *repo = dynamic_cast<TSyncMetaRepo *>(Item)) {
            this->repo(repo);
            return;
        }
        break;
    case vkBild:
        record2015(dbxTagImage, Item, false);
        return;
    case vkRepoFile: {
        TIndexStreamWriter &W = writer();
        W.AddBlock(dbxTagFile);
        stamp(W, Item->MyEditTime());
        stamp(W, Item->PcEditTime());
        W.WriteGuIDText(Item->GuID());
        W.WriteString(TItemText(Item));
        W.AddBlock(tagItemEnd);
        return;
    }
    case vkTalk2014:
    case vkTalk2017:
        if (auto *talk = dynamic_cast<TSyncMetaTalk *>(Item)) {
            this->talk(talk);
            return;
        }
        break;
    case vkTalkItem:
        record2015(tagTalkRecord, Item, true);
        return;
    case vkTalkBild:
        record2015(tagTalkImage, Item, false);
        return;
    case vkTalkItem2017:
        record2017(tagTalkRecord, Item, true);
        return;
    case vkTalkBild2017:
        record2017(tagTalkImage, Item, false);
        return;
    case vkTalkHerr:
    case vkTalkLeit:
    case vkTalkFirm:
    case vkTalkMore:
    case vkTalkMail:
        record2017(vkTagTalkHerr + (type - vkTalkHerr), Item, false);
        return;
    case vkVHB411Repo:
        if (auto *repo = dynamic_cast<TSyncMetaVHB411Repo *>(Item)) {
            vhb411(repo);
            return;
        }
        break;
    case vkVHB411Data:
        record2017(dbxTagVHB411Data, Item, false);
        return;
    case vkKontakt: {
        TIndexStreamWriter &W = writer();
        W.AddBlock(tagContact);
        W.WriteDateTime(Item->MyEditTime());
        W.WriteDateTime(Item->PcEditTime());
        W.WriteGuIDText(Item->GuID());
        W.WriteString(TItemText(Item));
        stamps(W, Item);
        W.AddBlock(tagContactEnd);
        return;
    }
    case vkMetaMVRoot:
        addBlock(tagMVRoot);
        children(Item);
        addBlock(tagMVRootEnd);
        return;
    case vkMVPlan:
        mvItem(tagMVPlan, Item);
        addBlock(tagMVPlanEnd);
        return;
    case vkMVMangel:
        mvItem(dbxTagMVMangel, Item);
        children(Item);
        addBlock(tagMVItemEnd);
        return;
    case vkMVBild:
        mvItem(tagMVBild, Item);
        addBlock(tagMVBildEnd);
        return;
    case vkMVMarker: {
        mvItem(tagMVMarker, Item);
        TIndexStreamWriter &W = writer();
        W.AddBlock(tagDataEx1);
        W.WriteInt32(Item->TagInt());
        W.AddBlock(tagMVMarkerEnd);
        return;
    }
    default:
        break;
    }
    children(Item);
}

void TIndexWriter::book(TSyncMetaItem *Item)
{
    auto *book = dynamic_cast<TSyncMetaBook *>(Item);
    if (!book) {
        children(Item);
        return;
    }
    const bool diary = book->TypeID() == vkBook;
    TIndexStreamWriter &W = writer();
    W.AddBlock(diary ? tagBook : tagBookVHB411);
    W.WriteInt32(book->Sort());
    W.WriteGuIDText(book->GuID());
    W.WriteString(book->Name());
    W.WriteInt64(0);
    if (book->HasProjektNummer()) {
        W.AddBlock(tagProjektNummer);
        W.WriteString(book->ProjektNummer());
    }
    if (diary && book->HasDataEx2()) {
        W.AddBlock(tagDataEx2);
        W.WriteNullableTimeStamp(book->MyTextEdit());
        W.WriteNullableTimeStamp(book->PcTextEdit());
    }
    children(book);
    addBlock(tagBookEnd);
}

void TIndexWriter::repo(TSyncMetaRepo *Repo)
{
    // The texts first, in the order the blocks hold them. A report without date writes no
    // date text, which reads back as no date.
    const TFieldsText date = Repo->Date() > 0 ? dateText(Repo->Date()) : TFieldsText();
    const TFieldsText from = timeText(Repo->From());
    const TFieldsText till = timeText(Repo->Till());
    // The first child of each person type, in one pass over the general group.
    const TSyncMetaItem *persons[3] = { nullptr, nullptr, nullptr };
    if (const TSyncMetaItem *general = Repo->AlgeItem()) {
        for (TDataClassNodeBase *child : general->ItemNodes()) {
            const std::int32_t type = child->TypeID();
            const int at = type == vkRepoHerr ? 0
                : type == vkRepoLeit          ? 1
                : type == vkRepoSige          ? 2
                                              : -1;
            if (at >= 0 && !persons[at])
                persons[at] = static_cast<const TSyncMetaItem *>(child);
        }
    }
    const bool dataEx1 = Repo->HasDataEx1();
    const std::int64_t size = HeaderSize + 4 + 8 + 8 + GuIDSize
        + TTaggedBlockRun::StringSize(Repo->SortName()) + date.Size() + from.Size() + till.Size()
        + 4 + StampsSize + (dataEx1 ? HeaderSize + 4 * StampSize : 0) + HeaderSize + 6 * 8
        + HeaderSize + 6 * StampSize;
    blocks(size, [&](auto &Out) {
        Out.AddBlock(tagRepo);
        sortStampsGuID(Out, Repo, false);
        Out.WriteString(Repo->SortName());
        Out.WriteFieldsText(date);
        Out.WriteFieldsText(from);
        Out.WriteFieldsText(till);
        Out.WriteInt32(Repo->Closed() ? 1 : 0);
        stamps(Out, Repo);
        if (dataEx1) {
            Out.AddBlock(tagDataEx1);
            Out.WriteNullableTimeStamp(Repo->MyNumEdit());
            Out.WriteNullableTimeStamp(Repo->PcNumEdit());
            Out.WriteNullableTimeStamp(Repo->MyErfEdit());
            Out.WriteNullableTimeStamp(Repo->PcErfEdit());
        }
        Out.AddBlock(tagBauhlsDates);
        for (const TSyncMetaItem *person : persons) {
            Out.WriteDateTime(person ? person->MyEditTime() : 0);
            Out.WriteDateTime(person ? person->PcEditTime() : 0);
        }
        Out.AddBlock(tagBauhlsStamps);
        for (const TSyncMetaItem *person : persons) {
            stamp(Out, person ? person->MyEditTime() : 0);
            stamp(Out, person ? person->PcEditTime() : 0);
        }
    });
    children(Repo);
    addBlock(tagRepoEnd);
}

// The report's date as "dd/MM/yy" with the settings' date separator.
TFieldsText TIndexWriter::dateText(TDateTime Value) const
{
    int year = 0, month = 0, day = 0;
    platform::rtl::DecodeDate(Value, year, month, day);
    return TFieldsText({ day, month, year % 100 }, FFormats.DateSeparator,
        QStringLiteral("dd/MM/yy"), Value, FFormats);
}

// A time of the report as "hh:mm:ss" with the settings' time separator.
TFieldsText TIndexWriter::timeText(TDateTime Value) const
{
    int hour = 0, min = 0, sec = 0, msec = 0;
    platform::rtl::DecodeTime(Value, hour, min, sec, msec);
    return TFieldsText(
        { hour, min, sec }, FFormats.TimeSeparator, QStringLiteral("hh:mm:ss"), Value, FFormats);
}

void TIndexWriter::talk(TSyncMetaTalk *Talk)
{
    const bool y2014 = Talk->TypeID() == vkTalk2014;
    TIndexStreamWriter &W = writer();
    W.AddBlock(y2014 ? dbxTagTalk2014 : dbxTagTalk2017);
    sortStampsGuID(W, Talk, !y2014);
    W.WriteString(Talk->SortName());
    W.WriteString(Talk->DateText());
    if (y2014) {
        stamps(W, Talk);
    } else {
        W.AddBlock(tagDataEx1);
        W.WriteBool(Talk->Closed());
    }
    children(Talk);
    addBlock(tagTalkEnd);
}

void TIndexWriter::vhb411(TSyncMetaVHB411Repo *Repo)
{
    TIndexStreamWriter &W = writer();
    W.AddBlock(dbxTagVHB411Repo);
    W.WriteInt32(Repo->Sort());
    W.WriteGuIDText(Repo->GuID());
    stamp(W, Repo->MyEditTime());
    stamp(W, Repo->PcEditTime());
    W.WriteString(Repo->SortName());
    stamp(W, Repo->SortDate());
    W.WriteString(Repo->Time());
    W.WriteInt32(Repo->Closed() ? 1 : 0);
    children(Repo);
    addBlock(tagRepoEnd);
}

} // namespace

QByteArray TDropBoxFormats::WriteIndex(TSyncMetaItem *Root)
{
    TMemoryStream stream;
    stream.WriteInt32(dbxCountedFormMarker);
    {
        TIndexStreamWriter writer(FVersion, &stream);
        if (Root) {
            TIndexWriter index(writer);
            index.Item(Root);
            index.Done();
        }
        writer.EndBlock();
    }
    return stream.Data();
}

} // namespace synchronisation
