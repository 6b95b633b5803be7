// Our index writer against the writer it replaced, kept here as the reference: for hundreds
// of seeded trees (odd texts, odd stamps and report dates and times, empty books, deleted
// items, every item kind, several date and time separators) both give the same bytes; and
// trees of values the index carries read back from our index as they were written.
#include "DropBoxFormatFixture.h"
#include "VarnokTestDatabases.h"

#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/RegionalSettings.h"
#include "platform/rtl/Streams.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/diary/DropBoxFormat.h"
#include "sync/diary/SyncFullDataVK.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

using namespace synchronisation;
using namespace dropboxtest;
using platform::rtl::TFormatSettings;
using platform::rtl::TMemoryStream;
using varnoktest::YearScope;

namespace {

// ---- the reference: the index as the writer before wrote it, its texts made as QStrings ----

// Blocks of the index.
enum : std::int32_t {
    // The numbers are part of the byte form, so none may change. Several kinds of block share one
    // end tag: tagBookEnd closes both kinds of book, tagRepoEnd both kinds of report, tagTalkEnd
    // both kinds of talk, and tagItemEnd the records, images, files and talk entries.
    tagBook = 100000,
    tagBookRepoNum = 100001,
    tagBookEnd = 110000,
    tagBookVHB411 = 110001,
    tagRepo = 200000,
    tagRepoEnd = 210000,
    tagRubrik = 220000,
    tagBauhlsDates = 230000,
    tagBauhlsStamps = 231000,
    tagTalkEnd = 310000,
    tagRecordA = 400000,
    tagTalkRecord = 400002,
    tagImageA = 500000,
    tagTalkImage = 500002,
    tagItemEnd = 610000,
    tagStamps = 601000,
    tagDataEx1 = 630001,
    tagDataEx2 = 630002,
    tagProjektNummer = 700006,
    tagContact = 800000,
    tagContactEnd = 810000,
    tagMVRoot = 900000,
    tagMVRootEnd = 910000,
    tagMVPlan = 901000,
    tagMVPlanEnd = 911000,
    tagMVItemEnd = 912000,
    tagMVBild = 903000,
    tagMVBildEnd = 913000,
    tagMVMarker = 904000,
    tagMVMarkerEnd = 914000,
};

// A value that is not above 0, NaN included, becomes 0, which stands for no time here.
TDateTime positive(TDateTime Value)
{
    return Value > 0 ? Value : 0;
}

// The range relies on the record types from vkWitterung to vkSonstige being numbered without
// foreign types between them; vkRepoBtlg lies apart and is named on its own.
bool isRubricRecord(std::int32_t TypeID)
{
    return (TypeID >= vkWitterung && TypeID <= vkSonstige) || TypeID == vkRepoBtlg;
}

// Walks the tree depth first: an item writes its tag and fields, then its children, then in most
// cases an end tag. The regional settings are copied when the writer is made, so a test must set
// them before that.
class TIndexWriter
{
public:
    explicit TIndexWriter(TSyncBinaryWriter &Writer)
        : W(Writer)
        , FFormats(platform::rtl::RegionalSettings())
    {
    }

    // Picks the block form by type ID. Rubric groups and rubric records are recognised by range
    // before the switch, so the switch sees just the remaining types.
    void Item(TSyncMetaItem *Item);

private:
    // Every child in its order; the children of a meta item are meta items.
    void children(TSyncMetaItem *Item)
    {
        for (TDataClassNodeBase *child : Item->ItemNodes())
            this->Item(static_cast<TSyncMetaItem *>(child));
    }
    void guid(const QUuid &Value) { W.WriteString(GuIDToText(Value, true)); }
    // Clamps before writing. WriteDateTime and WriteNullableTimeStamp get their values unclamped
    // elsewhere, so a stamp of -0.5 goes out as 0 here but as -0.5 to those calls.
    void stamp(TDateTime Value) { W.WriteTimeStamp(positive(Value), true); }
    // Items whose head holds the two times as date-times repeat them in this block as clamped time
    // stamps.
    void stamps(TSyncMetaItem *Item)
    {
        W.AddBlock(tagStamps);
        stamp(Item->MyEditTime());
        stamp(Item->PcEditTime());
    }
    // The older record form: date-times in the head, time stamps in a block of their own. Without
    // WithChildren, children the item may have are left out of the index.
    void record2015(std::int32_t Tag, TSyncMetaItem *Item, bool WithChildren)
    {
        W.AddBlock(Tag);
        W.WriteInt32(Item->Sort());
        guid(Item->GuID());
        W.WriteDateTime(Item->MyEditTime());
        W.WriteDateTime(Item->PcEditTime());
        W.WriteString(Item->DisplayText());
        // A fixed field that takes nothing from the item; it must stay, in this place, for the
        // bytes to agree.
        W.WriteInt64(0);
        stamps(Item);
        if (WithChildren)
            children(Item);
        W.AddBlock(tagItemEnd);
    }
    // The newer form has clamped time stamps directly in the head, and therefore neither the zero
    // field nor the block of stamps that record2015 writes.
    void record2017(std::int32_t Tag, TSyncMetaItem *Item, bool WithChildren)
    {
        W.AddBlock(Tag);
        W.WriteInt32(Item->Sort());
        guid(Item->GuID());
        stamp(Item->MyEditTime());
        stamp(Item->PcEditTime());
        W.WriteString(Item->DisplayText());
        if (WithChildren)
            children(Item);
        W.AddBlock(tagItemEnd);
    }
    // Sort, both stamps (as date-times or time stamps) and GUID, the head of reports,
    // minutes and defect-tracking items.
    void sortStampsGuID(TSyncMetaItem *Item, bool TimeStamps)
    {
        W.WriteInt32(Item->Sort());
        if (TimeStamps) {
            stamp(Item->MyEditTime());
            stamp(Item->PcEditTime());
        } else {
            W.WriteDateTime(Item->MyEditTime());
            W.WriteDateTime(Item->PcEditTime());
        }
        guid(Item->GuID());
    }
    // Leaves the block group open: the caller must add the matching end tag itself, after any
    // children or extra data of the item.
    void mvItem(std::int32_t Tag, TSyncMetaItem *Item)
    {
        W.AddBlock(Tag);
        sortStampsGuID(Item, false);
        W.WriteString(Item->DisplayText());
        stamps(Item);
    }
    void book(TSyncMetaItem *Item);
    void repo(TSyncMetaRepo *Repo);
    void talk(TSyncMetaTalk *Talk);
    void vhb411(TSyncMetaVHB411Repo *Repo);

    TSyncBinaryWriter &W;
    const platform::rtl::TFormatSettings FFormats;
};

void TIndexWriter::Item(TSyncMetaItem *Item)
{
    const std::int32_t type = Item->TypeID();
    if (type >= vkMetaRubrikAlge && type <= vkMetaRubrikLast) {
        // The general group (ID 0) is carried by the report's own blocks.
        if (Item->ID() <= 0)
            return;
        // A group has no end tag, and an empty group still writes its tag and ID. What follows
        // belongs to it until the next group or the end of the report.
        W.AddBlock(tagRubrik);
        W.WriteInt32(std::int32_t(Item->ID()));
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
        // An item that bears the type ID but is not of the class leaves the switch and has just
        // its children written, like the default case. The casts for talks and form reports work
        // the same way.
        if (auto *repo = dynamic_cast<TSyncMetaRepo *>(Item)) {
            this->repo(repo);
            return;
        }
        break;
    case vkBild:
        record2015(dbxTagImage, Item, false);
        return;
    case vkRepoFile:
        W.AddBlock(dbxTagFile);
        stamp(Item->MyEditTime());
        stamp(Item->PcEditTime());
        guid(Item->GuID());
        W.WriteString(Item->DisplayText());
        W.AddBlock(tagItemEnd);
        return;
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
        // The five types map to five tags by their distance from vkTalkHerr, so both number series
        // must keep the same order without gaps. vkTalkHerr itself gives vkTagTalkHerr + 0.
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
    case vkKontakt:
        // No sort is written for a contact, so its place in the index is all that keeps its order.
        W.AddBlock(tagContact);
        W.WriteDateTime(Item->MyEditTime());
        W.WriteDateTime(Item->PcEditTime());
        guid(Item->GuID());
        W.WriteString(Item->DisplayText());
        stamps(Item);
        W.AddBlock(tagContactEnd);
        return;
    case vkMetaMVRoot:
        W.AddBlock(tagMVRoot);
        children(Item);
        W.AddBlock(tagMVRootEnd);
        return;
    case vkMVPlan:
        mvItem(tagMVPlan, Item);
        W.AddBlock(tagMVPlanEnd);
        return;
    case vkMVMangel:
        mvItem(dbxTagMVMangel, Item);
        // The children must come before the end tag, since their place between the defect's head
        // and its end is what ties them to it.
        children(Item);
        W.AddBlock(tagMVItemEnd);
        return;
    case vkMVBild:
        mvItem(tagMVBild, Item);
        W.AddBlock(tagMVBildEnd);
        return;
    case vkMVMarker:
        mvItem(tagMVMarker, Item);
        // The same tag holds a number here, four edit stamps in a report and the closed flag in a
        // 2017 talk; its meaning comes from the block around it.
        W.AddBlock(tagDataEx1);
        W.WriteInt32(Item->TagInt());
        W.AddBlock(tagMVMarkerEnd);
        return;
    default:
        break;
    }
    // Items without a block of their own, such as the list of books, leave no trace; their
    // children are written in their place.
    children(Item);
}

// The optional blocks stand between the head and the children and appear just when the book says
// it has the data. The edit stamps are further limited to vkBook, so a form book never writes
// them.
void TIndexWriter::book(TSyncMetaItem *Item)
{
    auto *book = dynamic_cast<TSyncMetaBook *>(Item);
    if (!book) {
        children(Item);
        return;
    }
    const bool diary = book->TypeID() == vkBook;
    W.AddBlock(diary ? tagBook : tagBookVHB411);
    W.WriteInt32(book->Sort());
    guid(book->GuID());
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
    W.AddBlock(tagBookEnd);
}

// The date and both times go out as texts made with the regional settings, so the bytes of a
// report depend on the settings in force when the writer was made.
void TIndexWriter::repo(TSyncMetaRepo *Repo)
{
    W.AddBlock(tagRepo);
    sortStampsGuID(Repo, false);
    W.WriteString(Repo->SortName());
    // A report without date writes no date text, which reads back as no date.
    W.WriteString(Repo->Date() > 0
            ? platform::rtl::FormatDateTime(QStringLiteral("dd/MM/yy"), Repo->Date(), FFormats)
            : QString());
    // Unlike the date, a time of 0 is not left empty: it is formatted as midnight, so no time and
    // midnight give the same text.
    W.WriteString(
        platform::rtl::FormatDateTime(QStringLiteral("hh:mm:ss"), Repo->From(), FFormats));
    W.WriteString(
        platform::rtl::FormatDateTime(QStringLiteral("hh:mm:ss"), Repo->Till(), FFormats));
    W.WriteInt32(Repo->Closed() ? 1 : 0);
    stamps(Repo);
    if (Repo->HasDataEx1()) {
        W.AddBlock(tagDataEx1);
        W.WriteNullableTimeStamp(Repo->MyNumEdit());
        W.WriteNullableTimeStamp(Repo->PcNumEdit());
        W.WriteNullableTimeStamp(Repo->MyErfEdit());
        W.WriteNullableTimeStamp(Repo->PcErfEdit());
    }
    // The order of the three persons is fixed and they are told apart by position alone. A missing
    // person keeps its place with zeros: with just the second present, the six values are 0, 0,
    // its two times, 0, 0.
    TSyncMetaItem *persons[3] = { childOfType(Repo->AlgeItem(), vkRepoHerr),
        childOfType(Repo->AlgeItem(), vkRepoLeit), childOfType(Repo->AlgeItem(), vkRepoSige) };
    W.AddBlock(tagBauhlsDates);
    for (TSyncMetaItem *person : persons) {
        W.WriteDateTime(person ? person->MyEditTime() : 0);
        W.WriteDateTime(person ? person->PcEditTime() : 0);
    }
    // The same six values again, now clamped and as time stamps. Both blocks are written even when
    // the report has no person at all.
    W.AddBlock(tagBauhlsStamps);
    for (TSyncMetaItem *person : persons) {
        stamp(person ? person->MyEditTime() : 0);
        stamp(person ? person->PcEditTime() : 0);
    }
    // The general group is among these children but writes nothing, since Item() returns on its
    // ID; its persons' times are in the two blocks above.
    children(Repo);
    W.AddBlock(tagRepoEnd);
}

// Both kinds share the order of the head. The 2014 kind has date-times and a block of stamps, the
// 2017 kind has time stamps and a block with the closed flag; Closed() of a 2014 talk is not
// written.
void TIndexWriter::talk(TSyncMetaTalk *Talk)
{
    const bool y2014 = Talk->TypeID() == vkTalk2014;
    W.AddBlock(y2014 ? dbxTagTalk2014 : dbxTagTalk2017);
    sortStampsGuID(Talk, !y2014);
    W.WriteString(Talk->SortName());
    W.WriteString(Talk->DateText());
    if (y2014) {
        stamps(Talk);
    } else {
        W.AddBlock(tagDataEx1);
        W.WriteBool(Talk->Closed());
    }
    children(Talk);
    W.AddBlock(tagTalkEnd);
}

// The closed state is an int32 of 0 or 1 here, as in a diary report, where a 2017 talk writes a
// bool.
void TIndexWriter::vhb411(TSyncMetaVHB411Repo *Repo)
{
    W.AddBlock(dbxTagVHB411Repo);
    W.WriteInt32(Repo->Sort());
    guid(Repo->GuID());
    stamp(Repo->MyEditTime());
    stamp(Repo->PcEditTime());
    W.WriteString(Repo->SortName());
    stamp(Repo->SortDate());
    W.WriteString(Repo->Time());
    W.WriteInt32(Repo->Closed() ? 1 : 0);
    children(Repo);
    W.AddBlock(tagRepoEnd);
}

QByteArray referenceIndex(TSyncMetaItem *Root)
{
    TMemoryStream stream;
    // The marker goes straight to the stream and must precede the writer, whose output starts
    // after it.
    stream.WriteInt32(dbxCountedFormMarker);
    {
        TSyncBinaryWriter writer(TDropBoxFormats::FormatVersion, &stream);
        if (Root)
            TIndexWriter(writer).Item(Root);
        // The one EndBlock of the whole index: every other block is followed by an AddBlock, the
        // last one is not. The scope also ends the writer before the stream's bytes are taken.
        writer.EndBlock();
    }
    return stream.Data();
}

// ---- seeded trees --------------------------------------------------------------------------

// A diary tree of seeded random shape and values. With Carried, every value is one the index
// carries exactly (stamps and times of whole seconds, report dates of whole days from 2000 to
// 2099, texts of whole characters, GUIDs where the readers require them), so that the tree
// read back must equal it; without, the values include what the index cannot carry and what
// the writer must still write the old way.
class RandomTree
{
public:
    RandomTree(std::uint32_t Seed, bool Carried)
        : R(Seed)
        , FCarried(Carried)
    {
    }

    void Build(TSyncMetaItem *Root)
    {
        TSyncMetaItem *books = TSyncMetaItem::CreateDummy(Root, vkMetaBooks, 0, 0);
        // pick(4) gives 0 to 3 books, so a tree without diary books occurs too.
        const int count = pick(4);
        for (int b = 0; b < count; ++b)
            book(books);
        if (TAppContext::MinYear(2019) && chance(30))
            formBook(books);
        // Items taken out again after the tree was made, as a run deletes them: the latest
        // first, so that an item is never freed after its parent.
        std::reverse(FDeletable.begin(), FDeletable.end());
        for (TSyncMetaItem *item : FDeletable)
            delete item;
    }

private:
    // Gives 0 to Count - 1; Count must be at least 1, as the distribution needs a range that is
    // not empty. The standard leaves the distributions' algorithms open, so a seed may give
    // another tree with another standard library.
    int pick(int Count) { return std::uniform_int_distribution<int>(0, Count - 1)(R); }
    // chance(30) holds for the draws 0 to 29 out of 0 to 99.
    bool chance(int Percent) { return pick(100) < Percent; }
    template <class T, std::size_t N> T oneOf(const T (&Values)[N]) { return Values[pick(int(N))]; }
    double uniform(double From, double To)
    {
        return std::uniform_real_distribution<double>(From, To)(R);
    }
    // The item may be deleted when the tree is complete; it must be marked before its
    // children are made.
    TSyncMetaItem *deletable(TSyncMetaItem *Item)
    {
        // Parents are noted before their children, so the reversed list holds children first:
        // report, record, image is deleted as image, record, report.
        if (chance(8))
            FDeletable.push_back(Item);
        return Item;
    }

    // Unique GUIDs with every hex digit in every place; the empty GUID where allowed.
    QUuid guid(bool Required = false)
    {
        if (!Required && chance(5))
            return QUuid();
        // The counter fills the last two bytes, low byte first, so 65536 GUIDs in a row differ
        // whatever the random parts are. GUID number 300 (0x012C) ends in 2C 01.
        ++FGuIDs;
        return QUuid(std::uint32_t(R()) ^ (FGuIDs << 8), std::uint16_t(R()), std::uint16_t(R()),
            std::uint8_t(R()), std::uint8_t(R()), std::uint8_t(R()), std::uint8_t(R()),
            std::uint8_t(R()), std::uint8_t(R()), std::uint8_t(FGuIDs), std::uint8_t(FGuIDs >> 8));
    }
    std::int32_t sort()
    {
        // Both ends of the int32 range, and 100000, which is also the number of tagBook, so that a
        // sort can look like a tag. The lowest value is an expression because 2147483648 alone
        // does not fit an int.
        const std::int32_t odd[] = { 0, -1, 1, 2147483647, -2147483647 - 1, 100000 };
        return chance(15) ? oneOf(odd) : pick(50);
    }
    QString text()
    {
        if (chance(10))
            return QString();
        if (chance(10)) {
            // The length given for "a\0b" keeps the zero inside the text. The two long texts take
            // 300 and 48000 bytes in UTF-8, as each ä needs two.
            const QString odd[] = { QStringLiteral("Übergabe – Bauabschnitt 3"),
                QStringLiteral("€ 12,50 / m²"), QStringLiteral("日本語のテキスト"),
                QStringLiteral("😀 Foto 🏗"), QString::fromUtf16(u"a\0b", 3),
                QStringLiteral("\r\n\t"), QStringLiteral("../../x"), QStringLiteral("%1 %2"),
                QString(300, u'x'), QString(24000, u'ä') };
            return oneOf(odd);
        }
        // With Carried set the chance is not even drawn, so one seed gives different trees in the
        // two modes.
        if (!FCarried && chance(5)) {
            // Lone halves of surrogate pairs, which UTF-8 cannot carry.
            const char16_t odd[][3]
                = { { 0xD800, u'x', 0 }, { u'x', 0xDC00, 0 }, { 0xD83D, 0, 0 } };
            // No length is given, so the text ends at the first 0: the rows give two, two and one
            // units.
            return QString::fromUtf16(odd[pick(3)]);
        }
        // The array ends with a 0 that std::size counts; the - 1 in the pick below keeps it out of
        // the texts.
        static const char16_t Alphabet[] = u"abcXYZ019 -_.:/äöüßÄ€\u4e2d";
        QString value;
        const int length = 1 + pick(24);
        for (int i = 0; i < length; ++i) {
            if (chance(4))
                value += QStringLiteral("😀");
            else
                value += QChar(Alphabet[pick(int(std::size(Alphabet)) - 1)]);
        }
        return value;
    }
    // Whole seconds from 2000 on, or none.
    TDateTime wholeSeconds()
    {
        // Days stop at 28, which every month has, so each combination is a valid date.
        return at(2000 + pick(30), 1 + pick(12), 1 + pick(28), pick(24), pick(60), pick(60));
    }
    TDateTime stamp()
    {
        if (chance(15))
            return 0;
        if (FCarried)
            return wholeSeconds();
        // The negatives test the clamp, and 1e-9 passes it although it is less than a tenth of a
        // millisecond. 2958465 is 31 December 9999, the last day of the usual TDateTime range. The
        // final value lies just under half a millisecond after a time that summer time skips in
        // central Europe, so rounding and zone conversion both show.
        const TDateTime odd[] = { -0.5, -1e-9, 1e-9, 0.5, 2958465.99999999, 2958465.5,
            at(2023, 12, 31) - 1e-10, at(2021, 3, 28, 2, 30) + 0.4999 / 86400000.0 };
        return chance(20) ? oneOf(odd) : uniform(36526, 47000);
    }
    TDateTime reportDate()
    {
        if (chance(10))
            return 0;
        const TDateTime day = at(2000 + pick(100), 1 + pick(12), 1 + pick(28));
        if (FCarried)
            return day;
        // 0.25 is above 0 and so gets a date text although it is less than a day. The years 1999
        // and 2099 both end in 99 in the two-digit text, which is why Carried keeps to one
        // century.
        const TDateTime odd[] = { -3.25, 0.25, 1.0, 0.999999999, 2958465.99999999, 2958465.5,
            at(2099, 12, 31) + 0.99999999999, at(1999, 12, 31) };
        return chance(30) ? oneOf(odd) : day + uniform(0, 1);
    }
    TDateTime reportTime()
    {
        if (chance(10))
            return 0;
        // The largest sum is 86399 seconds, so the result stays below 1 and has no day part.
        // 01:02:03 is 3723 / 86400.
        if (FCarried)
            return (pick(24) * 3600 + pick(60) * 60 + pick(60)) / 86400.0;
        // Values with a day part or a sign, which a text of hours, minutes and seconds has no room
        // for, and values so close to midnight that rounding would carry into the next day.
        const TDateTime odd[]
            = { 0.5, 0.99999999, 0.999999999999, -0.25, -1.75, 1.5, 7.3, 1e-12, 44000.75 };
        return chance(30) ? oneOf(odd) : uniform(0, 1);
    }

    void book(TSyncMetaItem *Books)
    {
        TSyncMetaBook *book = newBook(Books, vkBook, sort(), guid(true), text());
        if (chance(60))
            book->SetProjektNummer(text());
        if (chance(60)) {
            book->SetTextEdits(stamp(), stamp());
            // The writers ask this flag, not the stamps, whether the block is there, so a block
            // with two stamps of 0 occurs as well.
            book->SetHasDataEx2(true);
        }
        // Empty books too.
        const int reports = chance(20) ? 0 : pick(5);
        for (int r = 0; r < reports; ++r)
            report(book);
        // A tree has talks of one kind only, by the year in force; the tests' 2014 trees also have
        // no plans, defects or contacts, which need 2015.
        if (TAppContext::MinYear(2017)) {
            if (chance(50))
                talk2017(book);
        } else if (chance(50)) {
            talk2014(book);
        }
        if (TAppContext::MinYear(2015)) {
            // The index keeps no sort of plans and contacts: they read back in their order.
            for (int p = pick(3); p > 0; --p)
                listed(item(book->MnglPlns(), vkMVPlan));
            for (int d = pick(3); d > 0; --d) {
                // Marked before its images and markers are made, as deletable() asks; these are
                // not marked themselves and go with the defect.
                TSyncMetaItem *defect = deletable(item(book->MnglItms(), vkMVMangel, true));
                for (int p = pick(3); p > 0; --p)
                    item(defect, vkMVBild);
                // pick(1000) - 10 gives -10 to 989, so negative numbers occur too.
                for (int m = pick(3); m > 0; --m)
                    CreateMVMarkerItem(
                        defect, 0, sort(), stamp(), stamp(), guid(), text(), pick(1000) - 10, 0);
            }
            for (int c = pick(3); c > 0; --c)
                listed(item(book->Contacts(), vkKontakt));
        }
    }
    // An item of a list the index carries without sorts.
    void listed(TSyncMetaItem *Item)
    {
        // The item is already in its parent's list, so the first gets 0 and the second 1, the
        // order it will read back in. It must not be deletable here: a gap would leave sorts 0 and
        // 2 where the index gives back 0 and 1.
        if (FCarried)
            Item->SetSort(Item->Parent()->ItemCount() - 1);
        else
            deletable(Item);
    }
    TSyncMetaItem *item(TSyncMetaItem *Parent, std::int32_t TypeID, bool RequiredGuID = false)
    {
        // The compiler chooses the order in which the arguments draw, so a seed's tree can differ
        // between compilers; the comparisons do not mind, as each is made on one tree.
        return TSyncMetaItem::CreateItem(
            Parent, TypeID, 0, sort(), stamp(), stamp(), guid(RequiredGuID), text());
    }
    void report(TSyncMetaBook *Book)
    {
        auto *report = new TSyncMetaRepo(Book->RepsRoot(), 0, sort(), stamp(), stamp(), guid(true),
            text(), reportDate(), reportTime(), reportTime(), pick(2), 0);
        deletable(report);
        if (chance(60)) {
            report->SetNumEdits(stamp(), stamp());
            report->SetTimeEdits(stamp(), stamp());
            report->SetHasDataEx1(true);
        }
        // Each person is there or not on its own draw, so all eight combinations arise for the
        // fixed places that repo() fills.
        if (chance(50))
            CreateRepoHerrItem(report->AlgeItem(), 0, wholeSeconds(), stamp());
        if (chance(50))
            CreateRepoLeitItem(report->AlgeItem(), 0, wholeSeconds(), stamp());
        if (chance(50))
            CreateRepoSigeItem(report->AlgeItem(), 0, wholeSeconds(), stamp());
        for (int i = 1; i < report->ItemCount(); ++i) {
            TSyncMetaItem *group = report->Items(i);
            const std::int32_t child = group->DataInfo()->ChildTypeID();
            // The continue also passes over the image and the file below, so a group that takes no
            // records gets neither.
            if (child <= 0 || chance(60))
                continue;
            // The rubrics of one record per report take one.
            const bool single = child == vkBautenstand || child == vkSonstige;
            // Up to one record for the single rubrics, up to two for the others.
            for (int c = single ? pick(2) : pick(3); c > 0; --c) {
                TSyncMetaItem *record = deletable(item(group, child));
                for (int p = pick(3); p > 0; --p)
                    deletable(item(record, vkBild));
            }
            // An image directly under the group, beside the records instead of inside one.
            if (chance(20))
                item(group, vkBild);
            if (group->ItemCount() > 0 && group->Items(0)->TypeID() == vkMetaRubrikFiles
                && chance(50))
                TSyncMetaFile::CreateRepoFile(
                    group->Items(0), 0, stamp(), stamp(), guid(), text(), QString());
        }
    }
    void talk2017(TSyncMetaBook *Book)
    {
        auto *talk = new TSyncMetaTalk(Book->TlksRoot(), 0, sort(), wholeSeconds(), wholeSeconds(),
            guid(true), text(), text(), pick(2), 0, vkTalk2017);
        for (int i = pick(3); i > 0; --i) {
            TSyncMetaItem *entry = item(talk->Dats(), vkTalkItem2017);
            for (int p = pick(2); p > 0; --p)
                item(entry, vkTalkBild2017);
        }
        for (int p = pick(2); p > 0; --p)
            item(talk->Pics(), vkTalkBild2017);
        // Relies on the types of the five groups starting two after vkMetaTalkDats and running in
        // the same order as the entry types from vkTalkHerr: g = 0 pairs + 2 with vkTalkHerr, g =
        // 4 pairs + 6 with vkTalkHerr + 4.
        for (int g = 0; g < 5; ++g) {
            if (chance(50))
                item(childOfType(talk, vkMetaTalkDats + 2 + g), vkTalkHerr + g);
        }
    }
    void talk2014(TSyncMetaBook *Book)
    {
        auto *talk = new TSyncMetaTalk(Book->TlksRoot(), 0, sort(), wholeSeconds(), wholeSeconds(),
            guid(true), text(), text(), 0, 0, vkTalk2014);
        // Entries and images hang directly on a 2014 talk, while a 2017 talk sorts them into
        // groups.
        for (int i = pick(3); i > 0; --i)
            item(talk, vkTalkItem);
        for (int p = pick(3); p > 0; --p)
            item(talk, vkTalkBild);
    }
    void formBook(TSyncMetaItem *Books)
    {
        TSyncMetaBook *book = newBook(Books, vkBookVHB411, sort(), guid(true), text());
        for (int r = pick(3); r > 0; --r) {
            auto *report = new TSyncMetaVHB411Repo(book->RepsRoot(), 0, sort(), guid(true), stamp(),
                stamp(), text(), FCarried ? wholeSeconds() : stamp(), text(), pick(2));
            for (int d = pick(3); d > 0; --d)
                item(report, vkVHB411Data);
        }
    }

    std::mt19937 R;
    const bool FCarried;
    std::uint32_t FGuIDs = 0;
    // Pointers into the tree, not owned. Build deletes these items and leaves the pointers behind,
    // so one RandomTree serves for one Build.
    std::vector<TSyncMetaItem *> FDeletable;
};

// Sets the regional settings for a scope. The old ones are saved in the initialiser, before the
// body replaces them, and come back even when a failed ASSERT leaves the test early.
struct Settings
{
    explicit Settings(const TFormatSettings &Value)
        : old(platform::rtl::RegionalSettings())
    {
        platform::rtl::SetRegionalSettings(Value);
    }
    ~Settings() { platform::rtl::SetRegionalSettings(old); }
    TFormatSettings old;
};

// German and English settings, and separators of other kinds: blanks, letters beyond ASCII.
TFormatSettings settingsFor(int Case)
{
    TFormatSettings value = Case % 2 ? TFormatSettings::English() : TFormatSettings::German();
    // Index 0 keeps the language's own separator, so both arrays must be filled before the fields
    // are overwritten. The combinations repeat after 20 cases; case 7 is English with a blank in
    // dates and a middle dot in times.
    const QChar dates[] = { value.DateSeparator, u'-', u' ', u'ä', u'\u2044' };
    const QChar times[] = { value.TimeSeparator, u'.', u'h', u'\u00b7' };
    value.DateSeparator = dates[Case % 5];
    value.TimeSeparator = times[Case % 4];
    return value;
}

// The index, or the text of what the writing raised.
QByteArray written(QByteArray (*Write)(TSyncMetaItem *), TSyncMetaItem *Root)
{
    // An exception becomes comparable text, so a tree that one writer refuses must be refused by
    // the other with the same message.
    try {
        return Write(Root);
    } catch (const std::exception &e) {
        return QByteArray("raised: ") + e.what();
    }
}

QByteArray ourIndex(TSyncMetaItem *Root)
{
    // A new cache for each index, so nothing kept from one tree can reach the next.
    TDropBoxRecordCache cache;
    return TDropBoxFormats(cache, nullptr).WriteIndex(Root);
}

std::string firstDifference(const QByteArray &Expected, const QByteArray &Actual)
{
    // When one array is the start of the other, this stops at the shorter size, and the sizes in
    // the message tell the cases apart.
    qsizetype at = 0;
    while (at < Expected.size() && at < Actual.size() && Expected[at] == Actual[at])
        ++at;
    return "sizes " + std::to_string(Expected.size()) + "/" + std::to_string(Actual.size())
        + ", first difference at byte " + std::to_string(at) + ": expected "
        + Expected.mid(std::max<qsizetype>(0, at - 16), 48).toHex(' ').toStdString()
        + "\n  written " + Actual.mid(std::max<qsizetype>(0, at - 16), 48).toHex(' ').toStdString();
}

struct Root
{
    Root()
        : item(TSyncMetaItem::CreateRoot(nullptr))
    {
    }
    std::unique_ptr<TSyncMetaItem> item;
};

// Two dumps line by line; the first line that differs is named.
testing::AssertionResult sameLines(const QStringList &Expected, const QStringList &Actual)
{
    // The common lines are compared before the counts, so a missing line is reported where the
    // dumps part and not merely as a different total.
    for (qsizetype i = 0; i < std::min(Expected.size(), Actual.size()); ++i) {
        if (Actual[i] != Expected[i])
            return testing::AssertionFailure() << "line " << i << ": " << Actual[i].toStdString()
                                               << "\n  instead of " << Expected[i].toStdString();
    }
    if (Actual.size() != Expected.size())
        return testing::AssertionFailure()
            << Actual.size() << " lines instead of " << Expected.size();
    return testing::AssertionSuccess();
}

} // namespace

TEST(DropBoxIndexWriter, SeededTreesGiveTheBytesOfTheWriterBefore)
{
    registerDiary();
    int items = 0;
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Year and settings must be in force before the tree is built and written: Build asks for
        // the year, and both writers use the settings. Every seventh seed, 57 of the 400, runs as
        // 2014.
        YearScope year(seed % 7 == 0 ? 2014 : 2022);
        Settings settings(settingsFor(int(seed)));
        Root tree;
        RandomTree(seed, false).Build(tree.item.get());
        items += countItems(tree.item.get());
        const QByteArray expected = written(referenceIndex, tree.item.get());
        const QByteArray actual = written(ourIndex, tree.item.get());
        // Comparing a bool keeps gtest from printing two whole indexes; firstDifference shows the
        // few bytes that matter.
        ASSERT_EQ(expected == actual, true) << firstDifference(expected, actual);
    }
    // The trees are not all tiny.
    EXPECT_GT(items, 400 * 60);
}

TEST(DropBoxIndexWriter, SeededTreesOfCarriedValuesReadBackAsWritten)
{
    registerDiary();
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        YearScope year(seed % 5 == 0 ? 2014 : 2022);
        // Just two cases: German with its own separators, and English with '-' and '.'. The scope
        // spans writing and parsing, because the date and time texts must be read with the
        // settings they were written with.
        Settings settings(settingsFor(int(seed) % 2));
        Root source;
        RandomTree(seed, true).Build(source.item.get());
        const QByteArray index = ourIndex(source.item.get());
        ASSERT_EQ(index, referenceIndex(source.item.get()));
        Root target;
        TMemoryStream stream(index);
        TDropBoxRecordCache cache;
        TDropBoxFormats(cache, nullptr).ParseIndex(stream, target.item.get());
        ASSERT_TRUE(sameLines(dump(source.item.get()), dump(target.item.get())));
    }
}

// Indexes of random trees, whole, cut short and with flipped bytes, parse from memory to the
// tree (or the error) that the common reads of the stream give.
TEST(DropBoxIndexWriter, SeededIndexesParseFromMemoryAsThroughTheStreamCalls)
{
    registerDiary();
    // One generator runs through all seeds, so the damage done to one index depends on the draws
    // for those before it; a seed run alone meets other damage.
    std::mt19937 random(82);
    int failures = 0;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        YearScope year(seed % 5 == 0 ? 2014 : 2022);
        Settings settings(settingsFor(int(seed)));
        Root source;
        RandomTree(seed, seed % 2 == 0).Build(source.item.get());
        const QByteArray index = written(ourIndex, source.item.get());
        // Without this, the text of an exception would be damaged and parsed as if it were an
        // index.
        ASSERT_FALSE(index.startsWith("raised: "));
        for (int variant = 0; variant < 4; ++variant) {
            QByteArray bytes = index;
            if (variant == 1) {
                // Cuts to a length from 0 to one less than the whole, so at least one byte is
                // always lost and an empty input can occur.
                bytes.truncate(qsizetype(random() % std::uint32_t(bytes.size())));
            } else if (variant > 1) {
                // One to four flips. The XOR value is 1 to 255, never 0, so each flip does change
                // its byte.
                for (int flips = 1 + int(random() % 4); flips > 0; --flips)
                    bytes[qsizetype(random() % std::uint32_t(bytes.size()))]
                        ^= char(1 + random() % 255);
            }
            const QStringList expected = parsedIndex<TCallsStream>(bytes);
            const QStringList actual = parsedIndex<TMemoryStream>(bytes);
            // value(0) gives an empty string for an empty list, where an index would be out of
            // range.
            failures += expected.value(0).startsWith(QStringLiteral("raised: ")) ? 1 : 0;
            ASSERT_TRUE(sameLines(expected, actual)) << "variant " << variant;
        }
    }
    // Both the trees and the errors were met, many times.
    EXPECT_GT(failures, 200);
    // Of 1200 parses, four for each of 300 seeds, at least 101 must succeed.
    EXPECT_LT(failures, 1100);
}
