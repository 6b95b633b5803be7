/*
 * Synchronises a diary book and its description between the host table Tagebuch, the device tables
 * diarys and bauvorhaben, and the sync stream. A book owns its text record and carries it through
 * its own loads, saves and streams, while the text record can also be synchronised alone. Name,
 * text and numberings have change stamps of their own, and flags such as HasProjektnummer tell
 * what a source could supply, so absent parts do not overwrite present ones. Columns depend on the
 * host year or the device database version. A new host book needs an identity from the project
 * register before its row is inserted.
 */
#include "sync/diary/SyncFullBook.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/diary/VarnokRecordHelpers.h"
#include "sync/register/ProjectRegister.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace synchronisation {

namespace {

// Block tags of the stream; changing a value makes data written earlier unreadable.
// TSyncFullBookText uses tagBookMain with a different layout, so the blocks of a book and of a
// lone text cannot be exchanged.
constexpr std::int32_t tagBookMain = 630000;
constexpr std::int32_t tagBookEdits = 630001;
constexpr std::int32_t tagBookTalkNumbers = 630002;
constexpr std::int32_t tagBookStatus = 630003;
constexpr std::int32_t tagBookProjektnummer = 700006;

// While not null it replaces the project register for every book in the process. The handler is
// not owned here.
std::atomic<TDorvHandler *> registerOverride { nullptr };
// Limit for the search for an unused GUID in CreateFileAndDorvData.
std::atomic<std::int32_t> maxRegisterAttempts { 100 };

// A device stamp: 0 or less is none.
TNullableDateTime deviceStamp(TSQLite3Statement &Statement, int Column)
{
    const platform::rtl::TDateTime value = Statement.ColumnAsStamp(Column);
    return value > 0 ? TNullableDateTime(value) : TNullableDateTime();
}

// Both types are handled as TSyncFullBook, so a true here is what permits the static casts to it
// further down.
bool isBook(std::int32_t Type)
{
    return Type == vkBook || Type == vkBookVHB411;
}

QString cannotCreateText()
{
    return SyncText(sErrBookDbCreate);
}

// Head is the common start of the column names: BerichtNummer leads to BerichtNummerLastNummer,
// BerichtNummerStellen and so on, ProtokollNummer to the same set for the minutes.
void addNumbering(db::TDatabaseValues &Values, const QString &Head, const TSyncFullNumbering &N)
{
    Values.Add(Head + QStringLiteral("LastNummer"), N.LastNum);
    Values.Add(Head + QStringLiteral("Stellen"), N.FillNum);
    Values.Add(Head + QStringLiteral("Automatisch"), N.AutoNum != 0);
    Values.Add(Head + QStringLiteral("TextDavor"), N.Prefix);
    Values.Add(Head + QStringLiteral("TextDanach"), N.Suffix);
}

// Expects five neighbouring columns from First on, in the order last number, digits, automatic,
// prefix, suffix. The SELECT of the host Load has to keep to it.
void readHostNumbering(db::TDatabaseQuery &Query, int First, TSyncFullNumbering &N)
{
    N.LastNum = Query.FieldAsInt32(First, 0);
    N.FillNum = Query.FieldAsInt32(First + 1, 0);
    N.AutoNum = Query.FieldAsBool(First + 2, false) ? 1 : 0;
    N.Prefix = Query.FieldAsString(First + 3, QString());
    N.Suffix = Query.FieldAsString(First + 4, QString());
    N.HasEdits = true;
}

// The device order differs from the host order: prefix, suffix, automatic, next number, digits.
void readDeviceNumbering(TSQLite3Statement &S, int First, TSyncFullNumbering &N)
{
    N.Prefix = S.ColumnAsText(First);
    N.Suffix = S.ColumnAsText(First + 1);
    N.AutoNum = S.ColumnAsInt32(First + 2);
    // The device stores the next number, the record the last one used. A stored 8 becomes 7 here,
    // and addDeviceNumbering turns the 7 back into 8.
    N.LastNum = S.ColumnAsInt32(First + 3) - 1;
    N.FillNum = S.ColumnAsInt32(First + 4);
}

void addDeviceNumbering(db::TDatabaseValues &Values, const QString &Head, const TSyncFullNumbering &N)
{
    Values.Add(Head + QStringLiteral("Pre"), N.Prefix);
    Values.Add(Head + QStringLiteral("Suf"), N.Suffix);
    Values.Add(Head + QStringLiteral("Auto"), N.AutoNum);
    Values.Add(Head + QStringLiteral("Next"), N.LastNum + 1);
    Values.Add(Head + QStringLiteral("Anz"), N.FillNum);
}

// Used for report and minutes numbering alike. readNumberingValues must read in this order.
// AutoNum travels as one byte, so only values from 0 to 255 arrive unchanged.
void writeNumberingValues(TSyncBinaryWriter &Writer, const TSyncFullNumbering &N)
{
    Writer.WriteString(N.Prefix);
    Writer.WriteString(N.Suffix);
    Writer.WriteInt32(N.LastNum);
    Writer.WriteInt32(N.FillNum);
    Writer.WriteByte(std::uint8_t(N.AutoNum & 0xFF));
}

// Stamps and HasEdits of N are left alone, because the stream carries them outside these five
// values.
void readNumberingValues(TSyncBinaryReader &Reader, TSyncFullNumbering &N)
{
    N.Prefix = Reader.ReadString();
    N.Suffix = Reader.ReadString();
    N.LastNum = Reader.ReadInt32();
    N.FillNum = Reader.ReadInt32();
    N.AutoNum = Reader.ReadByte();
}

// A flag and, when it is set, the two stamps it guards.
void writeStampPair(TSyncBinaryWriter &Writer, bool Has, const TNullableDateTime &My,
    const TNullableDateTime &Pc)
{
    Writer.WriteBool(Has);
    if (Has) {
        Writer.WriteNullableTimeStamp(My);
        Writer.WriteNullableTimeStamp(Pc);
    }
}

bool readStampPair(TSyncBinaryReader &Reader, TNullableDateTime &My, TNullableDateTime &Pc)
{
    const bool has = Reader.ReadBool();
    // Both stamps are emptied first, so without the flag the caller gets no stamps instead of old
    // ones.
    My.Clear();
    Pc.Clear();
    if (has) {
        My = Reader.ReadNullableTimeStamp();
        Pc = Reader.ReadNullableTimeStamp();
    }
    return has;
}

// The first column of the first row; 0 for none or NULL.
std::int64_t scalar(db::TDatabaseHandler &Database, const QString &Sql, const QVariantList &Args)
{
    db::TDatabaseQuery *query = Database.OpenSQL(Sql, Args);
    std::int64_t value = 0;
    try {
        if (!query->Eof())
            value = query->FieldAsInt64(0, 0);
    } catch (...) {
        // The query is closed on the error path too, before the exception goes on to the caller.
        query->Close();
        throw;
    }
    query->Close();
    return value;
}

// GUID texts occur with and without braces. A text that starts with a brace is taken as complete,
// and an empty one stays empty instead of becoming {}.
QString braced(const QString &Text)
{
    if (Text.isEmpty() || Text.startsWith(QLatin1Char('{')))
        return Text;
    return QLatin1Char('{') + Text + QLatin1Char('}');
}

} // namespace

// ---- TSyncFullBookText ---------------------------------------------------------------------

void TSyncFullBookText::DefineDataInfo(TDataInfoValues &Values)
{
    DefineVarnokDataInfo(vkBookText, Values);
}

TSyncFullBookText::TSyncFullBookText()
    : TSyncFullDataVK(varnok::InfoOf(vkBookText))
{
    Clear();
}

void TSyncFullBookText::Clear()
{
    TSyncFullDataVK::Clear();
    IsChanged = false;
    HasEdits = false;
    Value.clear();
}

QString TSyncFullBookText::GetDisplayText() const
{
    return QStringLiteral("[Text]");
}

// The host has no row for the text: it is a column of the book's row. So the book reference is
// required, LocalID becomes the book's ID, and the GUID is the book's SyncID.
void TSyncFullBookText::Load(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    const std::int64_t book = varnok::BookReference(References);
    if (book <= 0)
        throw ERefsException(QStringLiteral("BookID"));
    // The text has a stamp of its own from 2016 on. Before that, or when the column is NULL,
    // HasEdits stays false and tells later steps that there are no stamps to pass on.
    const bool stamps = TAppContext::YearVersion >= 2016;
    const QString sql = QStringLiteral("SELECT [ID], [Beschreibung], [SyncID]")
        + (stamps ? QStringLiteral(", [LastChangeBeschreibung]") : QString())
        + QStringLiteral(" FROM Tagebuch WHERE [ID]=:p1");
    // Emptied before the query, so a failed load does not leave the old text in the record.
    Clear();
    db::TDatabaseHandler *main = context.DatabaseFor(false);
    db::TDatabaseQuery *query = main->OpenSQL(sql, { qint64(book) });
    try {
        if (query->Eof())
            throw ELoadException(QStringLiteral("No result on: ") + sql);
        IsChanged = false;
        LocalID = query->FieldAsInt64(0, 0);
        Value = query->FieldAsString(1, QString());
        FGuID = TextToGuID(query->FieldAsString(2, QString()));
        HasEdits = false;
        if (stamps && !query->FieldIsNull(3)) {
            FMyEdit = varnok::HostStamp(*query, 3);
            FPcEdit = TNullableDateTime(FMyEdit);
            HasEdits = true;
        }
        query->Close();
    } catch (...) {
        query->Close();
        throw;
    }
}

// Only updates, so the book's row must exist already. The description and its stamp are the only
// columns in the statement; name and numbering of the book stay untouched.
void TSyncFullBookText::Save(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    const std::int64_t book = varnok::BookReference(References);
    if (book <= 0)
        throw ERefsException(QStringLiteral("BookID"));
    db::TDatabaseValues values;
    // Without a stamp the column is left out, so the host keeps the one it has.
    if (HasEdits && TAppContext::YearVersion >= 2016)
        values.AddDateTime(QStringLiteral("[LastChangeBeschreibung]"), FMyEdit);
    values.AddBlobText(QStringLiteral("[Beschreibung]"), Value, false);
    db::TDatabaseHandler *main = context.DatabaseFor(false);
    main->Update(QStringLiteral("Tagebuch"), values,
        main->QuoteIdentifier(QStringLiteral("ID")) + QStringLiteral("=:pID"),
        QVariantList { QVariant(qint64(book)) }, true);
    // The host now holds this edit, so both stamps agree.
    FPcEdit = TNullableDateTime(FMyEdit);
    FWasSavedLocal = true;
    IsChanged = false;
}

// On the device the text is a row of its own in bauvorhaben, found by the book's row ID in
// parentID. OtherID is therefore the row of the text, not that of the book.
void TSyncFullBookText::Load(TSyncOtherContext &Context, TSyncReferences &References)
{
    const std::int64_t book = varnok::BookReference(References);
    if (book <= 0)
        throw ERefsException(QStringLiteral("BookID"));
    const QString sql = QStringLiteral("SELECT [rowid], [guID], [myChanged], [pcChanged], [value] "
                                       "FROM [bauvorhaben] WHERE [parentID]=?1");
    auto statement = Context.Prepare(sql);
    statement->BindInt64(1, book);
    if (statement->Step() != 100)
        throw ELoadException(QStringLiteral("No result on: ") + sql);
    // Emptied only after a row was found; when there is none, the exception leaves the old content
    // in place.
    Clear();
    IsChanged = false;
    OtherID = statement->ColumnAsInt64(0);
    FGuID = TextToGuID(statement->ColumnAsText(1));
    FSort = 0;
    FMyEdit = statement->ColumnAsStamp(2);
    FPcEdit = deviceStamp(*statement, 3);
    Value = statement->ColumnAsText(4);
    HasEdits = true;
    CheckEdit(*this, editMy);
}

void TSyncFullBookText::Save(TSyncOtherContext &Context, TSyncReferences &References)
{
    const std::int64_t book = varnok::BookReference(References);
    if (book <= 0)
        throw ERefsException(QStringLiteral("BookID"));
    // A record that came from the host has no device row yet, so the row is searched by its book.
    // The default 0 means there is none and leads to an insert.
    if (OtherID <= 0)
        OtherID = Context
                      .Scalar(QStringLiteral("SELECT [rowid] FROM [bauvorhaben] WHERE [parentID]=?1"),
                          qint64(book), QVariant(qint64(0)))
                      .toLongLong();
    const bool exists = OtherID > 0;
    const QString table = QStringLiteral("bauvorhaben");
    db::TDatabaseValues values;
    AddDeviceHeadValues(Context, QStringLiteral("[bauvorhaben]"), values, exists, book);
    values.Add(QStringLiteral("value"), Value);
    // Without known stamps the text counts as edited now, and pcChanged is not set here.
    if (HasEdits) {
        values.AddDateTime(QStringLiteral("myChanged"), FMyEdit);
        values.AddDateTime(QStringLiteral("pcChanged"), FPcEdit.GetValue());
    } else {
        values.AddDateTime(QStringLiteral("myChanged"), varnok::Now());
    }
    if (exists) {
        Context.Update(values, table, OtherID, true);
    } else {
        const std::int64_t id = Context.Insert(values, table, true);
        OtherID = id;
        References.SetID(vkBookText, id, false);
    }
    FWasSavedOther = true;
    IsChanged = false;
}

// Accepts a text or a whole book; for a book it calls itself with that book's text. A null source
// gets type 0 and ends in RaiseTypeMismatch, which must not return because the cast below relies
// on the type.
void TSyncFullBookText::Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode)
{
    (void)SaveMode;
    const std::int32_t type = Source ? Source->DataInfo()->TypeID() : 0;
    if (isBook(type)) {
        Equalise(static_cast<TSyncFullBook *>(Source)->BookText.get(), TSyncItmChanges::All());
        return;
    }
    if (type != vkBookText)
        RaiseTypeMismatch(Source);
    auto *source = static_cast<TSyncFullBookText *>(Source);
    Value = source->Value;
    // A source without stamps passes on its text but leaves the stamps here as they are.
    if (source->HasEdits) {
        FMyEdit = source->FMyEdit;
        FPcEdit = source->FPcEdit;
        HasEdits = true;
    }
    // TSyncFullBook reads this mark: for an existing book it decides whether the device text row
    // and the host stamp of the description are written.
    IsChanged = true;
}

void TSyncFullBookText::Write(TSyncDataContextVK *, TSyncBinaryWriter &Writer)
{
    Writer.AddBlock(tagBookMain);
    Writer.WriteString(GuIDToText(FGuID));
    Writer.WriteString(Value);
    // The flag says whether two stamps follow, so Read must test it in the same place.
    Writer.WriteBool(HasEdits);
    if (HasEdits) {
        // A value of 0 or less is no date and goes out as an empty stamp.
        Writer.WriteNullableTimeStamp(FMyEdit > 0 ? TNullableDateTime(FMyEdit) : TNullableDateTime());
        Writer.WriteNullableTimeStamp(FPcEdit);
    }
    Writer.AddBlock(vkTagEnd);
}

// Blocks with other tags are passed over, and the end tag or the end of the blocks stops the loop.
void TSyncFullBookText::Read(TSyncDataContextVK *, TSyncBinaryReader &Reader)
{
    while (Reader.NextBlock()) {
        const std::int32_t tag = Reader.BlockTag();
        if (tag == vkTagEnd)
            break;
        if (tag != tagBookMain)
            continue;
        const QUuid guid = TextToGuID(braced(Reader.ReadString()));
        QString value = Reader.ReadString();
        const bool edits = Reader.ReadBool();
        TNullableDateTime my;
        TNullableDateTime pc;
        if (edits) {
            my = Reader.ReadNullableTimeStamp();
            pc = Reader.ReadNullableTimeStamp();
        }
        // The fields are set only after the block's end was checked, so a block of the wrong
        // length leaves the record unchanged.
        CheckBlockEnd(Reader);
        FGuID = guid;
        Value = std::move(value);
        HasEdits = edits;
        FMyEdit = my.GetValue();
        FPcEdit = pc;
    }
}

// ---- TSyncFullBook -------------------------------------------------------------------------

TSyncFullBook::TSyncFullBook(std::int32_t TypeID)
    : TSyncFullDataVK(varnok::InfoOf(isBook(TypeID) ? TypeID : vkBook))
    , BookText(std::make_unique<TSyncFullBookText>())
{
    // The text record was created in the initialiser list, so it can be emptied here. A type ID
    // that is not one of the two book types has been replaced by vkBook there.
    Clear();
}

TSyncFullBook::~TSyncFullBook() = default;

// A null value brings back the shared ProjectRegister. The handler has to stay alive for as long
// as it is set.
void TSyncFullBook::SetRegister(TDorvHandler *Value)
{
    registerOverride = Value;
}

TDorvHandler *TSyncFullBook::Register()
{
    TDorvHandler *value = registerOverride;
    return value ? value : ProjectRegister();
}

// A limit of 0 or less becomes 1, since the first try would otherwise already be over the limit.
void TSyncFullBook::SetMaxRegisterAttempts(std::int32_t Value)
{
    maxRegisterAttempts = Value > 0 ? Value : 1;
}

std::int32_t TSyncFullBook::MaxRegisterAttempts()
{
    return maxRegisterAttempts;
}

// FUniqueID is stored without braces by Load; callers get the braced form whichever way it is
// held.
QString TSyncFullBook::UniqueID() const
{
    return braced(FUniqueID);
}

void TSyncFullBook::Clear()
{
    TSyncFullDataVK::Clear();
    if (BookText)
        BookText->Clear();
    RepoNumbers.Clear();
    TalkNumbers.Clear();
    HasTalkNumbering = false;
    HasProjektnummer = false;
    HasNameEdit = false;
    IsChanged = false;
    IsRenamed = false;
    Projektnummer.clear();
    MyNameEdit.Clear();
    PcNameEdit.Clear();
    Status.Clear();
}

// Number 4711 and name Neubau give "4711 Neubau"; without a number there is no leading blank.
QString TSyncFullBook::GetDisplayText() const
{
    if (Projektnummer.isEmpty())
        return Name;
    return Projektnummer + QLatin1Char(' ') + Name;
}

void TSyncFullBook::Load(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    if (!LocateHost(context, References, database, table, id))
        throw ERefsException(QStringLiteral("ID"));
    const std::int32_t year = TAppContext::YearVersion;
    // Columns are read by position: 0 to 3 the head, 4 to 8 report numbering, 9 name, 10
    // description, 11 SyncID, 12 and 13 from 2016, 14 to 19 from 2017, 20 from 2022. A new column
    // belongs at the end, in order of year, or the numbers below shift.
    QString sql = QStringLiteral("SELECT [ID], [UniqueID], [LastChange], ")
        + context.FServerEditFieldName
        + QStringLiteral(", "
                         "  BerichtNummerLastNummer, BerichtNummerStellen,"
                         "  BerichtNummerAutomatisch, BerichtNummerTextDavor,"
                         "  BerichtNummerTextDanach, TagebuchName, Beschreibung, [SyncID]");
    if (year >= 2016)
        sql += QStringLiteral(" , LastChangeNummernvergabe, LastChangeBeschreibung");
    if (year >= 2017)
        sql += QStringLiteral(" , ProtokollNummerLastNummer, ProtokollNummerStellen"
                              " , ProtokollNummerAutomatisch, ProtokollNummerTextDavor"
                              " , ProtokollNummerTextDanach, [Art]");
    if (year >= 2022)
        sql += QStringLiteral(", [Status]");
    sql += QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE [ID]=:p1");
    // Emptied before the query, so parts that this host year does not deliver stay without a
    // value.
    Clear();
    db::TDatabaseQuery *query = database->OpenSQL(sql, { qint64(id) });
    try {
        if (query->Eof())
            throw ELoadException(QStringLiteral("No result on: ") + sql);
        IsChanged = false;
        IsRenamed = false;
        LocalID = query->FieldAsInt64(0, 0);
        Views = 2147483647;
        const platform::rtl::TDateTime own = varnok::HostStamp(*query, 2);
        // Only in client mode is the second stamp read from the server's edit column. Otherwise
        // both stamps are the same, and the book shows no difference between them.
        const platform::rtl::TDateTime other = context.FClientMode ? varnok::HostStamp(*query, 3) : own;
        const QString unique = query->FieldAsString(1, QString());
        // Kept trimmed, in lower case and without braces, so that {1A2B} is held as 1a2b.
        FUniqueID = unique.trimmed().remove(QLatin1Char('{')).remove(QLatin1Char('}')).toLower();
        FGuID = context.GetGuID(*query, 11, 0);
        // Earlier years have no separate stamps for numbering and text, so those stay as Clear
        // left them.
        if (year >= 2016) {
            RepoNumbers.MyEdit = TNullableDateTime(context.GetEdit(*query, 12, 0, own));
            BookText->FMyEdit = context.GetEdit(*query, 13, 0, own);
            BookText->FPcEdit = TNullableDateTime(BookText->FMyEdit);
            BookText->HasEdits = true;
        }
        MyNameEdit = TNullableDateTime(own);
        PcNameEdit = TNullableDateTime(other);
        RepoNumbers.PcEdit = RepoNumbers.MyEdit;
        HasNameEdit = true;
        // The number is taken from the register, not from the book's row. A missing or failing
        // register does not stop the load; the cleared flag keeps the device save and a
        // data-change Equalise from passing on the empty number as a real one.
        try {
            TDorvHandler *dorv = Register();
            if (!dorv)
                throw ESaveException(QStringLiteral("No project register"));
            Projektnummer = dorv->GetProjektNummer(TextToGuID(braced(FUniqueID)));
            HasProjektnummer = true;
        } catch (const std::exception &) {
            Projektnummer.clear();
            HasProjektnummer = false;
        }
        readHostNumbering(*query, 4, RepoNumbers);
        if (year >= 2017) {
            HasTalkNumbering = true;
            readHostNumbering(*query, 14, TalkNumbers);
        } else {
            HasTalkNumbering = false;
            TalkNumbers.Clear();
        }
        // NULL and 0 are different: an empty Status is left out of a later save, a 0 is written.
        if (year >= 2022 && !query->FieldIsNull(20))
            Status = TNullableInteger(query->FieldAsInt32(20, 0));
        else
            Status.Clear();
        Name = query->FieldAsString(9, QString());
        BookText->Value = query->FieldAsString(10, QString());
        // The stamps of the book as a whole are the same two that serve for the name.
        FMyEdit = own;
        FPcEdit = TNullableDateTime(other);
        query->Close();
    } catch (...) {
        query->Close();
        throw;
    }
}

// An existing row keeps its name, user and kind; these are written for a new book only. A new book
// gets its identity and, from 2015 on, its file name through CreateFileAndDorvData, which has to
// finish before the Insert because it adds to the same values.
void TSyncFullBook::Save(TSyncLocalContext &LocalContext, TSyncReferences &References)
{
    auto &context = dynamic_cast<TSyncDataContextVK &>(LocalContext);
    const std::int32_t year = TAppContext::YearVersion;
    db::TDatabaseValues values;
    db::TDatabaseHandler *database = nullptr;
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateHost(context, References, database, table, id) && id > 0;
    values.Add(QStringLiteral("[SyncID]"), GuIDToString(FGuID));
    if (year >= 2016) {
        if (HasNameEdit && IsRealDate(MyNameEdit.GetValue())) {
            values.AddDateTime(QStringLiteral("[LastChange]"), MyNameEdit.GetValue());
            PcNameEdit = MyNameEdit;
        }
        // The description itself is written below in any case. Its stamp moves only for a new book
        // or a changed text, so that saving another part does not make the text look edited.
        if (BookText->HasEdits && IsRealDate(BookText->FMyEdit)
            && (!exists || BookText->IsChanged)) {
            values.AddDateTime(QStringLiteral("[LastChangeBeschreibung]"), BookText->FMyEdit);
            BookText->FPcEdit = TNullableDateTime(BookText->FMyEdit);
        }
        if (RepoNumbers.HasEdits && IsRealDate(RepoNumbers.MyEdit.GetValue())) {
            values.AddDateTime(
                QStringLiteral("[LastChangeNummernvergabe]"), RepoNumbers.MyEdit.GetValue());
            RepoNumbers.PcEdit = RepoNumbers.MyEdit;
        }
    } else if (IsRealDate(FMyEdit)) {
        // Before 2016 a single stamp stands for the whole book.
        values.AddDateTime(QStringLiteral("[LastChange]"), FMyEdit);
    }
    addNumbering(values, QStringLiteral("BerichtNummer"), RepoNumbers);
    // The host has columns for minutes numbering from 2017 on, and the record must have received
    // such a numbering.
    if (HasTalkNumbering && year >= 2017) {
        if (TalkNumbers.HasEdits && IsRealDate(TalkNumbers.MyEdit.GetValue())) {
            values.AddDateTime(QStringLiteral("[ProtokollLastChangeNummernvergabe]"),
                TalkNumbers.MyEdit.GetValue());
            TalkNumbers.PcEdit = TalkNumbers.MyEdit;
        }
        addNumbering(values, QStringLiteral("ProtokollNummer"), TalkNumbers);
    }
    // An empty Status stays out of the statement, so the host keeps its value.
    if (year >= 2022 && !Status.IsEmpty())
        values.Add(QStringLiteral("Status"), Status.GetValue());
    values.AddBlobText(QStringLiteral("Beschreibung"), BookText->Value, false);
    if (exists) {
        database->Update(table, values,
            database->QuoteIdentifier(QStringLiteral("ID")) + QStringLiteral("=:pID"),
            QVariantList { QVariant(qint64(id)) }, true);
    } else {
        // Has to run before Projektnummer and Name are read below, because the register or a
        // rename may have changed both.
        CreateFileAndDorvData(context, values);
        if (HasProjektnummer)
            values.Add(QStringLiteral("ProjektNummer"), Projektnummer);
        values.Add(QStringLiteral("TagebuchName"), Name);
        values.Add(QStringLiteral("UserID"), TAppContext::UserID);
        // 1 marks a vkBookVHB411 and 0 the plain book; the device column type uses the same two
        // values.
        if (year >= 2017)
            values.Add(QStringLiteral("Art"), FDataInfo->TypeID() == vkBookVHB411 ? 1 : 0);
        id = database->Insert(table, values, true);
        References.SetID(FDataInfo->TypeID(), id, false);
        LocalID = id;
    }
    FPcEdit = TNullableDateTime(FMyEdit);
    FWasSavedLocal = true;
    IsChanged = false;
    // Up to 2014 a book also has an entry in Ordnung in the main database, which repeats the name
    // and has to follow it.
    if (year <= 2014) {
        db::TDatabaseValues order;
        order.Add(QStringLiteral("Name"), Name);
        db::TDatabaseHandler *main = context.DatabaseFor(false);
        if (exists) {
            main->Update(QStringLiteral("Ordnung"), order,
                main->QuoteIdentifier(QStringLiteral("TagebuchID")) + QStringLiteral("=:pID"),
                QVariantList { QVariant(qint64(id)) }, false);
        } else {
            // The ID is assigned here: after a highest ID of 41 the entry gets 42. In an empty
            // table MAX is NULL, scalar makes it 0 and the entry gets 1.
            const std::int64_t next
                = 1 + scalar(*main, QStringLiteral("SELECT MAX([ID]) FROM [Ordnung]"), {});
            order.Add(QStringLiteral("[ID]"), static_cast<long long>(next));
            order.Add(QStringLiteral("[UserID]"), TAppContext::UserID);
            order.Add(QStringLiteral("[UniqueID]"), UniqueID());
            order.Add(QStringLiteral("[TagebuchID]"), static_cast<long long>(id));
            order.Add(QStringLiteral("[ParentID]"), 1);
            order.Add(QStringLiteral("[Art]"), 7);
            main->Insert(QStringLiteral("Ordnung"), order, false);
        }
    }
    // The book is stored by now, so a failing listener is logged and does not turn the save into a
    // failure.
    if (context.FOnTagebuchChange) {
        try {
            context.FOnTagebuchChange(id, this, !exists);
        } catch (const std::exception &e) {
            LogException(syncLogErrors, QStringLiteral("DataContext.OnTagebuchChange"), e);
        }
    }
}

// Appends _1, _2 and so on until a name is free. If Buch12.db and Buch12_1.db exist, the result is
// Buch12_2.db. Nothing is created here, so the caller should use the name at once.
QString TSyncFullBook::chooseBookPath(
    db::TDatabaseHandler &Main, const QString &Base, const QString &Ext)
{
    // A file that is there counts as taken, whether or not a book row names it in the same
    // form: it may be a live book named by another path form, or an orphan the user keeps.
    (void)Main;
    QString path = Base + Ext;
    for (std::int32_t k = 1; QFileInfo::exists(path); ++k)
        path = Base + QLatin1Char('_') + QString::number(k) + Ext;
    return path;
}

// Gets the new book's GUID from the register, makes its database file where the host year asks for
// one, and adds both to Values. On any exception there is no host row, since Save inserts only
// after this returns.
void TSyncFullBook::CreateFileAndDorvData(
    TSyncDataContextVK &DataContext, db::TDatabaseValues &Values)
{
    // Working copies: the register may answer with another number or name, and the comparison at
    // the end needs the old ones.
    QString number = Projektnummer;
    QString name = Name;
    TDorvHandler *dorv = Register();
    if (!dorv)
        throw ESaveException(QStringLiteral("TSyncFullBook.CreateFileAndDorvData(..) has no "
                                            "project register"));
    db::TDatabaseHandler *main = DataContext.DatabaseFor(false);
    const std::int32_t attempts = MaxRegisterAttempts();
    QString guid;
    // Repeats until the register gives a GUID that is in no row of Tagebuch. With a limit of 3 the
    // tries are i = 1, 2 and 3; at i = 4 the exception ends it.
    for (std::int32_t i = 1;; ++i) {
        if (i > attempts)
            throw ESaveException(QStringLiteral("Dorv.ProjektAnlegen(..) gave only used GUIDs "
                                                "after %1 attempts")
                                     .arg(attempts));
        const TErstelltesElement created
            = dorv->ProjektAnlegen(QUuid(), number, name, TAppContext::UserID);
        // An empty GUID cannot identify a book, and asking again is not tried.
        if (created.guid.isNull())
            throw ESaveException(QStringLiteral("Dorv.ProjektAnlegen(..) gave a empty GUID"));
        name = created.name;
        number = created.projektNummer;
        guid = GuIDToString(created.guid);
        const std::int64_t used = scalar(*main,
            QStringLiteral("SELECT COUNT(ID) FROM Tagebuch WHERE [UniqueID]=:pUID"), { guid });
        if (used <= 0)
            break;
        // The GUID is taken. Number and name go into the next ProjektAnlegen call as they stand
        // after this one.
        DataContext.RenameBook(*this, i, number, name);
    }
    FUniqueID = guid;
    // From 2015 on a book has a database file of its own, named in its row; before that only the
    // unique ID is added.
    if (TAppContext::YearVersion >= 2015) {
        // Braces and hyphens are dropped for the file name, so {1a2b-3c4d} leads to Buch1a2b3c4d.
        const QString hex = QString(guid).remove(QLatin1Char('{')).remove(QLatin1Char('}'))
                                .remove(QLatin1Char('-'));
        const QDir folder(QDir(TAppContext::DataPath).filePath(QStringLiteral("Daten")));
        const QString masterMdb = folder.filePath(QStringLiteral("MasterBuchDb.mdb"));
        // The template that is present decides the extension; .mdb comes first and .db is assumed
        // without it.
        const bool mdb = QFileInfo::exists(masterMdb);
        const QString master
            = mdb ? masterMdb : folder.filePath(QStringLiteral("MasterBuchDb.db"));
        const QString ext = mdb ? QStringLiteral(".mdb") : QStringLiteral(".db");
        const QString base = folder.filePath(QStringLiteral("Buch") + hex);
        QString path;
        // In this mode the path is only recorded: no file is copied and its existence is not
        // checked.
        if (DataContext.IsCS()) {
            path = base + ext;
        } else {
            if (mdb)
                // Access books cannot be opened on this platform: none is made.
                throw ETextException(cannotCreateText(),
                    QStringLiteral("TSyncFullBook.CreateFileAndDorvData(..) -> ") + masterMdb);
            path = chooseBookPath(*main, base, ext);
            // QFile::copy does not overwrite, so the path has to be a free one, as chooseBookPath
            // returns it.
            QFile::copy(master, path);
            // Checked before the path goes into the values, or the row would name a database that
            // is not there.
            if (!QFileInfo::exists(path))
                throw ETextException(cannotCreateText(),
                    QStringLiteral("TSyncFullBook.CreateFileAndDorvData(..) -> TFile.Copy(..., ")
                        + path + QLatin1Char(')'));
        }
        Values.Add(QStringLiteral("[DateiName]"), path);
    }
    Values.Add(QStringLiteral("[UniqueID]"), UniqueID());
    // Creating the book counts as naming it, so both name stamps are set to the same present time.
    MyNameEdit = TNullableDateTime(varnok::Now());
    PcNameEdit = MyNameEdit;
    HasNameEdit = true;
    // IsRenamed tells users of the record that number or name no longer match what it was filled
    // with.
    if (number != Projektnummer || name != Name) {
        Projektnummer = number;
        Name = name;
        IsRenamed = true;
    }
}

// Reads the book's row in diarys and then its text in bauvorhaben.
void TSyncFullBook::Load(TSyncOtherContext &Context, TSyncReferences &References)
{
    QString table;
    std::int64_t id = 0;
    if (!LocateDevice(Context, References, table, id))
        throw ERefsException(QStringLiteral("ID"));
    const std::int32_t version = Context.FDatabaseVersion;
    // A column the device version lacks is selected as NULL, so positions do not move: minutes
    // numbering starts at 14 in each version. Only status, at 22, is missing altogether below
    // version 29 and must not be read there.
    QString sql = QStringLiteral(
        "SELECT rowid, guID, name, views, numPre, numSuf, numAuto, numNext, numAnz");
    sql += version >= 8 ? QStringLiteral(", projNum, myChangedName, pcChangedName"
                                         ", myChangedNum, pcChangedNum")
                        : QStringLiteral(", NULL, NULL, NULL, NULL, NULL");
    sql += version >= 17 ? QStringLiteral(", talkNumPre, talkNumSuf, talkNumAuto"
                                          ", talkNumNext, talkNumAnz"
                                          ", myChangedTlkNum, pcChangedTlkNum")
                         : QStringLiteral(", NULL, NULL, NULL, NULL, NULL, NULL, NULL");
    sql += version >= 18 ? QStringLiteral(", [type]") : QStringLiteral(", NULL");
    if (version >= 29)
        sql += QStringLiteral(", [status]");
    sql += QStringLiteral(" FROM diarys WHERE rowid=?1");
    auto statement = Context.Prepare(sql);
    statement->BindInt64(1, id);
    if (statement->Step() != 100)
        throw ELoadException(QStringLiteral("No result on: ") + sql);
    Clear();
    IsChanged = false;
    IsRenamed = false;
    OtherID = statement->ColumnAsInt64(0);
    FGuID = TextToGuID(statement->ColumnAsText(1));
    Name = statement->ColumnAsText(2);
    Views = statement->ColumnAsInt32(3);
    // The SELECT has no stamp for the book as a whole; the changes are told by the stamps of the
    // single parts.
    FMyEdit = 0;
    FPcEdit.Clear();
    readDeviceNumbering(*statement, 4, RepoNumbers);
    if (version >= 17) {
        HasTalkNumbering = true;
        readDeviceNumbering(*statement, 14, TalkNumbers);
        TalkNumbers.MyEdit = deviceStamp(*statement, 19);
        TalkNumbers.PcEdit = deviceStamp(*statement, 20);
    } else {
        HasTalkNumbering = false;
        TalkNumbers.Clear();
    }
    // From version 8 on the device holds the project number and stamps for name and numbering.
    // Below it the flags are false, so that these parts of another record are not replaced by
    // empty ones.
    if (version >= 8) {
        Projektnummer = statement->ColumnAsText(9);
        MyNameEdit = deviceStamp(*statement, 10);
        PcNameEdit = deviceStamp(*statement, 11);
        RepoNumbers.MyEdit = deviceStamp(*statement, 12);
        RepoNumbers.PcEdit = deviceStamp(*statement, 13);
        RepoNumbers.HasEdits = true;
        HasProjektnummer = true;
        HasNameEdit = true;
    } else {
        Projektnummer.clear();
        MyNameEdit.Clear();
        PcNameEdit.Clear();
        RepoNumbers.MyEdit.Clear();
        RepoNumbers.PcEdit.Clear();
        RepoNumbers.HasEdits = false;
        HasProjektnummer = false;
        HasNameEdit = false;
    }
    // The version is tested first, because column 22 exists only in the longer SELECT.
    if (version >= 29 && !statement->ColumnIsNull(22))
        Status = TNullableInteger(statement->ColumnAsInt32(22));
    else
        Status.Clear();
    CheckEdit(*this, editMy);
    // The text is found by the book's row ID. A book without a text row is no error and gets an
    // empty text.
    auto text = Context.Prepare(
        QStringLiteral("SELECT value, myChanged, pcChanged FROM bauvorhaben WHERE parentID=?1"));
    text->BindInt64(1, OtherID);
    if (text->Step() == 100) {
        BookText->Value = text->ColumnAsText(0);
        BookText->FMyEdit = text->ColumnAsStamp(1);
        BookText->FPcEdit = deviceStamp(*text, 2);
        BookText->HasEdits = true;
        CheckEdit(*BookText, editMy);
    } else {
        BookText->Clear();
    }
}

// Writes the book's row and, where needed, its text row. Columns are added only for device
// versions that have them.
void TSyncFullBook::Save(TSyncOtherContext &Context, TSyncReferences &References)
{
    QString table;
    std::int64_t id = 0;
    const bool exists = LocateDevice(Context, References, table, id) && id > 0;
    const std::int32_t version = Context.FDatabaseVersion;
    db::TDatabaseValues values;
    AddDeviceHeadValues(Context, table, values, exists, 0);
    values.Add(QStringLiteral("name"), Name);
    values.Add(QStringLiteral("views"), Views);
    values.Add(QStringLiteral("auswahl"), 0);
    if (version >= 8) {
        if (HasProjektnummer)
            values.Add(QStringLiteral("projNum"), Projektnummer);
        // Known stamps are passed on as they are. Without them the numbering counts as edited now,
        // and the PC stamp is not written.
        if (RepoNumbers.HasEdits) {
            values.AddDateTime(QStringLiteral("myChangedNum"), RepoNumbers.MyEdit.GetValue());
            values.AddDateTime(QStringLiteral("pcChangedNum"), RepoNumbers.PcEdit.GetValue());
        } else {
            values.AddDateTime(QStringLiteral("myChangedNum"), varnok::Now());
        }
        if (HasNameEdit) {
            values.AddDateTime(QStringLiteral("myChangedName"), MyNameEdit.GetValue());
            values.AddDateTime(QStringLiteral("pcChangedName"), PcNameEdit.GetValue());
        } else {
            values.AddDateTime(QStringLiteral("myChangedName"), varnok::Now());
        }
    }
    addDeviceNumbering(values, QStringLiteral("num"), RepoNumbers);
    if (HasTalkNumbering && version >= 17) {
        addDeviceNumbering(values, QStringLiteral("talkNum"), TalkNumbers);
        values.AddDateTime(QStringLiteral("myChangedTlkNum"), TalkNumbers.MyEdit.GetValue());
        values.AddDateTime(QStringLiteral("pcChangedTlkNum"), TalkNumbers.PcEdit.GetValue());
    }
    if (version >= 29 && !Status.IsEmpty())
        values.Add(QStringLiteral("status"), Status.GetValue());
    if (exists) {
        Context.Update(values, table, id, true);
    } else {
        // The kind of book is set with a new row only; an update leaves it as it is.
        if (version >= 18)
            values.Add(QStringLiteral("type"), FDataInfo->TypeID() == vkBookVHB411 ? 1 : 0);
        id = Context.Insert(values, table, true);
        References.SetID(FDataInfo->TypeID(), id, false);
        // Needed before the text is written below, as the text row refers to the book through
        // OtherID.
        OtherID = id;
    }
    FWasSavedOther = true;
    IsChanged = false;
    // The text row is written for a new book or a changed text only, so a change to name or
    // numbering leaves the text and its stamps alone.
    if (!exists || BookText->IsChanged) {
        const std::int64_t row
            = Context
                  .Scalar(QStringLiteral("SELECT rowid FROM bauvorhaben WHERE parentID=?1"),
                      qint64(OtherID), QVariant(qint64(0)))
                  .toLongLong();
        db::TDatabaseValues text;
        if (BookText->HasEdits) {
            text.AddDateTime(QStringLiteral("myChanged"), BookText->FMyEdit);
            text.AddDateTime(QStringLiteral("pcChanged"), BookText->FPcEdit.GetValue());
        } else {
            text.AddDateTime(QStringLiteral("myChanged"), varnok::Now());
        }
        text.Add(QStringLiteral("value"), BookText->Value);
        // A new text row takes the book's own GUID, which matches the host, where text and book
        // share one SyncID.
        if (row <= 0) {
            text.Add(QStringLiteral("guID"), GuIDToText(FGuID));
            text.Add(QStringLiteral("parentID"), static_cast<long long>(OtherID));
            const std::int64_t textID = Context.Insert(text, QStringLiteral("bauvorhaben"), false);
            References.SetID(vkBookText, textID, false);
        } else {
            Context.Update(text, QStringLiteral("bauvorhaben"), row, false);
        }
        BookText->IsChanged = false;
    }
}

// Copies stamps but no content, and only for parts the source has. A source of another type is
// ignored without an error; a vkBook and a vkBookVHB411 count as different types here.
void TSyncFullBook::ApplyEdit(TSyncFullData *Source)
{
    if (!Source || Source->DataInfo()->TypeID() != FDataInfo->TypeID())
        return;
    auto *source = static_cast<TSyncFullBook *>(Source);
    if (source->RepoNumbers.HasEdits) {
        RepoNumbers.MyEdit = source->RepoNumbers.MyEdit;
        RepoNumbers.PcEdit = source->RepoNumbers.PcEdit;
        RepoNumbers.HasEdits = true;
    }
    if (source->HasTalkNumbering) {
        TalkNumbers.MyEdit = source->TalkNumbers.MyEdit;
        TalkNumbers.PcEdit = source->TalkNumbers.PcEdit;
        TalkNumbers.HasEdits = true;
    }
    if (source->HasNameEdit) {
        MyNameEdit = source->MyNameEdit;
        PcNameEdit = source->PcNameEdit;
        HasNameEdit = true;
    }
    if (source->BookText->HasEdits) {
        BookText->FMyEdit = source->BookText->FMyEdit;
        BookText->FPcEdit = source->BookText->FPcEdit;
        BookText->HasEdits = true;
    }
    FMyEdit = source->FMyEdit;
    FPcEdit = source->FPcEdit;
}

// Levels the PC stamp of each part with its own edit stamp, then hands over to the base class. It
// has to run after the edit stamps are final, or they differ again.
void TSyncFullBook::ApplyPcEdit()
{
    RepoNumbers.PcEdit = RepoNumbers.MyEdit;
    TalkNumbers.PcEdit = TalkNumbers.MyEdit;
    // The text's edit stamp is a plain date where 0 means none, so it has to be turned into an
    // empty stamp.
    BookText->FPcEdit = BookText->FMyEdit > 0 ? TNullableDateTime(BookText->FMyEdit)
                                              : TNullableDateTime();
    PcNameEdit = MyNameEdit;
    TSyncFullDataVK::ApplyPcEdit();
}

// A data change takes over the whole book, a name change only name, number and their stamps, and a
// text source only the description. When both changes are set the first branch applies, as it
// covers the name too.
void TSyncFullBook::Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode)
{
    const std::int32_t type = Source ? Source->DataInfo()->TypeID() : 0;
    if (isBook(type)) {
        auto *source = static_cast<TSyncFullBook *>(Source);
        if (SaveMode.Contains(syncItm_DataChange)) {
            EqualiseData(Source);
            BookText->Equalise(source->BookText.get(), TSyncItmChanges::All());
            RepoNumbers.Apply(source->RepoNumbers, true);
            // Parts the source could not supply are kept. A book loaded from a 2016 host has no
            // minutes numbering, so the one here stays.
            if (source->HasTalkNumbering) {
                TalkNumbers.Apply(source->TalkNumbers, true);
                HasTalkNumbering = true;
            }
            Name = source->Name;
            Views = source->Views;
            if (source->HasProjektnummer) {
                Projektnummer = source->Projektnummer;
                HasProjektnummer = true;
            }
            if (source->HasNameEdit) {
                MyNameEdit = source->MyNameEdit;
                PcNameEdit = source->PcNameEdit;
                HasNameEdit = true;
            }
            if (!source->Status.IsEmpty())
                Status = source->Status;
            FUniqueID = source->FUniqueID;
        } else if (SaveMode.Contains(syncItm_NameChange)) {
            Name = source->Name;
            Projektnummer = source->Projektnummer;
            HasProjektnummer = true;
            if (source->HasNameEdit) {
                MyNameEdit = source->MyNameEdit;
                PcNameEdit = source->PcNameEdit;
                HasNameEdit = true;
            }
        }
    } else if (type == vkBookText) {
        BookText->Equalise(Source, TSyncItmChanges::All());
    } else {
        RaiseTypeMismatch(Source);
    }
    IsChanged = true;
}

// Takes over the numberings and nothing else. The result says whether the source was a book, not
// whether something changed; that shows in IsChanged.
bool TSyncFullBook::EqualiseNumberings(TSyncFullData *Source)
{
    auto *source = dynamic_cast<TSyncFullBook *>(Source);
    if (!source)
        return false;
    if (RepoNumbers.Apply(source->RepoNumbers, false))
        IsChanged = true;
    if (source->HasTalkNumbering) {
        // Gaining a minutes numbering is a change in itself, even if Apply then finds no
        // difference.
        if (!HasTalkNumbering) {
            HasTalkNumbering = true;
            IsChanged = true;
        }
        if (TalkNumbers.Apply(source->TalkNumbers, false))
            IsChanged = true;
    }
    return true;
}

// The first two blocks are written for every book, the others only when the record has the part.
// Inside a block the order of values must match Read.
void TSyncFullBook::Write(TSyncDataContextVK *, TSyncBinaryWriter &Writer)
{
    Writer.AddBlock(tagBookMain);
    Writer.WriteString(GuIDToText(FGuID));
    Writer.WriteString(Name);
    Writer.WriteInt32(Views);
    writeNumberingValues(Writer, RepoNumbers);
    Writer.WriteString(BookText->Value);

    Writer.AddBlock(tagBookEdits);
    // Read takes one more bool from the block when this one is true; false means that the stamp
    // pairs follow directly.
    Writer.WriteBool(false);
    writeStampPair(Writer, BookText->HasEdits,
        BookText->FMyEdit > 0 ? TNullableDateTime(BookText->FMyEdit) : TNullableDateTime(),
        BookText->FPcEdit);
    writeStampPair(Writer, HasNameEdit, MyNameEdit, PcNameEdit);
    writeStampPair(Writer, RepoNumbers.HasEdits, RepoNumbers.MyEdit, RepoNumbers.PcEdit);

    if (HasProjektnummer) {
        Writer.AddBlock(tagBookProjektnummer);
        Writer.WriteString(Projektnummer);
    }
    // Minutes stamps travel together with their numbers in one block, while those of the report
    // numbering are in the edits block.
    if (HasTalkNumbering) {
        Writer.AddBlock(tagBookTalkNumbers);
        Writer.WriteNullableTimeStamp(TalkNumbers.MyEdit);
        Writer.WriteNullableTimeStamp(TalkNumbers.PcEdit);
        writeNumberingValues(Writer, TalkNumbers);
    }
    if (!Status.IsEmpty()) {
        Writer.AddBlock(tagBookStatus);
        Writer.WriteInt32(Status.GetValue());
    }
    Writer.AddBlock(vkTagEnd);
}

// Project number and minutes numbering are reset first because their blocks can be absent. The
// unique ID is not part of the stream and is emptied.
void TSyncFullBook::Read(TSyncDataContextVK *, TSyncBinaryReader &Reader)
{
    FUniqueID.clear();
    Projektnummer.clear();
    HasProjektnummer = false;
    HasTalkNumbering = false;
    TalkNumbers.Clear();
    while (Reader.NextBlock()) {
        const std::int32_t tag = Reader.BlockTag();
        if (tag == vkTagEnd)
            break;
        switch (tag) {
        case tagBookMain: {
            const QUuid guid = TextToGuID(braced(Reader.ReadString()));
            QString name = Reader.ReadString();
            const std::int32_t views = Reader.ReadInt32();
            // Starts from a copy, so that the stamps and HasEdits from the edits block survive
            // whichever of the two blocks comes first.
            TSyncFullNumbering numbers = RepoNumbers;
            readNumberingValues(Reader, numbers);
            QString text = Reader.ReadString();
            // As in the other blocks, the fields change only after the end was checked, so a
            // damaged block is not taken over in part.
            CheckBlockEnd(Reader);
            FGuID = guid;
            Name = std::move(name);
            Views = views;
            RepoNumbers = std::move(numbers);
            BookText->Value = std::move(text);
            break;
        }
        case tagBookEdits: {
            // The value behind a set flag is read only to reach the stamp pairs after it.
            if (Reader.ReadBool())
                Reader.ReadBool();
            TNullableDateTime textMy;
            TNullableDateTime textPc;
            const bool textEdits = readStampPair(Reader, textMy, textPc);
            TNullableDateTime nameMy;
            TNullableDateTime namePc;
            const bool nameEdits = readStampPair(Reader, nameMy, namePc);
            TNullableDateTime numMy;
            TNullableDateTime numPc;
            const bool numEdits = readStampPair(Reader, numMy, numPc);
            CheckBlockEnd(Reader);
            BookText->HasEdits = textEdits;
            BookText->FMyEdit = textMy.GetValue();
            BookText->FPcEdit = textPc;
            HasNameEdit = nameEdits;
            MyNameEdit = nameMy;
            PcNameEdit = namePc;
            RepoNumbers.HasEdits = numEdits;
            RepoNumbers.MyEdit = numMy;
            RepoNumbers.PcEdit = numPc;
            break;
        }
        case tagBookProjektnummer: {
            QString number = Reader.ReadString();
            CheckBlockEnd(Reader);
            Projektnummer = std::move(number);
            HasProjektnummer = true;
            break;
        }
        case tagBookTalkNumbers: {
            TSyncFullNumbering numbers;
            numbers.MyEdit = Reader.ReadNullableTimeStamp();
            numbers.PcEdit = Reader.ReadNullableTimeStamp();
            readNumberingValues(Reader, numbers);
            CheckBlockEnd(Reader);
            // The block brings the stamps with it, so the numbering is marked as having them.
            numbers.HasEdits = true;
            TalkNumbers = std::move(numbers);
            HasTalkNumbering = true;
            break;
        }
        case tagBookStatus: {
            const std::int32_t status = Reader.ReadInt32();
            CheckBlockEnd(Reader);
            Status = TNullableInteger(status);
            break;
        }
        default:
            break;
        }
    }
}

// This stream has no tags, so the order of the reads is the format and must not change. It holds
// no project number, minutes numbering, status or text stamps; these are emptied so that a reused
// record does not keep old ones.
void TSyncFullBook::Read_2014(TSyncDataContextVK *, platform::rtl::TStream &Stream)
{
    const TStreamSource source(Stream);
    FGuID = TextToGuID(braced(StreamReadString(source)));
    Name = StreamReadString(source);
    Views = StreamReadInt32(source);
    RepoNumbers.Prefix = StreamReadString(source);
    RepoNumbers.Suffix = StreamReadString(source);
    RepoNumbers.LastNum = StreamReadInt32(source);
    RepoNumbers.FillNum = StreamReadInt32(source);
    RepoNumbers.AutoNum = StreamReadByte(source);
    BookText->Value = StreamReadString(source);
    BookText->HasEdits = false;
    FUniqueID.clear();
    TalkNumbers.Clear();
    HasTalkNumbering = false;
    HasProjektnummer = false;
    Projektnummer.clear();
    Status.Clear();
}

} // namespace synchronisation
