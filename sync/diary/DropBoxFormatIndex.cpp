// The reader of the index "books.meta" of a diary's Dropbox folder: the meta tree of all books
// as tagged blocks and in its older counted form.
#include "sync/diary/DropBoxFormat.h"

#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/diary/DropBoxFormatBlocks.h"
#include "sync/diary/DropBoxFormatIndexTags.h"
#include "sync/diary/SyncFullDataVK.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

#include <QtEndian>

#include <array>
#include <memory>
#include <utility>

namespace synchronisation {

using namespace dropboxformat;
using namespace dropboxindex;
using platform::rtl::TDateTime;
using platform::rtl::TStream;

namespace {

constexpr std::int32_t BooksGroupTypeID = vkMetaBooks;
// 9999-12-31 23:59:59.999, the last day a date-time of the formats can hold.
constexpr double LastDateTime = 2958465.99999999;

// Smallest entries of the counted form, for the checks of its counts.
constexpr std::int64_t MinLegacyBook = 4 + 4 + 4 + 4 + 8 + 4 + 4;
// Adds up to 58 bytes, in the order TLegacyReader::repo reads them: the sort number, two
// date-times, the length prefixes of five texts (GUID, name, date, from, till), the closed value
// and fourteen flag bytes of which none announces a list. A field added to that reader must be
// added here as well.
constexpr std::int64_t MinLegacyRepo = 4 + 8 + 8 + 5 * 4 + 4 + 14;
// 40 bytes: sort number, two date-times, three length prefixes (GUID, name, date), then the counts
// of the item list and the picture list, both of which are present even when they are zero.
constexpr std::int64_t MinLegacyTalk = 4 + 8 + 8 + 3 * 4 + 4 + 4;
// 36 bytes, the same for records, items and pictures because TLegacyReader::items reads them all:
// sort number, GUID length, two date-times, caption length and the Int64 that is dropped.
constexpr std::int64_t MinLegacyItem = 4 + 4 + 8 + 8 + 4 + 8;

// Looks at the direct children and returns the first one of the type. A null parent gives null, so
// the result of a failed group look-up can be passed in unchecked.
TSyncMetaItem *childOfType(TSyncMetaItem *Parent, std::int32_t TypeID)
{
    for (int i = 0; Parent && i < Parent->ItemCount(); ++i) {
        if (Parent->Items(i)->TypeID() == TypeID)
            return Parent->Items(i);
    }
    return nullptr;
}

// The report's groups by rubric number. The report makes its groups as its own children:
// they are looked for there first, the first child of each group type taken in one pass over
// them, and only then the whole report is searched as the common look-up does, so that a
// report without its group finds what that finds. The reader adds no groups to the report, so
// the pass holds for all of its rubric blocks.
class TReportGroups
{
public:
    explicit TReportGroups(TSyncMetaItem *Report)
        : FReport(Report)
    {
    }
    // Turns the rubric number of the file into a group type and then into the group. Numbers 0 to
    // 14 count up from vkMetaRubrikAlge and 18 stands for vkMetaRubrikLast; 15, for example, names
    // no group and gives null, which makes the caller drop the records that follow.
    TSyncMetaItem *Find(std::int32_t Number)
    {
        std::int32_t type = 0;
        if (Number >= 0 && Number <= 14)
            type = vkMetaRubrikAlge + Number;
        else if (Number == 18)
            type = vkMetaRubrikLast;
        else
            return nullptr;
        // The table is filled at the first look-up with a valid number, so a report without rubric
        // blocks costs no pass. Children whose type lies outside the range are skipped, and a slot
        // already taken is not overwritten, which keeps the first child of a type.
        if (!FKnown) {
            for (TDataClassNodeBase *child : FReport->ItemNodes()) {
                const std::int32_t at = child->TypeID() - vkMetaRubrikAlge;
                if (at >= 0 && at < std::int32_t(FGroups.size()) && !FGroups[std::size_t(at)])
                    FGroups[std::size_t(at)] = static_cast<TSyncMetaItem *>(child);
            }
            FKnown = true;
        }
        if (TSyncMetaItem *group = FGroups[std::size_t(type - vkMetaRubrikAlge)])
            return group;
        // This result is not put into the table, so a group missing among the direct children is
        // searched for again at the next block of its rubric.
        return GetRubrikRoot(FReport, Number);
    }

private:
    TSyncMetaItem *FReport;
    bool FKnown = false;
    // Indexed by the type ID minus vkMetaRubrikAlge: rubric 3 sits in slot 3, rubric 18 in the
    // last slot. The pointers are borrowed from the report's tree, so the table must not outlive
    // the report.
    std::array<TSyncMetaItem *, vkMetaRubrikLast - vkMetaRubrikAlge + 1> FGroups {};
};

// ---- reader of the tagged form -------------------------------------------------------------

// The report's date text: "dd?MM?yy" with any separators, as the writer makes it under any
// locale, is a day of the years 2000 to 2099; an empty text is no date; every other text
// goes the common way.
TDateTime parseIndexDate(const QString &Text)
{
    if (Text.isEmpty())
        return 0;
    // The length alone decides the way: a text of another length goes to ParseDateText, while
    // eight characters that make no valid day raise the format error below and are not tried
    // again.
    if (Text.size() != 8)
        return ParseDateText(Text);
    // Reads two decimal digits at a position and refuses anything else, signs and blanks included.
    // The callers use positions 0, 3 and 6, so the characters at 2 and 5 are never looked at and
    // may be any separator.
    auto digits = [&](int At, int &Value) {
        const QChar a = Text.at(At), b = Text.at(At + 1);
        if (a < u'0' || a > u'9' || b < u'0' || b > u'9')
            return false;
        Value = (a.unicode() - u'0') * 10 + (b.unicode() - u'0');
        return true;
    };
    int day = 0, month = 0, year = 0;
    TDateTime value = 0;
    // "05.03.21" gives day 5, month 3 and year 2021; "31.02.21" has good digits but is refused by
    // TryEncodeDate.
    if (!digits(0, day) || !digits(3, month) || !digits(6, year)
        || !platform::rtl::TryEncodeDate(2000 + year, month, day, value))
        Fail(QStringLiteral("The report date \"%1\" is no date.").arg(Text));
    return value;
}

// Walks the tagged form by recursive descent. A method is called while the opening block of its
// item is current, reads the head from it, and for items with an end block goes on until that
// block is current, so the caller's next step lands on the following item. A null parent means
// read and drop: the blocks are still consumed and checked, as the position in the stream depends
// on it, but no item is made.
class TIndexReader
{
public:
    // The log level and the year check are asked once per index. This spares the calls for each
    // item and keeps one read consistent from its first book to its last.
    TIndexReader(TSyncBinaryReader &Reader)
        : R(Reader)
        , FDebug(CurrentLogLevel() == syncLogDebug)
        , FFrom2015(TAppContext::MinYear(2015))
    {
    }

    void Books(TSyncMetaItem *Books);

private:
    void caption(const QString &Caption)
    {
        if (FDebug)
            LogCaption(syncLogDebug, Caption);
    }
    void checkEnd() { CheckBlockEnd(R); }
    TDateTime dateTime()
    {
        const TDateTime value = R.ReadDateTime();
        // Written as a negated comparison so that a NaN is refused too: it compares false with
        // everything and would slip through "value > LastDateTime". There is no lower bound here.
        if (!(value <= LastDateTime))
            Fail(QStringLiteral("A date-time of block %1 is out of range.").arg(R.BlockTag()));
        return value;
    }
    bool takeFieldsText(bool Date, TDateTime &Value);
    QUuid requiredGuID()
    {
        const QUuid value = ReadGuIDText(R);
        if (value.isNull())
            Fail(QStringLiteral("An item of block %1 has no GUID.").arg(R.BlockTag()));
        return value;
    }
    // Reads the blocks after the current one up to End, handing each to Take; blocks Take
    // does not know are passed over. The file ending first is a format error.
    template <class F> void until(std::int32_t End, F &&Take)
    {
        // Take may itself read a whole nested item, with end block and all, before it returns; the
        // loop then goes on behind it. That is why the tag is fetched anew in each round and why
        // nested items may share an end tag such as tagItemEnd with the item around them.
        for (;;) {
            if (!NextBlock(R))
                Fail(QStringLiteral("The index ends before block %1.").arg(End));
            const std::int32_t tag = R.BlockTag();
            if (tag == End)
                return;
            Take(tag);
        }
    }
    // Both stamps are read and checked even for a null item, and they are set only after the
    // check, so values read from beyond the block never reach an item. They replace the times
    // given by the item's head.
    void stamps(TSyncMetaItem *Item)
    {
        const TNullableDateTime my = R.ReadNullableTimeStamp();
        const TNullableDateTime pc = R.ReadNullableTimeStamp();
        checkEnd();
        if (Item) {
            Item->SetMyEditTime(my.GetValue());
            Item->SetPcEditTime(pc.GetValue());
        }
    }
    // The shared heads; the item is made only when there is a parent to take it.
    TSyncMetaItem *record2015(TSyncMetaItem *Parent, std::int32_t TypeID);
    TSyncMetaItem *record2017(TSyncMetaItem *Parent, std::int32_t TypeID);
    TSyncMetaItem *mvItem(TSyncMetaItem *Parent, std::int32_t TypeID, bool SortByPosition);
    // For blocks that are a whole item by themselves, with no end block after them. Calling until
    // after such a block would swallow the following items up to some later end block.
    void flat(TSyncMetaItem *Parent, std::int32_t TypeID) { record2015(Parent, TypeID); }

    void book(TSyncMetaItem *Books, std::int32_t TypeID);
    void repo(TSyncMetaBook *Book);
    void repoRecord(TSyncMetaItem *Parent, std::int32_t TypeID);
    void repoImage(TSyncMetaItem *Parent);
    void repoFile(TSyncMetaItem *Parent);
    void talk2015(TSyncMetaBook *Book);
    void talk2017(TSyncMetaBook *Book);
    void record2017Item(TSyncMetaItem *Parent);
    void image2017(TSyncMetaItem *Parent);
    void repoVHB411(TSyncMetaBook *Book);
    void contact(TSyncMetaItem *Parent);
    void mv(TSyncMetaBook *Book);
    void mvMarker(TSyncMetaItem *Parent);
    // An item whose blocks hold its stamps only, up to End.
    void stampsUntil(TSyncMetaItem *Item, std::int32_t End)
    {
        until(End, [&](std::int32_t Tag) {
            if (Tag == tagStamps)
                stamps(Item);
        });
    }

    TSyncBinaryReader &R;
    const bool FDebug;
    const bool FFrom2015;
};

// A report's date ("dd?MM?yy", see parseIndexDate) or time ("hh:mm:ss", as ParseTimeText
// reads it) of eight ASCII bytes that make a valid value, taken straight out of a stream held
// in memory; false (nothing read) for any other text, which then goes the common way.
bool TIndexReader::takeFieldsText(bool Date, TDateTime &Value)
{
    if (R.BlockNumber() < 0)
        return false;
    // The twelve bytes are the length prefix and the eight characters. Look leaves the position
    // alone, so each return of false before Take lets the caller read the same text again with
    // ReadString.
    const TStreamSource source = TStreamSource::Direct(*R.Stream());
    const char *bytes = source.Look(4 + 8);
    if (!bytes || qFromLittleEndian<std::int32_t>(bytes) != 8)
        return false;
    const unsigned char *text = reinterpret_cast<const unsigned char *>(bytes + 4);
    int fields[3] = { 0, 0, 0 };
    // The prefix counts bytes, and the fields are found at fixed byte offsets 0, 3 and 6. Both
    // agree with the characters only while each of them is a single byte.
    for (int i = 0; i < 8; ++i) {
        if (text[i] >= 0x80)
            return false;
    }
    // A time with a blank after its minutes has no seconds.
    const int count = !Date && text[5] == ' ' ? 2 : 3;
    for (int i = 0; i < count; ++i) {
        // The subtraction is unsigned, so a character below '0' wraps to a huge number and the
        // single test against 9 catches both sides of the digit range.
        const unsigned a = text[3 * i] - unsigned('0'), b = text[3 * i + 1] - unsigned('0');
        if (a > 9 || b > 9)
            return false;
        fields[i] = int(a * 10 + b);
    }
    // The fields stand in text order, so a date passes them in reverse: "05.03.21" becomes 2021,
    // 3, 5. A time passes them as they are: "14:30:15" becomes 14, 30, 15, and with a blank at
    // offset 5 the seconds keep their initial 0.
    const bool valid = Date
        ? platform::rtl::TryEncodeDate(2000 + fields[2], fields[1], fields[0], Value)
        : platform::rtl::TryEncodeTime(fields[0], fields[1], fields[2], 0, Value);
    // An invalid value is no error yet. The caller reads the text the common way, which sets the
    // value anew or raises the error with the text in it.
    if (!valid)
        return false;
    source.Take(4 + 8);
    return true;
}

void TIndexReader::Books(TSyncMetaItem *Books)
{
    // Blocks between the books that open neither kind of book are passed over. The loop ends at
    // the clean end of the stream; leftover bytes raise the format error in NextBlock.
    while (NextBlock(R)) {
        if (R.BlockTag() == tagBook)
            book(Books, vkBook);
        else if (R.BlockTag() == tagBookVHB411)
            book(Books, vkBookVHB411);
    }
}

// Head of a 2015 item. All values are read and the block end checked before the item is made, so a
// short block leaves no item behind. The result is null when the item was dropped, and callers
// hand that null on as the parent of the nested items, which drops those as well.
TSyncMetaItem *TIndexReader::record2015(TSyncMetaItem *Parent, std::int32_t TypeID)
{
    const std::int32_t sort = R.ReadInt32();
    const QUuid guid = ReadGuIDText(R);
    const TDateTime my = dateTime();
    const TDateTime pc = dateTime();
    QString text = R.ReadString();
    // The value is not kept, but reading it moves the block position, so that the check on the
    // next line also refuses a block too short to hold it.
    R.ReadInt64();
    checkEnd();
    // The type is 0 when a record comes before any rubric block or after a rubric number without a
    // group, because repo then has no child type to give.
    if (!Parent || TypeID <= 0)
        return nullptr;
    return TSyncMetaItem::CreateItem(Parent, TypeID, 0, sort, my, pc, guid, std::move(text));
}

// Differs from record2015 in the layout: the times are time stamps instead of date-times, and no
// Int64 follows the text. Reading one layout with the other's method would shift all values after
// the GUID.
TSyncMetaItem *TIndexReader::record2017(TSyncMetaItem *Parent, std::int32_t TypeID)
{
    const std::int32_t sort = R.ReadInt32();
    const QUuid guid = ReadGuIDText(R);
    const TDateTime my = R.ReadTimeStamp();
    const TDateTime pc = R.ReadTimeStamp();
    QString text = R.ReadString();
    checkEnd();
    if (!Parent)
        return nullptr;
    return TSyncMetaItem::CreateItem(Parent, TypeID, 0, sort, my, pc, guid, std::move(text));
}

TSyncMetaItem *TIndexReader::mvItem(TSyncMetaItem *Parent, std::int32_t TypeID, bool SortByPosition)
{
    const std::int32_t sort = R.ReadInt32();
    const TDateTime my = dateTime();
    const TDateTime pc = dateTime();
    // A defect must have a GUID; plans and pictures pass with an empty one. The GUID stands after
    // the times here, unlike in record2015.
    const QUuid guid = TypeID == vkMVMangel ? requiredGuID() : ReadGuIDText(R);
    QString text = R.ReadString();
    checkEnd();
    if (!Parent)
        return nullptr;
    // With SortByPosition the sort number of the file is read but not used: the item gets the
    // number of children its parent has so far, so the third plan gets 2. Defects and pictures
    // keep the number from the file.
    return TSyncMetaItem::CreateItem(Parent, TypeID, 0, SortByPosition ? Parent->ItemCount() : sort,
        my, pc, guid, std::move(text));
}

// Reads both kinds of book, which share the head and the end block. TypeID decides the data info
// the book is made with and which of the blocks inside it are understood.
void TIndexReader::book(TSyncMetaItem *Books, std::int32_t TypeID)
{
    const bool diary = TypeID == vkBook;
    caption(diary ? QStringLiteral("TSyncDropBoxStorage.ReadBook_2015")
                  : QStringLiteral("TSyncDropBoxStorage.ReadBook_VHB411"));
    const std::int32_t sort = R.ReadInt32();
    const QUuid guid = requiredGuID();
    const QString name = R.ReadString();
    R.ReadInt64();
    checkEnd();
    // The book is created under Books before its own blocks are read, since those need it as their
    // parent. When one of them fails, the half-filled book goes away with the whole group that
    // ParseIndex still owns.
    auto *book = new TSyncMetaBook(TDataInfo::Get(TypeID), false, Books, 0, sort, guid, name, 0, 0,
        0, QString(), QString(), 0, 0, 0, QString(), QString(), 0, false);
    book->AddStaticChilds();
    // The first switch takes the blocks that both kinds of book may hold and returns; what is left
    // is told apart by the kind of book, so a tagRepo block means a report in a diary and nothing
    // in the other kind.
    until(tagBookEnd, [&](std::int32_t Tag) {
        switch (Tag) {
        case tagBookRepoNum: {
            const std::int32_t last = R.ReadInt32();
            checkEnd();
            book->RepoNumbering().LastNum = last;
            return;
        }
        case tagProjektNummer: {
            const QString number = R.ReadString();
            checkEnd();
            book->SetProjektNummer(number);
            return;
        }
        case tagContact:
            // When the year check fails, contacts and the defect tree below are read with a null
            // parent: their blocks are consumed up to the end block and no items appear in the
            // tree.
            contact(FFrom2015 ? book->Contacts() : nullptr);
            return;
        case tagMVRoot:
            mv(FFrom2015 ? book : nullptr);
            return;
        case dbxTagTalk2017:
            talk2017(book);
            return;
        default:
            break;
        }
        if (diary) {
            switch (Tag) {
            case tagRepo:
                repo(book);
                return;
            case dbxTagTalk2014:
                talk2015(book);
                return;
            case tagDataEx1:
                caption(QStringLiteral("TSyncDropBoxStorage.ReadBook_2015 -> BINTAG_DATA_EX1"));
                // The four stamps are read and dropped; reading them lets the check below refuse a
                // block that is too short. In a report the same tag carries stamps that are kept.
                for (int i = 0; i < 4; ++i)
                    R.ReadNullableTimeStamp();
                checkEnd();
                return;
            case tagDataEx2: {
                caption(QStringLiteral("TSyncDropBoxStorage.ReadBook_2015 -> BINTAG_DATA_EX2"));
                const TNullableDateTime my = R.ReadNullableTimeStamp();
                const TNullableDateTime pc = R.ReadNullableTimeStamp();
                checkEnd();
                book->SetTextEdits(my.GetValue(), pc.GetValue());
                book->SetHasDataEx2(true);
                return;
            }
            default:
                return;
            }
        }
        if (Tag == dbxTagVHB411Repo)
            repoVHB411(book);
    });
}

void TIndexReader::repo(TSyncMetaBook *Book)
{
    caption(QStringLiteral("TSyncDropBoxStorage.ReadRepo_2015"));
    const std::int32_t sort = R.ReadInt32();
    const TDateTime my = dateTime();
    const TDateTime pc = dateTime();
    const QUuid guid = requiredGuID();
    const QString name = R.ReadString();
    // The texts as the writer makes them are read without a text of their own; the others
    // are parsed once the block is known to be whole.
    TDateTime dateValue = 0, fromValue = 0, tillValue = 0;
    // The three texts follow each other in the block, so each must be consumed, one way or the
    // other, before the next is tried. The flags remember which values are already final and which
    // texts still need parsing.
    const bool dateTaken = takeFieldsText(true, dateValue);
    const QString date = dateTaken ? QString() : R.ReadString();
    const bool fromTaken = takeFieldsText(false, fromValue);
    const QString from = fromTaken ? QString() : R.ReadString();
    const bool tillTaken = takeFieldsText(false, tillValue);
    const QString till = tillTaken ? QString() : R.ReadString();
    const std::int32_t closed = R.ReadInt32();
    checkEnd();
    // ParseTimeText and ParseDateText may raise errors of their own kind; Guarded turns them into
    // the format error and puts the name of this step in front.
    Guarded("TSyncDropBoxStorage.ReadRepo_2015", [&] {
        if (!dateTaken)
            dateValue = parseIndexDate(date);
        if (!fromTaken)
            fromValue = ParseTimeText(from);
        if (!tillTaken)
            tillValue = ParseTimeText(till);
    });
    auto *report = new TSyncMetaRepo(
        Book->RepsRoot(), 0, sort, my, pc, guid, name, dateValue, fromValue, tillValue, closed, 0);
    // The times of up to three persons are collected while the blocks go by and turned into items
    // after the end block. Two kinds of block fill the same arrays, so when both occur the later
    // one in the file counts.
    TDateTime personMy[3] = { 0, 0, 0 };
    TDateTime personPc[3] = { 0, 0, 0 };
    TReportGroups groups(report);
    // State carried from block to block: a rubric block sets group, files and childType, and all
    // records, pictures and files after it belong to that rubric until the next rubric block.
    // Before the first one they are null and 0, so such records are dropped.
    TSyncMetaItem *group = nullptr;
    TSyncMetaItem *files = nullptr;
    std::int32_t childType = 0;
    until(tagRepoEnd, [&](std::int32_t Tag) {
        switch (Tag) {
        case tagStamps:
            caption(QStringLiteral("TSyncDropBoxStorage.ReadRepo_2015 -> BINTAG_STAMPS"));
            stamps(report);
            return;
        case tagDataEx1: {
            caption(QStringLiteral("TSyncDropBoxStorage.ReadRepo_2015 -> BINTAG_DATA_EX1"));
            TNullableDateTime values[4];
            for (TNullableDateTime &value : values)
                value = R.ReadNullableTimeStamp();
            checkEnd();
            // The order in the block is fixed: the first pair of stamps belongs to the number, the
            // second pair to the time, and in each pair the "my" value comes before the "pc"
            // value.
            report->SetNumEdits(values[0].GetValue(), values[1].GetValue());
            report->SetTimeEdits(values[2].GetValue(), values[3].GetValue());
            report->SetHasDataEx1(true);
            return;
        }
        case tagBauhlsDates:
            caption(QStringLiteral("TSyncDropBoxStorage.ReadRepo_2015 -> BINTAG_BAUHLSDATES"));
            for (int i = 0; i < 3; ++i) {
                personMy[i] = positive(dateTime());
                personPc[i] = positive(dateTime());
            }
            checkEnd();
            return;
        case tagBauhlsStamps:
            caption(QStringLiteral("TSyncDropBoxStorage.ReadRepo_2015 -> BINTAG_BAUHLSSTAMPS"));
            for (int i = 0; i < 3; ++i) {
                personMy[i] = R.ReadTimeStamp();
                personPc[i] = R.ReadTimeStamp();
            }
            checkEnd();
            return;
        case tagRubrik: {
            const std::int32_t number = R.ReadInt32();
            checkEnd();
            if (FDebug)
                caption(QStringLiteral("TSyncDropBoxStorage.ReadRepo_2015 -> BINTAG_RUBRIK: ")
                    + QString::number(number));
            // All three values are set together, also for an unknown number. Otherwise the records
            // of an unknown rubric would end up in the rubric before it.
            group = groups.Find(number);
            files = childOfType(group, vkMetaRubrikFiles);
            childType = group ? group->DataInfo()->ChildTypeID() : 0;
            if (!group)
                LogMessage(syncLogWarnings, QStringLiteral("TSyncDropBoxStorage.ReadRepo_2015"),
                    QStringLiteral("The rubric number %1 names no rubric: its records are "
                                   "passed over.")
                        .arg(number));
            return;
        }
        case tagRecordA:
            caption(QStringLiteral("TSyncDropBoxStorage.ReadRepo_2015 -> BINTAG_RECORD_A"));
            flat(group, childType);
            return;
        // Unlike tagRecordA above, this block opens a record with pictures and stamps of its own
        // and an end block, so it needs the method that reads on to that end.
        case dbxTagRecord:
            repoRecord(group, childType);
            return;
        case tagImageA:
            caption(QStringLiteral("TSyncDropBoxStorage.ReadRepo_2015 -> BINTAG_IMAGE_A"));
            flat(group, vkBild);
            return;
        case dbxTagImage:
            repoImage(group);
            return;
        case dbxTagFile:
            repoFile(FFrom2015 ? files : nullptr);
            return;
        default:
            return;
        }
    });
    // A "my" time of 0 means that the person has no entry; the "pc" time is not asked. The items
    // are made under the report's AlgeItem, whatever rubric was read last.
    if (personMy[0] != 0)
        CreateRepoHerrItem(report->AlgeItem(), 0, personMy[0], personPc[0]);
    if (personMy[1] != 0)
        CreateRepoLeitItem(report->AlgeItem(), 0, personMy[1], personPc[1]);
    if (personMy[2] != 0)
        CreateRepoSigeItem(report->AlgeItem(), 0, personMy[2], personPc[2]);
}

void TIndexReader::repoRecord(TSyncMetaItem *Parent, std::int32_t TypeID)
{
    caption(QStringLiteral("TSyncDropBoxStorage.ReadRecord_2015(Repo)"));
    TSyncMetaItem *item = record2015(Parent, TypeID);
    // The pictures hang under the record, not under the group. If the record was dropped, item is
    // null and its pictures and stamps are consumed without effect.
    until(tagItemEnd, [&](std::int32_t Tag) {
        if (Tag == dbxTagImage)
            repoImage(item);
        else if (Tag == tagStamps)
            stamps(item);
    });
}

void TIndexReader::repoImage(TSyncMetaItem *Parent)
{
    caption(QStringLiteral("TSyncDropBoxStorage.ReadImage_2015(Repo)"));
    stampsUntil(record2015(Parent, vkBild), tagItemEnd);
}

void TIndexReader::repoFile(TSyncMetaItem *Parent)
{
    caption(QStringLiteral("TSyncDropBoxStorage.ReadFile_2015"));
    const TDateTime my = R.ReadTimeStamp();
    const TDateTime pc = R.ReadTimeStamp();
    const QUuid guid = ReadGuIDText(R);
    const QString text = R.ReadString();
    checkEnd();
    if (Parent)
        TSyncMetaFile::CreateRepoFile(Parent, 0, my, pc, guid, text, QString());
    // A file has no inner blocks that matter here; the empty body passes over whatever stands
    // before the end block.
    until(tagItemEnd, [](std::int32_t) {});
}

// Reads minutes of the 2014 kind, whose items and pictures are direct children of the minutes. The
// date stays a text and is not parsed here, unlike the date of a report.
void TIndexReader::talk2015(TSyncMetaBook *Book)
{
    caption(QStringLiteral("TSyncDropBoxStorage.ReadTalk_2015"));
    const std::int32_t sort = R.ReadInt32();
    const TDateTime my = dateTime();
    const TDateTime pc = dateTime();
    const QUuid guid = requiredGuID();
    const QString name = R.ReadString();
    const QString date = R.ReadString();
    checkEnd();
    auto *talk
        = new TSyncMetaTalk(Book->TlksRoot(), 0, sort, my, pc, guid, name, date, 0, 0, vkTalk2014);
    until(tagTalkEnd, [&](std::int32_t Tag) {
        switch (Tag) {
        case dbxTagRecord:
            caption(QStringLiteral("TSyncDropBoxStorage.ReadTalk_2015 -> BINTAG_RECORD"));
            flat(talk, vkTalkItem);
            return;
        case tagTalkRecord:
            caption(QStringLiteral("TSyncDropBoxStorage.ReadRecord_2015(Talk)"));
            // Items come in two shapes: dbxTagRecord is a single block, tagTalkRecord is followed
            // by stamps and an end block. Pictures below have the same pair of shapes.
            stampsUntil(record2015(talk, vkTalkItem), tagItemEnd);
            return;
        case dbxTagImage:
            caption(QStringLiteral("TSyncDropBoxStorage.ReadTalk_2015 -> BINTAG_IMAGE"));
            flat(talk, vkTalkBild);
            return;
        case tagTalkImage:
            caption(QStringLiteral("TSyncDropBoxStorage.ReadImage_2015(Talk)"));
            stampsUntil(record2015(talk, vkTalkBild), tagItemEnd);
            return;
        case tagStamps:
            caption(QStringLiteral("TSyncDropBoxStorage.ReadTalk_2015 -> BINTAG_STAMPS"));
            stamps(talk);
            return;
        // The meaning of this tag depends on the item around it: here it holds one Boolean, the
        // closed state, in a report four stamps and in a marker an Int32.
        case tagDataEx1: {
            const bool locked = R.ReadBool();
            checkEnd();
            talk->SetClosed(locked);
            return;
        }
        default:
            return;
        }
    });
}

// Reads minutes of the 2017 kind. Items and pictures go into the groups Dats and Pics instead of
// directly under the minutes, and the times are time stamps throughout.
void TIndexReader::talk2017(TSyncMetaBook *Book)
{
    caption(QStringLiteral("TSyncDropBoxStorage.ReadTalk_2017"));
    const std::int32_t sort = R.ReadInt32();
    const TDateTime my = R.ReadTimeStamp();
    const TDateTime pc = R.ReadTimeStamp();
    const QUuid guid = requiredGuID();
    const QString name = R.ReadString();
    const QString date = R.ReadString();
    checkEnd();
    auto *talk
        = new TSyncMetaTalk(Book->TlksRoot(), 0, sort, my, pc, guid, name, date, 0, 0, vkTalk2017);
    until(tagTalkEnd, [&](std::int32_t Tag) {
        if (Tag == tagTalkRecord) {
            record2017Item(talk->Dats());
        } else if (Tag == tagTalkImage) {
            image2017(talk->Pics());
        } else if (Tag == tagDataEx1) {
            const bool locked = R.ReadBool();
            checkEnd();
            talk->SetClosed(locked);
        } else if (Tag >= vkTagTalkHerr && Tag <= vkTagTalkMail) {
            caption(QStringLiteral("TSyncDropBoxStorage.ReadTalk_Pers"));
            // One offset picks both the group and the record type, so the tags, the group types
            // and the record types must run in the same order. The tag vkTagTalkHerr + 1 gives
            // offset 1, the group vkMetaTalkDats + 3 and the type vkTalkHerr + 1. If the minutes
            // have no such group, the record is dropped.
            const std::int32_t offset = Tag - vkTagTalkHerr;
            record2017(childOfType(talk, vkMetaTalkDats + 2 + offset), vkTalkHerr + offset);
            until(tagItemEnd, [](std::int32_t) {});
        }
    });
}

void TIndexReader::record2017Item(TSyncMetaItem *Parent)
{
    caption(QStringLiteral("TSyncDropBoxStorage.ReadRecord_2017"));
    TSyncMetaItem *item = record2017(Parent, vkTalkItem2017);
    until(tagItemEnd, [&](std::int32_t Tag) {
        if (Tag == tagTalkImage)
            image2017(item);
    });
}

void TIndexReader::image2017(TSyncMetaItem *Parent)
{
    caption(QStringLiteral("TSyncDropBoxStorage.ReadImage_2017"));
    record2017(Parent, vkTalkBild2017);
    until(tagItemEnd, [](std::int32_t) {});
}

// The head has its own order: the GUID stands before the times, the date is a time stamp, and the
// time of day is kept as a text. Of the inner blocks, dbxTagVHB411Data makes a child of the
// report; others are passed over.
void TIndexReader::repoVHB411(TSyncMetaBook *Book)
{
    caption(QStringLiteral("TSyncDropBoxStorage.ReadRepo_VHB411"));
    const std::int32_t sort = R.ReadInt32();
    const QUuid guid = requiredGuID();
    const TDateTime my = R.ReadTimeStamp();
    const TDateTime pc = R.ReadTimeStamp();
    const QString name = R.ReadString();
    const TDateTime date = R.ReadTimeStamp();
    const QString time = R.ReadString();
    const std::int32_t closed = R.ReadInt32();
    checkEnd();
    auto *report = new TSyncMetaVHB411Repo(
        Book->RepsRoot(), 0, sort, guid, my, pc, name, date, time, closed);
    until(tagRepoEnd, [&](std::int32_t Tag) {
        if (Tag != dbxTagVHB411Data)
            return;
        caption(QStringLiteral("TSyncDropBoxStorage.ReadData_VHB411"));
        record2017(report, vkVHB411Data);
        until(tagItemEnd, [](std::int32_t) {});
    });
}

void TIndexReader::contact(TSyncMetaItem *Parent)
{
    caption(QStringLiteral("TSyncDropBoxStorage.ReadContact_2015"));
    const TDateTime my = dateTime();
    const TDateTime pc = dateTime();
    const QUuid guid = ReadGuIDText(R);
    QString text = R.ReadString();
    checkEnd();
    TSyncMetaItem *item = nullptr;
    // The head of a contact holds no sort number, so the contact takes its position among its
    // siblings: the first gets 0, the next 1.
    if (Parent)
        item = TSyncMetaItem::CreateItem(
            Parent, vkKontakt, 0, Parent->ItemCount(), my, pc, guid, std::move(text));
    stampsUntil(item, tagContactEnd);
}

void TIndexReader::mv(TSyncMetaBook *Book)
{
    until(tagMVRootEnd, [&](std::int32_t Tag) {
        if (Tag == tagMVPlan) {
            caption(QStringLiteral("TSyncDropBoxStorage.ReadMVPlan_2015"));
            // A null book gives a null parent, and from there the whole subtree is read and
            // dropped. The same holds for the defects below and for their pictures and markers.
            stampsUntil(mvItem(Book ? Book->MnglPlns() : nullptr, vkMVPlan, true), tagMVPlanEnd);
        } else if (Tag == dbxTagMVMangel) {
            caption(QStringLiteral("TSyncDropBoxStorage.ReadMVItem_2015"));
            TSyncMetaItem *defect = mvItem(Book ? Book->MnglItms() : nullptr, vkMVMangel, false);
            // This inner loop consumes everything up to the defect's end block, so pictures and
            // markers reach the defect they stand in and the outer loop sees plans and defects.
            until(tagMVItemEnd, [&](std::int32_t Inner) {
                if (Inner == tagStamps) {
                    stamps(defect);
                } else if (Inner == tagMVBild) {
                    caption(QStringLiteral("TSyncDropBoxStorage.ReadMVBild_2015"));
                    stampsUntil(mvItem(defect, vkMVBild, false), tagMVBildEnd);
                } else if (Inner == tagMVMarker) {
                    mvMarker(defect);
                }
            });
        }
    });
}

// Has a loop of its own instead of until, because a marker may come without an end block and until
// would then run into the blocks of the defect. The marker is made at its end block, when the
// inner blocks have had the chance to replace the times of the head and to set tagInt.
void TIndexReader::mvMarker(TSyncMetaItem *Parent)
{
    caption(QStringLiteral("TSyncDropBoxStorage.ReadMVMarker_2015"));
    const std::int32_t sort = R.ReadInt32();
    TDateTime my = dateTime();
    TDateTime pc = dateTime();
    const QUuid guid = ReadGuIDText(R);
    const QString text = R.ReadString();
    checkEnd();
    std::int32_t tagInt = 0;
    for (;;) {
        if (!NextBlock(R))
            Fail(QStringLiteral("The index ends inside a marker."));
        switch (R.BlockTag()) {
        case tagStamps: {
            const TNullableDateTime myStamp = R.ReadNullableTimeStamp();
            const TNullableDateTime pcStamp = R.ReadNullableTimeStamp();
            checkEnd();
            my = myStamp.GetValue();
            pc = pcStamp.GetValue();
            break;
        }
        case tagDataEx1:
            tagInt = R.ReadInt32();
            checkEnd();
            break;
        case tagMVMarkerEnd:
            if (Parent)
                CreateMVMarkerItem(Parent, 0, sort, my, pc, guid, text, tagInt, 0);
            return;
        default:
            // A marker without its end block: no marker, and the block belongs to the
            // defect.
            R.PrevBlock();
            // The block stepped back over is delivered again by the NextBlock of the defect's
            // loop, so a picture or another marker that follows is not lost.
            return;
        }
    }
}

// ---- reader of the counted form ------------------------------------------------------------

class TLegacyReader
{
public:
    // Reads the form without tags: values simply follow each other, so each one must be read in
    // its exact order and size, also for items that are dropped. Values come from FSource and
    // counts are checked on S; both work on the same stream and its one position.
    explicit TLegacyReader(TStream &Stream)
        : S(Stream)
        , FSource(TStreamSource::Direct(Stream))
    {
    }

    void Books(TSyncMetaItem *Books);

private:
    std::int32_t int32() { return StreamReadInt32(FSource); }
    QString text() { return StreamReadString(FSource); }
    QUuid guid(bool Required)
    {
        const QString value = text();
        QUuid result;
        // TextToGuID may raise on a text that is no GUID; here that becomes the format error. An
        // empty result passes unless Required is set, as it is for books, reports and minutes.
        Guarded("TSyncDropBoxStorage.ParseIndex", [&] { result = TextToGuID(value); });
        if (Required && result.isNull())
            Fail(QStringLiteral("An item of the counted index has no GUID."));
        return result;
    }
    TDateTime dateTime()
    {
        const TDateTime value = StreamReadDateTime(FSource);
        if (!(value <= LastDateTime))
            Fail(QStringLiteral("A date-time of the counted index is out of range."));
        return value;
    }
    std::int32_t count(std::int64_t MinBytes, const char *What)
    {
        // The bound stops a damaged count before the loop starts: 1000 books need at least 32000
        // bytes, and with fewer left the format error is raised before the first book is made.
        return ReadCount(S, MinBytes, What);
    }
    void items(TSyncMetaItem *Parent, std::int32_t TypeID, const char *What);
    void repo(TSyncMetaBook *Book);
    void talk(TSyncMetaBook *Book);

    TStream &S;
    TStreamSource FSource;
};

void TLegacyReader::Books(TSyncMetaItem *Books)
{
    const std::int32_t books = count(MinLegacyBook, "books");
    for (std::int32_t i = 0; i < books; ++i) {
        const float version = StreamReadSingle(FSource);
        // Each book carries its own version, and the counted form ends below 2015.0: 2014.0
        // passes, 2015.0 raises. The negated comparison refuses a NaN as well.
        if (!(version < TDropBoxFormats::FormatVersion))
            Fail(QStringLiteral("A book of the counted index has the version %1.").arg(version));
        const std::int32_t sort = int32();
        const QUuid guid = this->guid(true);
        const QString name = text();
        StreamReadInt64(FSource);
        auto *book = new TSyncMetaBook(TDataInfo::Get(vkBook), false, Books, 0, sort, guid, name, 0,
            0, 0, QString(), QString(), 0, 0, 0, QString(), QString(), 0, false);
        book->AddStaticChilds();
        const std::int32_t reports = count(MinLegacyRepo, "reports");
        for (std::int32_t r = 0; r < reports; ++r)
            repo(book);
        const std::int32_t talks = count(MinLegacyTalk, "minutes");
        for (std::int32_t t = 0; t < talks; ++t)
            talk(book);
    }
}

// Reads one counted list. With a null parent or the type 0 the entries are still read one by one,
// since their texts vary in length and the list cannot be skipped by its count.
void TLegacyReader::items(TSyncMetaItem *Parent, std::int32_t TypeID, const char *What)
{
    const std::int32_t n = count(MinLegacyItem, What);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t sort = int32();
        const QUuid guid = this->guid(false);
        const TDateTime my = dateTime();
        const TDateTime pc = dateTime();
        QString caption = text();
        StreamReadInt64(FSource);
        if (Parent && TypeID > 0)
            TSyncMetaItem::CreateItem(Parent, TypeID, 0, sort, my, pc, guid, std::move(caption));
    }
}

void TLegacyReader::repo(TSyncMetaBook *Book)
{
    const std::int32_t sort = int32();
    const TDateTime my = dateTime();
    const TDateTime pc = dateTime();
    const QUuid guid = this->guid(true);
    const QString name = text();
    const QString date = text();
    const QString from = text();
    const QString till = text();
    const std::int32_t closed = int32();
    TDateTime dateValue = 0, fromValue = 0, tillValue = 0;
    Guarded("TSyncDropBoxStorage.ReadRepo_Legacy", [&] {
        dateValue = parseIndexDate(date);
        fromValue = ParseTimeText(from);
        tillValue = ParseTimeText(till);
    });
    auto *report = new TSyncMetaRepo(
        Book->RepsRoot(), 0, sort, my, pc, guid, name, dateValue, fromValue, tillValue, closed, 0);
    // One flag byte per position, 1 to 14, and 0 means that no lists follow for it. The position
    // is the index among the report's children, so this relies on the order in which the report
    // makes its groups; child 0 has no flag.
    for (int position = 1; position <= 14; ++position) {
        if (StreamReadByte(FSource) == 0)
            continue;
        // A position beyond the report's children gives a null group; both of its lists are then
        // consumed without making items.
        TSyncMetaItem *group = position < report->ItemCount() ? report->Items(position) : nullptr;
        items(group, group ? group->DataInfo()->ChildTypeID() : 0, "records");
        items(group, vkBild, "pictures");
    }
}

void TLegacyReader::talk(TSyncMetaBook *Book)
{
    const std::int32_t sort = int32();
    const TDateTime my = dateTime();
    const TDateTime pc = dateTime();
    const QUuid guid = this->guid(true);
    const QString name = text();
    const QString date = text();
    auto *talk
        = new TSyncMetaTalk(Book->TlksRoot(), 0, sort, my, pc, guid, name, date, 0, 0, vkTalk2014);
    // Both lists are always there, items first, and an empty one is just a count of 0. Their
    // entries become direct children of the minutes.
    items(talk, vkTalkItem, "items");
    items(talk, vkTalkBild, "pictures");
}

} // namespace

void TDropBoxFormats::ParseIndex(TStream &Stream, TSyncMetaItem *Root)
{
    // Stands outside Guarded on purpose of the contract: a missing root is an error of the caller
    // and stays an argument error instead of being turned into a format error.
    if (!Root)
        throw platform::rtl::EArgumentException(QStringLiteral("ParseIndex needs a meta root."));
    // The group is already attached to Root while this pointer owns it. If reading throws, freeing
    // the group takes all books read so far with it, which is how a failed index leaves the root
    // as it was.
    std::unique_ptr<TSyncMetaItem> books(TSyncMetaItem::CreateDummy(Root, BooksGroupTypeID, 0, 0));
    Guarded("TSyncDropBoxStorage.ParseIndex", [&] {
        const std::int32_t first = StreamReadInt32(TStreamSource(Stream));
        // The value -42 opens the tagged form, and the block reader starts right behind it. A
        // counted index has no marker: its first Int32 is already the number of books.
        if (first == dbxCountedFormMarker) {
            TSyncBinaryReader reader(&Stream);
            TIndexReader(reader).Books(books.get());
        } else {
            // Gives the four bytes back, because TLegacyReader::Books expects to read them as its
            // count of books.
            Stream.Seek(-4, platform::rtl::TSeekOrigin::soCurrent);
            TLegacyReader(Stream).Books(books.get());
        }
    });
    // The tree belongs to the root from here on.
    books.release();
}

} // namespace synchronisation
