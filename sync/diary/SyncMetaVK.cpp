/*
 * Builds the metadata items that stand for construction books, reports, minutes and form reports,
 * with the fixed groups and small helper items below them. Constructors take raw values and make a
 * stored display text; Apply takes over a loaded full record, ApplyData copies fields onto an
 * existing item, and CreateCopy makes a new one. Because the display text is stored, a change of
 * name, number, date or time has to be followed by rebuildText. Stamps of a book's text and a
 * report's times live in fields of the owner and are pushed to a child item, so they may arrive
 * before or after that child exists. Formatted dates, regional settings and group recipes are
 * cached per thread.
 */
#include "sync/diary/SyncMetaVK.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/RegionalSettings.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/DecimalDigits.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncFullDataVK.h"
#include "sync/diary/SyncFullNumbering.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncTreeVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncUtiles.h"

#include <QStringBuilder>

#include <cmath>
#include <mutex>
#include <unordered_set>

namespace synchronisation {

namespace {

// Throws for an unregistered type instead of returning null, so callers pass on or dereference the
// result without a check of their own.
TDataInfo *infoOf(std::int32_t TypeID)
{
    TDataInfo *info = TDataInfo::Get(TypeID);
    if (!info)
        throw ETypeException(QStringLiteral("Unknown data type ") + QString::number(TypeID));
    return info;
}

// Reverse of stampOf: the empty stamp becomes 0, the form SetEdits is given.
platform::rtl::TDateTime orZero(const TNullableDateTime &Value)
{
    return Value.IsEmpty() ? 0 : Value.GetValue();
}

// A stamp without milliseconds; 0 or less is empty.
TNullableDateTime stampOf(platform::rtl::TDateTime Value)
{
    // Written as a negated comparison so that NaN, which compares false with everything, also ends
    // as an empty stamp.
    if (!(Value > 0))
        return TNullableDateTime();
    return TNullableDateTime(TrimMilliseconds(Value));
}

// QChar::toLower, without the table for the letters of ASCII.
char16_t lowerOf(QChar C)
{
    const char16_t c = C.unicode();
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    return C.toLower().unicode();
}

// Most characters a pattern of the given length writes on the direct way below: a run of one
// code writes at most the ten digits of a number.
constexpr qsizetype maxDirectLength(qsizetype PatternLength)
{
    // The pattern "dd.mm.yyyy" has 10 characters, so 100 are reserved although 10 are written.
    // putDirect writes without a bounds check and relies on this room.
    return 10 * PatternLength;
}

// Writes the text of a pattern that depends on nothing of the settings but the two
// separators (days, months, years, hours, minutes, seconds and milliseconds as numbers, no
// names and none of the forms that stand for another pattern), just as FormatDateTime
// writes it. False for any other pattern, for values that are no number and for dates before
// the year 0: FormatDateTime makes those.
bool putDirect(char16_t *&Out, const QString &Pattern, platform::rtl::TDateTime Value,
    const platform::rtl::TFormatSettings &Fs)
{
    // Has to come before the conversions below: NaN and infinity have no calendar parts.
    if (!std::isfinite(Value))
        return false;
    // DecodeDateTime's parts, the date's three from one conversion.
    int year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0, msec = 0;
    platform::rtl::ToQDate(Value).getDate(&year, &month, &day);
    platform::rtl::DecodeTime(Value, hour, min, sec, msec);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || min < 0 || sec < 0 || msec < 0)
        return false;
    // Writing goes through a local pointer, so Out moves on success alone. After a false return
    // the buffer may already hold characters of earlier runs, which the caller has to cut off.
    char16_t *out = Out;
    // The letter m stands for months or minutes depending on what precedes it. In "hh:mm" the hour
    // run sets this flag, the colon keeps it and m writes minutes; in "dd.mm" it is unset and m
    // writes the month.
    bool lastWasHour = false;
    const QChar *c = Pattern.constData();
    const QChar *const end = c + Pattern.size();
    while (c < end) {
        const char16_t lower = lowerOf(*c);
        // Runs are counted without regard to case, so "DD", "dd" and "Dd" are the same code with a
        // run of 2.
        int run = 1;
        while (c + run < end && lowerOf(c[run]) == lower)
            ++run;
        bool hourBefore = false;
        switch (lower) {
        case u'd':
            // Three or more letters ask for more than a plain number, which the direct way does
            // not write.
            if (run > 2)
                return false;
            out = PutDecimalDigits(out, day, run);
            break;
        case u'm':
            if (run > 2)
                return false;
            out = PutDecimalDigits(out, lastWasHour ? min : month, run);
            break;
        case u'y':
            // One or two letters give the year within its century, so 2024 becomes 24; three or
            // more give the whole year with a width of four.
            out = run <= 2 ? PutDecimalDigits(out, year % 100, 2)
                           : PutDecimalDigits(out, year, 4);
            break;
        case u'h':
            out = PutDecimalDigits(out, hour, run >= 2 ? 2 : 1);
            hourBefore = true;
            break;
        case u'n':
            out = PutDecimalDigits(out, min, run >= 2 ? 2 : 1);
            break;
        case u's':
            out = PutDecimalDigits(out, sec, run >= 2 ? 2 : 1);
            break;
        case u'z':
            // One or two letters give the bare number, three or more a width of three: 7
            // milliseconds are written with width 1 for "z" and width 3 for "zzz".
            out = PutDecimalDigits(out, msec, run >= 3 ? 3 : 1);
            break;
        case u'/':
        case u':': {
            // The pattern holds placeholders here; the characters written are those of the
            // settings. That is why both separators belong to the key of the cache in appendShort.
            const char16_t separator
                = lower == u'/' ? Fs.DateSeparator.unicode() : Fs.TimeSeparator.unicode();
            for (int i = 0; i < run; ++i)
                *out++ = separator;
            // A colon between hour and m keeps m meaning minutes, while a slash ends the hour
            // context, so an m after it is a month again.
            hourBefore = lower == u':' && lastWasHour;
            break;
        }
        case u'.':
        case u'-':
        case u',':
        case u' ':
            for (int i = 0; i < run; ++i)
                *out++ = c[i].unicode();
            // These literal characters leave the hour context as it was: "hh.mm" and "hh mm" both
            // write minutes.
            hourBefore = lastWasHour;
            break;
        default:
            // Any other character, such as a quote or the a of "am/pm", gives up the whole
            // pattern, even if earlier runs were already written.
            return false;
        }
        lastWasHour = hourBefore;
        c += run;
    }
    // The end is handed to the caller only now that the whole pattern has been written.
    Out = out;
    return true;
}

// Appends the text FormatDateTime gives for a value, written in place where the pattern
// allows. The reports of a book share their times of day and often their dates: the last
// texts written are kept with the value, pattern and separators that made them.
void appendShort(QString &Text, const QString &Pattern, platform::rtl::TDateTime Value,
    const platform::rtl::TFormatSettings &Fs)
{
    // A finished text with everything it depends on. Used keeps the zero value of a fresh slot
    // from counting as a hit.
    struct Entry
    {
        bool Used = false;
        platform::rtl::TDateTime Value = 0;
        QString Pattern;
        QChar DateSeparator;
        QChar TimeSeparator;
        QString Text;
    };
    // Eight slots per thread, so no lock is needed. They are filled in turn, and the ninth new
    // text replaces the oldest.
    thread_local Entry recent[8];
    thread_local unsigned next = 0;
    for (const Entry &e : recent) {
        // The value is compared exactly, so two times that print alike but differ by a fraction
        // take separate slots. The pattern, as the longest comparison, comes last.
        if (e.Used && e.Value == Value && e.DateSeparator == Fs.DateSeparator
            && e.TimeSeparator == Fs.TimeSeparator && e.Pattern == Pattern) {
            Text += e.Text;
            return;
        }
    }
    const qsizetype size = Text.size();
    // The text is stretched to the worst case first, and the pointer is taken afterwards, since
    // resizing may move the buffer. The surplus is cut off again on both ways out.
    Text.resize(size + maxDirectLength(Pattern.size()));
    char16_t *const begin = reinterpret_cast<char16_t *>(Text.data()) + size;
    char16_t *out = begin;
    if (putDirect(out, Pattern, Value, Fs)) {
        const qsizetype length = out - begin;
        // Texts from FormatDateTime are not kept: they may depend on settings such as month names,
        // which are not part of the key.
        Entry &e = recent[next++ % std::size(recent)];
        e.Used = true;
        e.Value = Value;
        e.Pattern = Pattern;
        e.DateSeparator = Fs.DateSeparator;
        e.TimeSeparator = Fs.TimeSeparator;
        // A copy of just the new part, taken while the characters still stand in Text; what Text
        // held before does not get into the cache.
        e.Text = QString(reinterpret_cast<const QChar *>(begin), length);
        Text.truncate(size + length);
        return;
    }
    // Removes the spare room together with anything putDirect wrote before it gave up, so the
    // fallback text follows directly on the old content.
    Text.truncate(size);
    Text += platform::rtl::FormatDateTime(Pattern, Value, Fs);
}
// The regional settings as RegionalSettings() answers them, copied once per thread and again
// only after they changed: every report's text is written with them.
const platform::rtl::TFormatSettings &regionalSettings()
{
    thread_local platform::rtl::TFormatSettings settings;
    thread_local std::uint64_t version = 0;
    // The version is read before the settings. If they change in between, the newer settings are
    // stored under the older version and the next call simply copies them again.
    const std::uint64_t current = platform::rtl::RegionalSettingsVersion();
    if (version != current) {
        settings = platform::rtl::RegionalSettings();
        version = current;
    }
    // The reference is to this thread's copy, which a later call may overwrite after a change of
    // settings.
    return settings;
}


QString formatShort(const QString &Pattern, platform::rtl::TDateTime Value,
    const platform::rtl::TFormatSettings &Fs)
{
    QString text;
    // Reserves the same worst case that appendShort resizes to, so the text does not have to grow
    // there.
    text.reserve(maxDirectLength(Pattern.size()));
    appendShort(text, Pattern, Value, Fs);
    return text;
}

QString shortDate(platform::rtl::TDateTime Value, const platform::rtl::TFormatSettings &Fs)
{
    return formatShort(Fs.ShortDateFormat, Value, Fs);
}

QString shortDate(platform::rtl::TDateTime Value)
{
    return shortDate(Value, regionalSettings());
}

// "<name> (<text>)", or the name alone without text.
QString withBracket(const QString &Name, const QString &Text)
{
    if (Text.isEmpty())
        return Name;
    // Every report's text is made this way: one allocation for the whole text.
    return Name % QLatin1String(" (") % Text % QLatin1Char(')');
}

// Common maker of the client, site manager and coordinator items, which differ in type, sort, text
// and GUID. The text is resolved from its key once, when the item is made.
TSyncMetaItem *personItem(TSyncMetaItem *Parent, std::int32_t TypeID, std::int32_t Sort,
    std::int64_t ID, platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit,
    const QUuid &GuID, TSyncTextKey Text)
{
    return new TSyncMetaItem(
        infoOf(TypeID), Parent, Sort, MyEdit, PcEdit, GuID, SyncText(Text), ID, false);
}

// Searches depth first and does not test Item itself. A match deep below an earlier child is
// returned before a direct child that comes later; without a match the result is null.
TSyncMetaItem *firstOfType(TSyncMetaItem *Item, std::int32_t TypeID)
{
    for (int i = 0; i < Item->ItemCount(); ++i) {
        TSyncMetaItem *child = Item->Items(i);
        if (child->TypeID() == TypeID)
            return child;
        if (TSyncMetaItem *hit = firstOfType(child, TypeID))
            return hit;
    }
    return nullptr;
}

// Defined with the rubric texts below.
TSyncMetaItem *createRubrikGroup(
    std::int32_t TypeID, TSyncMetaItem *Report, int Language, TSyncMetaBlocks &Blocks);
QString rubrikGroupText(TDataInfo *Info, int Language);

// From 2015 every rubric group but the general, weather and pictures groups has a files group.
bool hasFilesGroup(std::int32_t TypeID)
{
    return TAppContext::YearVersion >= 2015 && TypeID != 10150 && TypeID != 10151
        && TypeID != 10164;
}

// What every report's fixed groups are made of in one host year and language: each group's
// type, rubric and name and whether it has a files group, the files group's and the time
// item's types, and how many items they are. Made once and kept per thread, since every report
// makes the same sixteen groups (registered types stay registered for the program's life).
struct TRubrikRecipe
{
    struct TGroup
    {
        TDataInfo *Info = nullptr;
        std::int32_t Rubrik = 0;
        QString Text;
        bool Files = false;
    };

    int Language = -1;
    std::int32_t Year = 0;
    // Indexed by type minus vkMetaRubrikAlge, so the order of the array is the order in which a
    // report's groups are made.
    TGroup Groups[vkMetaRubrikLast - vkMetaRubrikAlge + 1];
    // Null as long as no recipe has been made; rubrikRecipe uses it to recognise its empty start
    // state.
    TDataInfo *FilesInfo = nullptr;
    TDataInfo *TimeInfo = nullptr;
    // Has to equal the number of items TSyncMetaRepo::init makes from the recipe, because it sizes
    // their memory blocks.
    std::size_t Items = 0;
};
// Text as a QString without a reference count of its own, over a copy of it kept for the
// program's life (one per distinct text): every report's sixteen groups take their names
// without counting references up and down. Empty text stays as it is.
QString lastingText(const QString &Text)
{
    if (Text.isEmpty())
        return Text;
    static std::mutex lock;
    // Never freed: items made from it may outlive every static.
    static auto *const kept = new std::unordered_set<QString>;
    // The set is shared by all threads, unlike the other caches here, so finding and inserting
    // happen under the lock.
    std::lock_guard guard(lock);
    // Elements of an unordered_set stay where they are when the set grows, and nothing is removed
    // from this one. The characters the returned text points at therefore remain valid.
    const QString &text = *kept->insert(Text).first;
    return QString::fromRawData(text.constData(), text.size());
}


const TRubrikRecipe &rubrikRecipe(int Language)
{
    thread_local TRubrikRecipe recipe;
    // One recipe is kept per thread. A different language or host year makes a new one in its
    // place, so a reference from an earlier call then shows the new content.
    if (recipe.Language == Language && recipe.Year == TAppContext::YearVersion && recipe.FilesInfo)
        return recipe;
    // Built in a local first: infoOf may throw for an unknown type, and the kept recipe then stays
    // as it was.
    TRubrikRecipe made;
    made.Language = Language;
    made.Year = TAppContext::YearVersion;
    // Starts with 1 for the time item; the loop adds 1 for a group without files group and 2 for a
    // group with one. Before 2015, when no group has one, sixteen groups give 1 + 16 = 17.
    made.Items = 1;
    for (std::int32_t type = vkMetaRubrikAlge; type <= vkMetaRubrikLast; ++type) {
        TRubrikRecipe::TGroup &group = made.Groups[type - vkMetaRubrikAlge];
        group.Info = infoOf(type);
        group.Rubrik = VKTypeIDToRubrikID(type);
        group.Text = lastingText(rubrikGroupText(group.Info, Language));
        group.Files = hasFilesGroup(type);
        made.Items += group.Files ? 2 : 1;
    }
    made.FilesInfo = infoOf(vkMetaRubrikFiles);
    made.TimeInfo = infoOf(vkRepoTime);
    recipe = std::move(made);
    return recipe;
}

// The hash nodes of the items of one report's fixed groups: a group is indexed at the node
// above the report (or the report) of its hash type, a files group or the time item at its
// group when that is of the type, else as a group would be. Each hash type is looked up once
// per report.
class TRubrikHashNodes
{
public:
    explicit TRubrikHashNodes(TSyncMetaItem *Report)
        : FReport(Report)
    {
    }

    // Finds the node for an item about to be attached below Parent. Null means that the item's
    // type asks for no indexing.
    TDataClassNodeBase *For(TSyncMetaItem *Parent, std::int32_t HashAtTypeID)
    {
        if (HashAtTypeID == 0)
            return nullptr;
        // A group can itself be the node for its files group or time item. The report is left out
        // of this shortcut, since HashNodeFor settles its case below.
        if (Parent != FReport && Parent->TypeID() == HashAtTypeID)
            return Parent;
        // Unused slots hold the type 0, which was answered above, so they cannot match by mistake.
        for (TEntry &e : FKnown) {
            if (e.HashAt == HashAtTypeID)
                return e.Node;
        }
        // A null node is stored like any other, so a failed lookup is not repeated either. With
        // more than two hash types the slots are overwritten in turn, which costs another lookup
        // but keeps the result right.
        TEntry &e = FKnown[FNext++ % std::size(FKnown)];
        e = { HashAtTypeID, FReport->HashNodeFor(HashAtTypeID) };
        return e.Node;
    }

private:
    struct TEntry
    {
        std::int32_t HashAt = 0;
        TDataClassNodeBase *Node = nullptr;
    };

    TSyncMetaItem *FReport;
    TEntry FKnown[2];
    unsigned FNext = 0;
};

// A fixed item of a report under Parent (the report or one of its groups), in the next of
// Blocks, with the type's fixed GUID, no stamps and Text.
TSyncMetaItem *fixedItem(TDataInfo *Info, TSyncMetaItem *Parent, std::int32_t Sort, std::int64_t ID,
    const QString &Text, TSyncMetaBlocks &Blocks, TRubrikHashNodes &HashNodes)
{
    auto *item = new (Blocks) TSyncMetaItem(TSyncMetaItem::TFixedItem(), Info, Sort, ID, Text);
    // The constructor used here does not get the parent, so this call is what attaches the item
    // and indexes it.
    item->AddNewTo(Parent, HashNodes.For(Parent, Info->HashAtTypeID()));
    return item;
}

} // namespace

// ---- numbering -----------------------------------------------------------------------------

void TSyncMetaNumbering::Clear()
{
    LastNum = FillNum = AutoNum = 0;
    Prefix.clear();
    Suffix.clear();
}

bool TSyncMetaNumbering::ParseNumber(
    const QString &Text, std::int32_t &Number, std::int32_t &Double) const
{
    return GetNumberFromBerichtsName(Text, Prefix, Suffix, Number, Double);
}

// ---- sort items ----------------------------------------------------------------------------

bool TSyncMetaSortItem::CompareNames(const TSyncMetaItem *Other, bool, bool &Renamed) const
{
    // The result says whether the two items can be compared by name; Renamed is written only when
    // it is true. Reports and the 2017 minutes qualify, while older minutes and form reports
    // return false. Dates and times play no part, as the bare names are compared.
    const auto *other = dynamic_cast<const TSyncMetaSortItem *>(Other);
    const std::int32_t type = TypeID();
    if (!other || other->TypeID() != type || (type != vkRepo && type != vkTalk2017))
        return false;
    // The type number and the class have to agree on both sides of the question: an item of type
    // vkRepo must be a TSyncMetaRepo, and minutes must not be one.
    if ((type == vkRepo) != (dynamic_cast<const TSyncMetaRepo *>(Other) != nullptr))
        return false;
    Renamed = FSortName != other->FSortName;
    return true;
}

// ---- books ---------------------------------------------------------------------------------

TSyncMetaBook::TSyncMetaBook(TDataInfo *DataInfos, bool LoadOnDemand, TSyncMetaItem *Parent,
    std::int32_t ID, std::int32_t Sort, const QUuid &GuID, const QString &Name,
    std::int32_t RepoNumLast, std::int32_t RepoNumFill, std::int32_t RepoNumAuto,
    const QString &RepoNumPrefix, const QString &RepoNumSuffix, std::int32_t TalkNumLast,
    std::int32_t TalkNumFill, std::int32_t TalkNumAuto, const QString &TalkNumPrefix,
    const QString &TalkNumSuffix, std::int32_t Opened, bool Bound)
    : TSyncMetaItem(DataInfos, Parent, Sort, 0, 0, GuID, Name, ID, LoadOnDemand)
    , FServerBound(Bound)
    , FName(Name)
    , FOpened(Opened >= 1)
    , FOpenedID(Opened >= 1 ? Opened : 0)
    , FRepoNums(std::make_unique<TSyncMetaNumbering>())
    , FTalkNums(std::make_unique<TSyncMetaNumbering>())
{
    *FRepoNums = { RepoNumLast, RepoNumFill, RepoNumAuto, RepoNumPrefix, RepoNumSuffix };
    *FTalkNums = { TalkNumLast, TalkNumFill, TalkNumAuto, TalkNumPrefix, TalkNumSuffix };
    // The base class was given the bare name; this replaces it with the form that later changes of
    // name or project number also produce.
    rebuildText();
}

// Joins project number and name with a space as separator. It reads only the two fields, so both
// have to be set before the call.
void TSyncMetaBook::rebuildText()
{
    FDisplayText = JoinTexts(FProjektNummer, FName, QStringLiteral(" "), QString());
}

void TSyncMetaBook::SetProjektNummer(const QString &Value)
{
    // Set for an empty number too: a known empty number differs from one that was not supplied,
    // and CompareNames looks at project numbers only when both books have this flag.
    FHasProjektNummer = true;
    FProjektNummer = Value;
    rebuildText();
}

// Makes the fixed groups below the book. The host year decides about the groups that exist from
// 2015 on, and the book's type about the text item.
void TSyncMetaBook::AddStaticChilds()
{
    // FRepsItem is the first item made, so it shows that the groups exist already; a second call
    // would otherwise double them.
    if (FRepsItem)
        return;
    const bool from2015 = TAppContext::YearVersion >= 2015;
    FRepsItem = CreateDummy(this, vkMetaRepos, 0, 0);
    FTlksItem = CreateDummy(this, vkMetaTalks, 0, 0);
    if (from2015) {
        TSyncMetaItem *mv = CreateDummy(this, vkMetaMVRoot, 0, 0);
        FMnglPlns = CreateDummy(mv, vkMetaMVPlans, 0, 0);
        FMnglItms = CreateDummy(mv, vkMetaMVItems, 0, 0);
    }
    FMoreItem = CreateDummy(this, vkMetaMore, 0, 0);
    if (TypeID() == vkBook) {
        FTextItem = CreateDummy(FMoreItem, vkBookText, 0, 0);
        // Stamps set before the groups existed have waited in the fields and are handed over now.
        FTextItem->SetEdits(orZero(FMyTextEdit), orZero(FPcTextEdit), true);
        FTextItem->ApplyLink(this);
    }
    if (from2015)
        FKontItem = CreateDummy(FMoreItem, vkMetaContacts, 0, 0);
    FFlesItem = CreateDummy(FMoreItem, vkMetaBookFiles, 0, 0);
}

// May be called before or after AddStaticChilds: the fields keep the stamps, and an existing text
// item gets them at once.
void TSyncMetaBook::SetTextEdits(platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit)
{
    FMyTextEdit = stampOf(MyEdit);
    FPcTextEdit = stampOf(PcEdit);
    if (FTextItem)
        FTextItem->SetEdits(orZero(FMyTextEdit), orZero(FPcTextEdit), true);
}

// Takes over the stamps of a book text. A record without edits leaves the known stamps and the
// flag untouched, so partial data does not erase them.
void TSyncMetaBook::applyText(TSyncFullData *Text)
{
    auto *text = dynamic_cast<TSyncFullBookText *>(Text);
    if (!text || !text->HasEdits)
        return;
    FMyTextEdit = stampOf(text->MyEdit());
    FPcTextEdit = text->PcEdit().IsEmpty() ? TNullableDateTime() : stampOf(text->PcEdit());
    // From here on Apply and ApplyProductStamps pass the stamps on to the text item.
    FHasDataEx2 = true;
}

// Accepts a whole book or its text alone and returns false for other records, leaving the item
// unchanged.
bool TSyncMetaBook::Apply(TSyncFullData *FullData)
{
    if (dynamic_cast<TSyncFullBookText *>(FullData)) {
        // A text record on its own changes the fields only; ApplyProductStamps brings them to the
        // text item. Name and sort stay as they are.
        applyText(FullData);
        return true;
    }
    auto *book = dynamic_cast<TSyncFullBook *>(FullData);
    if (!book)
        return false;
    if (book->HasProjektnummer) {
        FProjektNummer = book->Projektnummer;
        FHasProjektNummer = true;
    }
    if (book->BookText)
        applyText(book->BookText.get());
    // Stands after applyText so that stamps delivered with this very record reach the text item.
    if (FHasDataEx2 && FTextItem)
        FTextItem->SetEdits(orZero(FMyTextEdit), orZero(FPcTextEdit), true);
    FName = book->Name;
    // The record's own display text has precedence; without one the text is built from the number
    // and name taken over above.
    const QString text = book->GetDisplayText();
    if (!text.isEmpty())
        FDisplayText = text;
    else
        rebuildText();
    SetMyEditTime(book->GetMyEditTime());
    SetPcEditTime(book->GetPcEditTime());
    FSort = std::int32_t(book->Sort());
    return true;
}

TSyncTreeData *TSyncMetaBook::CreateTreeData(TSyncTreeData *Parent)
{
    return new TSyncTreeBook(Parent, this);
}

// The numbering objects are copied by content, so both books keep their own. The text item of the
// target is not touched here: its stamps wait in the fields until ApplyProductStamps.
void TSyncMetaBook::ApplyData(TSyncMetaItem *Target)
{
    TSyncMetaItem::ApplyData(Target);
    auto *target = dynamic_cast<TSyncMetaBook *>(Target);
    if (!target)
        return;
    *target->FRepoNums = *FRepoNums;
    *target->FTalkNums = *FTalkNums;
    target->FName = FName;
    target->FProjektNummer = FProjektNummer;
    target->FHasProjektNummer = FHasProjektNummer;
    target->FHasDataEx2 = FHasDataEx2;
    target->FMyTextEdit = FMyTextEdit;
    target->FPcTextEdit = FPcTextEdit;
    target->FOpenedID = FOpenedID;
    target->FOpened = FOpened;
}

TSyncMetaItem *TSyncMetaBook::CreateCopy(TSyncMetaItem *Parent)
{
    // The copy gets the ID 0 and no loading on demand. FOpenedID alone carries the opened state,
    // as the constructor derives FOpened from a value of 1 or more.
    auto *copy = new TSyncMetaBook(FDataInfo, false, Parent, 0, FSort, FGuID, FName,
        FRepoNums->LastNum, FRepoNums->FillNum, FRepoNums->AutoNum, FRepoNums->Prefix,
        FRepoNums->Suffix, FTalkNums->LastNum, FTalkNums->FillNum, FTalkNums->AutoNum,
        FTalkNums->Prefix, FTalkNums->Suffix, FOpenedID, FServerBound);
    CopyStateTo(copy);
    copy->FProjektNummer = FProjektNummer;
    copy->FHasProjektNummer = FHasProjektNummer;
    copy->FHasDataEx2 = FHasDataEx2;
    copy->FMyTextEdit = FMyTextEdit;
    copy->FPcTextEdit = FPcTextEdit;
    // The constructor knows no project number, so the text has to be made again once the number is
    // in place.
    copy->rebuildText();
    return copy;
}

// Expects the project number first and the name second; with fewer than two entries nothing
// changes.
void TSyncMetaBook::Rename(const QStringList &NewNames)
{
    if (NewNames.size() < 2)
        return;
    FProjektNummer = NewNames[0];
    FName = NewNames[1];
    rebuildText();
}

// The blank form is the name without project number; the other is the display text as the base
// class answers it.
QString TSyncMetaBook::GetText(bool BlankName) const
{
    return BlankName ? FName : TSyncMetaItem::GetText(false);
}

bool TSyncMetaBook::CompareNames(const TSyncMetaItem *Other, bool ProjectNumbers, bool &Renamed) const
{
    const auto *other = dynamic_cast<const TSyncMetaBook *>(Other);
    if (!other)
        return false;
    // A differing project number already counts as renamed, whatever the names are. If numbers are
    // not asked for, not known on both sides or equal, the names decide.
    if (ProjectNumbers && FHasProjektNummer && other->FHasProjektNummer
        && FProjektNummer != other->FProjektNummer)
        Renamed = true;
    else
        Renamed = FName != other->FName;
    return true;
}

void TSyncMetaBook::ApplyProductStamps()
{
    if (FHasDataEx2 && FTextItem)
        FTextItem->SetEdits(orZero(FMyTextEdit), orZero(FPcTextEdit), true);
}

// ---- reports -------------------------------------------------------------------------------

TSyncMetaRepo::TSyncMetaRepo(TSyncMetaItem *Parent, std::int64_t ID, std::int32_t Sort,
    platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit, const QUuid &GuID,
    const QString &Name, platform::rtl::TDateTime Date, platform::rtl::TDateTime From,
    platform::rtl::TDateTime Till, std::int32_t Closed, platform::rtl::TDateTime SortDate)
    : TSyncMetaSortItem(infoOf(vkRepo), Parent, Sort, MyEdit, PcEdit, GuID, QString(), ID, false)
{
    FSortName = Name;
    // The base class was given an empty text, so init has to run for the report to have a display
    // text; it reads FSortName, which must be set before it.
    init(Date, From, Till, Closed, SortDate, true);
}

// Takes date and times as text, parses them and hands over to the constructor above, so both ways
// build the report alike.
TSyncMetaRepo::TSyncMetaRepo(TSyncMetaItem *Parent, std::int64_t ID, std::int32_t Sort,
    platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit, const QUuid &GuID,
    const QString &Name, const QString &Date, const QString &From, const QString &Till,
    std::int32_t Closed, platform::rtl::TDateTime SortDate)
    : TSyncMetaRepo(Parent, ID, Sort, MyEdit, PcEdit, GuID, Name, ParseDateText(Date),
          ParseTimeText(From), ParseTimeText(Till), Closed, SortDate)
{
}

void TSyncMetaRepo::init(platform::rtl::TDateTime Date, platform::rtl::TDateTime From,
    platform::rtl::TDateTime Till, std::int32_t Closed, platform::rtl::TDateTime SortDate,
    bool WithGroups)
{
    // A sort date of 0 counts as not given. Date and start are then added, whole days plus a
    // fraction of a day: 45000 and 0.25 give 45000.25, which is six in the morning of that day.
    FSortDate = SortDate != 0 ? SortDate : Date + From;
    FLocked = Closed != 0;
    FDate = Date;
    FFrom = From;
    FTill = Till;
    rebuildText();
    if (!WithGroups)
        return;
    // Every report gets its rubric groups, and indexes them and the time item itself: room
    // for them at once spares growing the child list and the index step by step.
    constexpr std::int32_t Groups = vkMetaRubrikLast - vkMetaRubrikAlge + 1;
    ReserveItems(Groups);
    ReserveIndex(Groups + 1);
    // Their memory, too, is taken at once, and what they are made of is the same for every
    // report: as createRubrikGroup and CreateDummy make them, in the same order.
    const TRubrikRecipe &recipe = rubrikRecipe(GetLanguage());
    // Sized for exactly the items the loop below makes; the loop and the count in rubrikRecipe
    // have to change together.
    TSyncMetaBlocks blocks(SyncMetaItemPool(), sizeof(TSyncMetaItem), recipe.Items);
    TRubrikHashNodes hashNodes(this);
    for (const TRubrikRecipe::TGroup &g : recipe.Groups) {
        // The rubric number serves both as the sort value and as the ID of the group.
        TSyncMetaItem *group
            = fixedItem(g.Info, this, g.Rubrik, g.Rubrik, g.Text, blocks, hashNodes);
        if (g.Files)
            fixedItem(recipe.FilesInfo, group, 0, 0, QString(), blocks, hashNodes);
        // True in the first round only. The recipe begins with vkMetaRubrikAlge, so the general
        // group is remembered and receives the time item.
        if (!FAlgeItem) {
            FAlgeItem = group;
            FTimeItem = fixedItem(recipe.TimeInfo, group, 0, 0, QString(), blocks, hashNodes);
            FTimeItem->ApplyLink(this);
        }
    }
}

void TSyncMetaRepo::rebuildText()
{
    if (FFrom == 0 && FTill == 0 && FDate == 0) {
        FDisplayText = FSortName;
        return;
    }
    // "<name> (<date>, <from> - <till>)" made in one text: without date, without times, with
    // one time when start and end are alike or one is missing; without both the name alone.
    // Written in a text kept for the purpose, so that the item's own text is allocated once
    // at its length.
    const platform::rtl::TFormatSettings &fs = regionalSettings();
    thread_local QString scratch;
    QString &text = scratch;
    text.resize(0);
    // The 8 covers the fixed characters: " (" and ", " and " - " and ")" make 2 + 2 + 3 + 1. Next
    // to the name there is room for one date and two times at their worst case.
    text.reserve(FSortName.size() + 8 + maxDirectLength(fs.ShortDateFormat.size())
        + 2 * maxDirectLength(fs.ShortTimeFormat.size()));
    text += FSortName;
    text += QLatin1String(" (");
    // Marks where the bracket's content starts, so that an empty bracket can be recognised at the
    // end.
    const qsizetype open = text.size();
    if (FDate != 0) {
        appendShort(text, fs.ShortDateFormat, FDate, fs);
        text += QLatin1String(", ");
    }
    const qsizetype times = text.size();
    if (FFrom != 0 && FTill != 0 && FFrom != FTill) {
        appendShort(text, fs.ShortTimeFormat, FFrom, fs);
        text += QLatin1String(" - ");
        appendShort(text, fs.ShortTimeFormat, FTill, fs);
    } else if (FFrom != 0 || FTill != 0) {
        appendShort(text, fs.ShortTimeFormat, FFrom != 0 ? FFrom : FTill, fs);
    }
    // Without a time the separator after the date is left over, and its two characters go: "7
    // (01.02.2024, " becomes "7 (01.02.2024" before the bracket is closed.
    if (text.size() == times && FDate != 0)
        text.truncate(times - 2);
    // Reached when date or times are set but an empty pattern turns them into no text at all.
    if (text.size() == open) {
        FDisplayText = FSortName;
        return;
    }
    text += QLatin1Char(')');
    // Copies the characters instead of sharing the scratch text, which thereby keeps its buffer
    // for the next report on this thread.
    FDisplayText = QString(text.constData(), text.size());
}

void TSyncMetaRepo::SetTimeEdits(platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit)
{
    FMyErfEdit = stampOf(MyEdit);
    FPcErfEdit = stampOf(PcEdit);
    if (FTimeItem)
        FTimeItem->SetEdits(orZero(FMyErfEdit), orZero(FPcErfEdit), true);
}

// The stamps of the report number are kept on the report alone; unlike the time stamps they have
// no child item to go to.
void TSyncMetaRepo::SetNumEdits(platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit)
{
    FMyNumEdit = stampOf(MyEdit);
    FPcNumEdit = stampOf(PcEdit);
}

bool TSyncMetaRepo::Apply(TSyncFullData *FullData)
{
    // A missing date or time becomes 0 and so clears the earlier value, whereas missing edits
    // leave the earlier stamps alone.
    const auto applyTime = [this](TSyncFullRepoTime &Time) {
        FDate = orZero(Time.Datum);
        FFrom = orZero(Time.Von);
        FTill = orZero(Time.Bis);
        if (Time.HasEdits) {
            FMyErfEdit = stampOf(Time.MyEdit());
            FPcErfEdit = Time.PcEdit().IsEmpty() ? TNullableDateTime() : stampOf(Time.PcEdit());
            FHasDataEx1 = true;
        }
    };
    // A time record on its own changes date, times and display text and stores its stamps. Name,
    // sort date and lock stay, and the time item gets the stamps through ApplyProductStamps.
    if (auto *time = dynamic_cast<TSyncFullRepoTime *>(FullData)) {
        applyTime(*time);
        rebuildText();
        return true;
    }
    auto *repo = dynamic_cast<TSyncFullRepo *>(FullData);
    if (!repo)
        return false;
    const struct
    {
        bool Present;
        TSyncFullDataVK *Person;
        std::int32_t Type;
    } persons[] = { { repo->HasHerr(), &repo->Herr(), vkRepoHerr },
        { repo->HasLeit(), &repo->Leit(), vkRepoLeit },
        { repo->HasSige(), &repo->Sige(), vkRepoSige } };
    for (const auto &p : persons) {
        if (!p.Present)
            continue;
        // Only person items that already exist below the report are updated; none is created here.
        if (TSyncMetaItem *item = firstOfType(this, p.Type))
            item->SetEdits(p.Person->GetMyEditTime(), p.Person->GetPcEditTime(), false);
    }
    if (repo->HasNumEdit) {
        FMyNumEdit = repo->MyNumEdit.IsEmpty() ? TNullableDateTime() : stampOf(repo->MyNumEdit);
        FPcNumEdit = repo->PcNumEdit.IsEmpty() ? TNullableDateTime() : stampOf(repo->PcNumEdit);
        FHasDataEx1 = true;
    }
    TSyncFullRepoTime &time = repo->Time();
    applyTime(time);
    // Has to follow applyTime, which may just have replaced the stamps and set the flag.
    if (FHasDataEx1 && FTimeItem)
        FTimeItem->SetEdits(orZero(FMyErfEdit), orZero(FPcErfEdit), true);
    FSortName = repo->Nummer;
    // Without a date in the record the previous sort date stays, although the date shown has been
    // cleared.
    if (!time.Datum.IsEmpty()) {
        FSortDate = DateOnly(time.Datum.GetValue());
        // Only the fraction of the start time counts, so a start that carries a date adds no days:
        // 45000.25 adds 0.25.
        if (!time.Von.IsEmpty())
            FSortDate += time.Von.GetValue() - std::floor(time.Von.GetValue());
    }
    FLocked = repo->Closed != 0;
    // Needs the new name as well as the date and times from applyTime, so it comes after both.
    rebuildText();
    SetMyEditTime(repo->GetMyEditTime());
    SetPcEditTime(repo->GetPcEditTime());
    FSort = std::int32_t(repo->Sort());
    return true;
}

// Copies the report's fields onto Target. The target's time item is left alone; its stamps wait in
// the fields until ApplyProductStamps.
void TSyncMetaRepo::ApplyData(TSyncMetaItem *Target)
{
    TSyncMetaItem::ApplyData(Target);
    auto *target = dynamic_cast<TSyncMetaRepo *>(Target);
    if (!target)
        return;
    target->FSortName = FSortName;
    target->FSortDate = FSortDate;
    target->FDate = FDate;
    target->FFrom = FFrom;
    target->FTill = FTill;
    target->FMyNumEdit = FMyNumEdit;
    target->FPcNumEdit = FPcNumEdit;
    target->FMyErfEdit = FMyErfEdit;
    target->FPcErfEdit = FPcErfEdit;
    target->FHasDataEx1 = FHasDataEx1;
    target->FLocked = FLocked;
    // Person items are matched by type and copied only where both reports have one, so none is
    // added to or removed from the target.
    for (std::int32_t type : { vkRepoHerr, vkRepoLeit, vkRepoSige }) {
        TSyncMetaItem *mine = firstOfType(this, type);
        TSyncMetaItem *theirs = firstOfType(target, type);
        if (mine && theirs)
            mine->ApplyData(theirs);
    }
}

TSyncMetaItem *TSyncMetaRepo::CreateCopy(TSyncMetaItem *Parent)
{
    auto *copy = new TSyncMetaRepo(Parent, 0, FSort, FMyEdit, FPcEdit, FGuID, FSortName, FDate,
        FFrom, FTill, FLocked ? 1 : 0, FSortDate);
    CopyStateTo(copy);
    copy->FHasDataEx1 = FHasDataEx1;
    copy->FMyNumEdit = FMyNumEdit;
    copy->FPcNumEdit = FPcNumEdit;
    copy->FMyErfEdit = FMyErfEdit;
    copy->FPcErfEdit = FPcErfEdit;
    // The new report built its own time item in the constructor, without stamps. This can hand
    // them over only after the fields have been copied.
    copy->ApplyProductStamps();
    return copy;
}

void TSyncMetaRepo::Rename(const QStringList &NewNames)
{
    if (NewNames.isEmpty())
        return;
    FSortName = NewNames.first();
    rebuildText();
}

QString TSyncMetaRepo::GetText(bool BlankName) const
{
    return BlankName ? FSortName : TSyncMetaItem::GetText(false);
}

void TSyncMetaRepo::ApplyProductStamps()
{
    if (FHasDataEx1 && FTimeItem)
        FTimeItem->SetEdits(orZero(FMyErfEdit), orZero(FPcErfEdit), true);
}

// ---- minutes -------------------------------------------------------------------------------

namespace {

// The type 0 means the current kind for the host year, for example vkTalk2017 from 2017 on. Apart
// from that only the two known types pass, and others raise an exception.
std::int32_t talkTypeOf(std::int32_t TypeID)
{
    if (TypeID == 0)
        return TAppContext::YearVersion >= 2017 ? vkTalk2017 : vkTalk2014;
    if (TypeID == vkTalk2014 || TypeID == vkTalk2017)
        return TypeID;
    throw platform::rtl::Exception(QStringLiteral("TSyncMetaTalk.Create: Unknown Data-Type!"));
}

} // namespace

TSyncMetaTalk::TSyncMetaTalk(TSyncMetaItem *Parent, std::int64_t ID, std::int32_t Sort,
    platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit, const QUuid &GuID,
    const QString &Name, const QString &Date, std::int32_t Closed,
    platform::rtl::TDateTime SortDate, std::int32_t TypeID)
    : TSyncMetaSortItem(
          infoOf(talkTypeOf(TypeID)), Parent, Sort, MyEdit, PcEdit, GuID, QString(), ID, false)
{
    FSortName = Name;
    FLocked = Closed != 0;
    FDate = Date;
    // A sort date of 0 counts as not given and is then read from the date text, with no time of
    // day.
    FSortDate = SortDate != 0 ? SortDate : ParseDateAndTime(Date, QString());
    rebuildText();
    // Minutes of the older type get no groups, so the seven group pointers are filled for
    // vkTalk2017 only.
    if (this->TypeID() == vkTalk2017) {
        // The order has to follow the type numbers, which are counted up from vkMetaTalkDats:
        // FDats gets the first, FPics the next and FMail the one six higher.
        TSyncMetaItem **groups[] = { &FDats, &FPics, &FHerr, &FLeit, &FFirm, &FMore, &FMail };
        std::int32_t type = vkMetaTalkDats;
        for (TSyncMetaItem **group : groups)
            *group = CreateDummy(this, type++, 0, 0);
    }
}

// The date is held as text here, unlike in reports, and goes into the bracket as it stands; an
// empty one leaves the name alone.
void TSyncMetaTalk::rebuildText()
{
    FDisplayText = withBracket(FSortName, FDate);
}

bool TSyncMetaTalk::Apply(TSyncFullData *FullData)
{
    // The record has to offer both sides: number and date come through the head interface, stamps
    // and sort through the common base. If either is missing, nothing is changed.
    auto *head = dynamic_cast<IVarnokTalkHead *>(FullData);
    auto *record = dynamic_cast<TSyncFullDataVK *>(FullData);
    if (!head || !record)
        return false;
    FSortName = head->TalkNumberText();
    const TNullableDateTime date = head->TalkDate();
    FDate = date.Format(QString::fromUtf16(DateFormat), QString());
    rebuildText();
    SetMyEditTime(record->GetMyEditTime());
    SetPcEditTime(record->GetPcEditTime());
    FSort = std::int32_t(record->Sort());
    return true;
}

void TSyncMetaTalk::ApplyData(TSyncMetaItem *Target)
{
    TSyncMetaItem::ApplyData(Target);
    auto *target = dynamic_cast<TSyncMetaTalk *>(Target);
    if (!target)
        return;
    target->FSortName = FSortName;
    target->FSortDate = FSortDate;
    target->FLocked = FLocked;
    target->FDate = FDate;
}

TSyncMetaItem *TSyncMetaTalk::CreateCopy(TSyncMetaItem *Parent)
{
    // The type is passed on explicitly. With 0 the copy would take the kind of the host year, and
    // older minutes would turn into new ones.
    auto *copy = new TSyncMetaTalk(Parent, 0, FSort, FMyEdit, FPcEdit, FGuID, FSortName, FDate,
        FLocked ? 1 : 0, FSortDate, TypeID());
    CopyStateTo(copy);
    return copy;
}

QString TSyncMetaTalk::GetText(bool BlankName) const
{
    return BlankName ? FSortName : TSyncMetaItem::GetText(false);
}

// ---- form reports --------------------------------------------------------------------------

TSyncMetaVHB411Repo::TSyncMetaVHB411Repo(TSyncMetaItem *Parent, std::int64_t ID,
    std::int32_t Sort, const QUuid &GuID, platform::rtl::TDateTime MyEdit,
    platform::rtl::TDateTime PcEdit, const QString &Text, platform::rtl::TDateTime Date,
    const QString &Time, std::int32_t Closed)
    : TSyncMetaSortItem(infoOf(vkVHB411Repo), Parent, Sort, MyEdit, PcEdit, GuID, QString(), ID,
          false)
    , FTime(Time.trimmed())
{
    // An empty name is shown as a question mark, so the item has visible text in the tree. The
    // mark is stored as the name and goes along into copies.
    FSortName = Text.isEmpty() ? QStringLiteral("?") : Text;
    FSortDate = Date;
    FLocked = Closed != 0;
    rebuildText();
}

// The date is formatted from FSortDate, while the time is free text taken as given. Either may be
// missing: the other then stands alone in the bracket, and without both only the name remains.
void TSyncMetaVHB411Repo::rebuildText()
{
    QString text;
    if (FSortDate != 0)
        text = FTime.isEmpty() ? shortDate(FSortDate)
                               : shortDate(FSortDate) + QStringLiteral(", ") + FTime;
    else
        text = FTime;
    FDisplayText = withBracket(FSortName, text);
}

void TSyncMetaVHB411Repo::ApplyData(TSyncMetaItem *Target)
{
    TSyncMetaItem::ApplyData(Target);
    auto *target = dynamic_cast<TSyncMetaVHB411Repo *>(Target);
    if (!target)
        return;
    target->FSortName = FSortName;
    target->FSortDate = FSortDate;
    target->FLocked = FLocked;
    target->FTime = FTime;
}

TSyncMetaItem *TSyncMetaVHB411Repo::CreateCopy(TSyncMetaItem *Parent)
{
    auto *copy = new TSyncMetaVHB411Repo(
        Parent, 0, FSort, FGuID, FMyEdit, FPcEdit, FSortName, FSortDate, FTime, FLocked ? 1 : 0);
    CopyStateTo(copy);
    return copy;
}

// ---- shared functions ----------------------------------------------------------------------

TSyncMetaItem *CreateRepoHerrItem(TSyncMetaItem *Parent, std::int64_t ID,
    platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit, const QUuid &GuID)
{
    // The sort values 1, 2 and 3 of the three person kinds give the order client, site manager,
    // coordinator.
    return personItem(Parent, vkRepoHerr, 1, ID, MyEdit, PcEdit, GuID, sTypeClient);
}

TSyncMetaItem *CreateRepoHerrItem(TSyncMetaItem *Parent, std::int64_t ID,
    platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit)
{
    // Without a GUID from the caller the fixed one of this kind is used; the site manager and
    // coordinator have the same pair of functions.
    return CreateRepoHerrItem(Parent, ID, MyEdit, PcEdit, VarnokRepoHerrGuID);
}

TSyncMetaItem *CreateRepoLeitItem(TSyncMetaItem *Parent, std::int64_t ID,
    platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit, const QUuid &GuID)
{
    return personItem(Parent, vkRepoLeit, 2, ID, MyEdit, PcEdit, GuID, sTypeSiteManager);
}

TSyncMetaItem *CreateRepoLeitItem(TSyncMetaItem *Parent, std::int64_t ID,
    platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit)
{
    return CreateRepoLeitItem(Parent, ID, MyEdit, PcEdit, VarnokRepoLeitGuID);
}

TSyncMetaItem *CreateRepoSigeItem(TSyncMetaItem *Parent, std::int64_t ID,
    platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit, const QUuid &GuID)
{
    return personItem(Parent, vkRepoSige, 3, ID, MyEdit, PcEdit, GuID, sTypeCoordinator);
}

TSyncMetaItem *CreateRepoSigeItem(TSyncMetaItem *Parent, std::int64_t ID,
    platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit)
{
    return CreateRepoSigeItem(Parent, ID, MyEdit, PcEdit, VarnokRepoSigeGuID);
}

TSyncMetaItem *CreateMVMarkerItem(TSyncMetaItem *Parent, std::int64_t ID, std::int32_t Sort,
    platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit, const QUuid &GuID,
    const QString &DisplayText, std::int32_t TagInt, std::int32_t TagVer)
{
    auto *item = new TSyncMetaItem(
        infoOf(vkMVMarker), Parent, Sort, MyEdit, PcEdit, GuID, DisplayText, ID, false);
    // The constructor has no parameters for the two tags, so they are set on the finished item.
    item->SetTagInt(TagInt);
    item->SetTagVer(TagVer);
    return item;
}

TSyncMetaItem *CreateCapsItem(TSyncMetaItem *Parent, const QUuid &TagGuID,
    const QString &TagText, std::int64_t ID, platform::rtl::TDateTime Edit)
{
    // The caption profile's text is German in both languages.
    auto *item = new TSyncMetaItem(infoOf(vkMetaCaps), Parent, 0, Edit, Edit, VarnokCapsGuID,
        QStringLiteral("Rubrik- / Feldbeschriftungen"), ID, false);
    // A null tag GUID is replaced by the fixed one of the captions, so the tag is filled either
    // way. Tag and item GUID are separate: the item itself keeps the fixed one.
    item->SetTagGuID(TagGuID.isNull() ? VarnokCapsGuID : TagGuID);
    item->SetTagText(TagText);
    return item;
}

QString CompanyText(
    const QString &Firma, const QString &Firma2, const QString &Name, const QString &Vorname)
{
    // Company names "A" and "B" with the person "N", "V" give "A B: N, V". Without a company the
    // text for a missing company takes the first place; the colon is written in either case.
    return JoinTexts(Firma, Firma2, QStringLiteral(" "), SyncText(sNoCompany))
        + QStringLiteral(": ") + JoinTexts(Name, Vorname, QStringLiteral(", "), QString());
}

// Returns a root without parent, so the caller takes it over. Without a data context or database
// the root comes back without children instead of null.
TSyncMetaItem *CreateCompanyList()
{
    auto *root = new TSyncMetaItem(infoOf(vkMetaCompanies), nullptr, 0, 0, 0,
        VarnokCompanyListGuID, QStringLiteral("Firmenlisten"), 0, false);
    TSyncDataContextVK *context = GetVarnokDataContext();
    db::TDatabaseHandler *content = context ? context->Data() : nullptr;
    if (!content)
        return root;
    // The query is ended by Close instead of delete. The deleter does this at each way out of the
    // function, also when reading a row throws.
    std::unique_ptr<db::TDatabaseQuery, void (*)(db::TDatabaseQuery *)> query(
        content->OpenSQL(QStringLiteral(
            "SELECT ID, Firma, Firma2, Name, Vorname FROM Firmen ORDER BY Firma, Firma2, "
            "Vorname, Name")),
        [](db::TDatabaseQuery *q) { q->Close(); });
    TDataInfo *info = infoOf(vkKontakt);
    std::int32_t sort = 0;
    for (; !query->Eof(); query->Next()) {
        const std::int64_t id = query->FieldAsInt64(0, 0);
        // Each company gets a repeatable GUID: the fixed one of the list with its first 32 bits
        // replaced by the low 32 bits of the ID. The ID 5 thus gives the same GUID whenever the
        // list is made.
        QUuid guid = VarnokCompanyListGuID;
        guid.data1 = std::uint32_t(id);
        // The pointer is not kept because the constructor is given root as parent. Counting up
        // sort preserves the order of the query.
        new TSyncMetaItem(info, root, sort++, 0, 0, guid,
            CompanyText(query->FieldAsString(1, QString()), query->FieldAsString(2, QString()),
                query->FieldAsString(3, QString()), query->FieldAsString(4, QString())),
            id, false);
    }
    return root;
}

namespace {

// The display name of a rubric group type. Every report makes all sixteen groups: the names are
// kept per type with the registered type and the language they were made for.
QString rubrikGroupText(TDataInfo *Info, int Language)
{
    const std::int32_t index = Info->TypeID() - vkMetaRubrikAlge;
    // Types outside the rubric range have no slot in the table; their text is asked for anew at
    // each call.
    if (index < 0 || index > vkMetaRubrikLast - vkMetaRubrikAlge)
        return Info->DisplayText();
    struct Entry
    {
        const TDataInfo *Info = nullptr;
        int Language = -1;
        QString Text;
    };
    thread_local Entry names[vkMetaRubrikLast - vkMetaRubrikAlge + 1];
    Entry &e = names[index];
    // A slot is filled again when the type object or the language differs from the one it was made
    // for; -1 and null make the first use a miss.
    if (e.Info != Info || e.Language != Language)
        e = { Info, Language, Info->DisplayText() };
    return e.Text;
}

// A report's groups are made one after another: the language is asked once for all of them.
TSyncMetaItem *createRubrikGroup(
    std::int32_t TypeID, TSyncMetaItem *Report, int Language, TSyncMetaBlocks &Blocks)
{
    TDataInfo *info = infoOf(TypeID);
    const std::int32_t rubrik = VKTypeIDToRubrikID(TypeID);
    // As in TSyncMetaRepo::init, the rubric number is both sort value and ID. The two ways of
    // making groups have to stay in step.
    auto *group = new (Blocks) TSyncMetaItem(info, Report, rubrik, 0, 0, info->OverrideGuID(),
        rubrikGroupText(info, Language), rubrik, false);
    // The files group comes from the same blocks, so a caller has to size them by the same test,
    // as CreateRubrikGroup does with 2 or 1.
    if (hasFilesGroup(TypeID))
        TSyncMetaItem::CreateDummy(group, vkMetaRubrikFiles, 0, 0, Blocks);
    return group;
}

} // namespace

// Uses the same cache and settings copy as the report texts, so a date shown elsewhere reads the
// same as in a report.
QString FormatRegionalDateTime(const QString &Pattern, platform::rtl::TDateTime Value)
{
    return formatShort(Pattern, Value, regionalSettings());
}

TSyncMetaItem *CreateRubrikGroup(std::int32_t TypeID, TSyncMetaItem *Report)
{
    TSyncMetaBlocks blocks(
        SyncMetaItemPool(), sizeof(TSyncMetaItem), hasFilesGroup(TypeID) ? 2 : 1);
    return createRubrikGroup(TypeID, Report, GetLanguage(), blocks);
}

TSyncMetaItem *GetRubrikRoot(TSyncMetaItem *Report, std::int32_t RubrikID)
{
    if (!Report)
        return nullptr;
    std::int32_t type = 0;
    // Rubrics 0 to 14 follow the type numbers directly, so rubric 3 is vkMetaRubrikAlge + 3.
    // Rubric 18 is out of line and stands for the last type; 15 to 17 and all others give null.
    if (RubrikID >= 0 && RubrikID <= 14)
        type = vkMetaRubrikAlge + RubrikID;
    else if (RubrikID == 18)
        type = vkMetaRubrikLast;
    else
        return nullptr;
    return firstOfType(Report, type);
}

std::int32_t CountLocalItems(TSyncTreeData *Row, std::int32_t TypeID)
{
    if (!Row)
        return 0;
    // A row of the wanted type counts as 0 or 1 and ends the descent, so rows of that type nested
    // below it are not counted. Other rows pass on the sum of their children.
    if (Row->TypeID() == TypeID)
        return Row->LocalItem() || Row->IsOrHasToLocalSelected() ? 1 : 0;
    std::int32_t count = 0;
    for (int i = 0; i < Row->ItemCount(); ++i)
        count += CountLocalItems(Row->Items(i), TypeID);
    return count;
}

TSyncTreeData *FindParentBook(TSyncTreeData *Row, std::int32_t TypeID, bool IncludeSelf)
{
    // Walks up to the nearest match. With IncludeSelf the row itself is tested first; a null row
    // ends the loop at once and gives null.
    for (TSyncTreeData *row = IncludeSelf ? Row : (Row ? Row->Parent() : nullptr); row;
        row = row->Parent()) {
        // Class and type both have to match, so a book of another type is passed over and the
        // search goes on above it.
        if (dynamic_cast<TSyncTreeBook *>(row) && row->TypeID() == TypeID)
            return row;
    }
    return nullptr;
}

TSyncTreeData *FindAnyParentBook(TSyncTreeData *Row, bool IncludeSelf)
{
    for (TSyncTreeData *row = IncludeSelf ? Row : (Row ? Row->Parent() : nullptr); row;
        row = row->Parent()) {
        // Here the nearest book row wins whatever its type, which is the difference from
        // FindParentBook.
        if (dynamic_cast<TSyncTreeBook *>(row))
            return row;
    }
    return nullptr;
}

// The same walk over metadata items instead of tree rows, with the result already cast to the book
// class.
TSyncMetaBook *FindParentMetaBook(TSyncMetaItem *Item, bool IncludeSelf)
{
    for (TSyncMetaItem *item = IncludeSelf ? Item : (Item ? Item->Parent() : nullptr); item;
        item = item->Parent()) {
        if (auto *book = dynamic_cast<TSyncMetaBook *>(item))
            return book;
    }
    return nullptr;
}

} // namespace synchronisation
