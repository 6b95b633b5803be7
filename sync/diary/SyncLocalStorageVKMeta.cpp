/*
 * Builds the tree of the diary's contents from the host database. LoadMeta is the entry: for the
 * root it lists the books, for a book it opens the database and fills the content, and with
 * loading on demand the second step waits until it is called for that book. loadItems then
 * descends recursively, choosing a query by the type of the item, creating the children from its
 * rows and walking them in turn. One load context per book supplies the rows, and the code reads
 * their columns by position, so the queries behind it and the indexes here must be changed
 * together. Filters for deeper levels come from the parent chain, which means that a parent has to
 * be in place before its children load.
 */
#include "sync/diary/SyncLocalStorageVK.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/RegionalSettings.h"
#include "sync/core/AppContext.h"
#include "sync/core/CachePrefetch.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncMetaLoadContext.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/register/DorvHandler.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>

// The host meta tree of the diary: the book list below the storage's root, and each book's
// content from the bulk queries of a load context, filtered per parent.
namespace synchronisation {

namespace {

constexpr std::int32_t RootTypeID = 1;
// Compared with the text of an exception in loadBookContent. It has to match the driver's message
// word for word, so the same condition reported in another language counts as a different problem.
const QString BusyConnectionText
    = QStringLiteral("Die Verbindung ist mit Ergebnissen von einem anderen hstmt belegt");

// The head of the current row: ID, GUID, both stamps and sort.
struct Head
{
    std::int64_t ID = 0;
    QUuid GuID;
    platform::rtl::TDateTime Itm = 0;
    platform::rtl::TDateTime Srv = 0;
    std::int32_t Sort = 0;
};

// Fixes the column order expected of the bulk queries: 0 is the ID, 1 the GUID, 2 and 3 the
// stamps, 4 the sort value. Text and other values of a row start at column 5.
Head standardHead(TSyncMetaLoadContext &Context, TSyncMetaRows &Rows)
{
    Head head;
    Context.GetInfo(Rows, head.GuID, head.Itm, head.Srv, 1, 2, 3, 0, 0);
    head.ID = Rows.FieldAsInt64(0, 0);
    head.Sort = Rows.FieldAsInteger(4, 0);
    return head;
}

// From 2016 the standard head; before, the GUID alone (no stamp columns).
Head yearGatedHead(TSyncMetaLoadContext &Context, TSyncMetaRows &Rows)
{
    if (Context.IsVersion2016Plus())
        return standardHead(Context, Rows);
    Head head;
    // An index of -1 marks a column the query does not have. The ID and sort value are still read
    // from columns 0 and 4, so both forms share the same positions.
    Context.GetInfo(Rows, head.GuID, head.Itm, head.Srv, 1, -1, -1, 0, 0);
    head.ID = Rows.FieldAsInt64(0, 0);
    head.Sort = Rows.FieldAsInteger(4, 0);
    return head;
}

// The search begins with the item itself and not with its parent, so a report passed in is its own
// nearest report.
TSyncMetaItem *nearestOfType(TSyncMetaItem *Meta, std::int32_t TypeID)
{
    for (TSyncMetaItem *item = Meta; item; item = item->Parent()) {
        if (item->TypeID() == TypeID)
            return item;
    }
    return nullptr;
}

std::int64_t idOfNearest(TSyncMetaItem *Meta, std::int32_t TypeID)
{
    TSyncMetaItem *item = nearestOfType(Meta, TypeID);
    // 0 stands for no such ancestor and goes into the filters as it is.
    return item ? item->ID() : 0;
}

std::int64_t bookIDOf(TSyncMetaItem *Meta)
{
    for (TSyncMetaItem *item = Meta; item; item = item->Parent()) {
        // Tested by group and not by type, so books of both types are found.
        if (item->DataInfo()->GroupID() == vkGroupBooks)
            return item->ID();
    }
    return 0;
}

QString shortDate(platform::rtl::TDateTime Value)
{
    return FormatRegionalDateTime(platform::rtl::RegionalSettings().ShortDateFormat, Value);
}

QString num(std::int64_t Value)
{
    return QString::number(Value);
}

// The text of a rubric row by its type.
QString rubricText(std::int32_t TypeID, TSyncMetaRows &Rows)
{
    // These two types show a time of day from column 6 instead of a text. A missing time is given
    // its own wording, because the default value 0 would look like midnight.
    if (TypeID == vkWitterung || TypeID == 10151) {
        if (Rows.FieldIsNull(6))
            return SyncText(sNoTime);
        return FormatRegionalDateTime(QStringLiteral("hh:nn"), Rows.FieldAsDateTime(6, 0));
    }
    // Column 7 is put before column 6: "12" and "Riss" give "12: Riss".
    if (TypeID == vkMangel || TypeID == 10158)
        return JoinTexts(Rows.FieldAsString(7), Rows.FieldAsString(6), QStringLiteral(": "),
            QString());
    return Rows.FieldAsString(6);
}

// Creates one plain item per row of a query.
template <class F>
void itemsOf(TSyncMetaItem *Meta, TSyncMetaLoadContext &Context, std::int32_t QueryType,
    const QString &Filter, std::int32_t ItemType, F &&Text)
{
    // QueryType chooses the rows and ItemType the items made from them. The query must have the
    // standard head; Text is called while the row is current and must not move on to another.
    TSyncMetaRows *rows = Context.GetQuery(QueryType, Filter);
    if (!rows)
        return;
    for (; !rows->Eof(); rows->Next()) {
        const Head head = standardHead(Context, *rows);
        TSyncMetaItem::CreateItem(
            Meta, ItemType, head.ID, head.Sort, head.Itm, head.Srv, head.GuID, Text(*rows));
    }
}

// RowID 0 asks for the pictures of a rubric group itself, a row's own ID for the pictures of that
// row. loadItems uses both forms.
void picturesOf(TSyncMetaItem *Meta, TSyncMetaLoadContext &Context, std::int64_t ReportID,
    std::int32_t RubrikID, std::int64_t RowID)
{
    TSyncMetaRows *rows = Context.GetBilder(ReportID, RubrikID, RowID);
    if (!rows)
        return;
    for (; !rows->Eof(); rows->Next()) {
        const Head head = standardHead(Context, *rows);
        TSyncMetaItem::CreateItem(Meta, vkBild, head.ID, head.Sort, head.Itm, head.Srv,
            head.GuID, rows->FieldAsString(5));
    }
}

void reportPersons(TSyncMetaItem *Meta, TSyncMetaLoadContext &Context, TSyncMetaItem *Report)
{
    const std::int64_t reportID = Report ? Report->ID() : 0;
    for (std::int32_t type : { vkRepoHerr, vkRepoLeit, vkRepoSige }) {
        // Spares a query per report when the book has no row of this type at all.
        if (!Context.HasRows(type))
            continue;
        TSyncMetaRows *rows = Context.GetQueryWhere(type, { { "BerichtID", reportID } });
        // Only the first row is used, so a report gets at most one item for each of the three
        // types.
        if (!rows || rows->Eof())
            continue;
        const std::int64_t id = rows->FieldAsInt64(0, 0);
        QUuid guid;
        platform::rtl::TDateTime itm = 0;
        platform::rtl::TDateTime srv = 0;
        // Passed as the fallback for the stamps; it is the report's own edit time, or 0 without a
        // report.
        const platform::rtl::TDateTime fallBack = Report ? Report->MyEditTime() : 0;
        if (Context.IsVersion2015Plus()) {
            // These queries do not follow the standard head: the stamps are in columns 1 and 2 and
            // the GUID is in column 4.
            Context.GetInfo(*rows, guid, itm, srv, 4, 1, 2, 0, fallBack);
            if (type == vkRepoHerr)
                CreateRepoHerrItem(Meta, id, itm, srv, guid);
            else if (type == vkRepoLeit)
                CreateRepoLeitItem(Meta, id, itm, srv, guid);
            else
                CreateRepoSigeItem(Meta, id, itm, srv, guid);
        } else {
            // Before 2015 there is no GUID column, so the index is -1 and the items are created
            // without a GUID.
            Context.GetInfo(*rows, guid, itm, srv, -1, 1, 2, 0, fallBack);
            if (type == vkRepoHerr)
                CreateRepoHerrItem(Meta, id, itm, srv);
            else if (type == vkRepoLeit)
                CreateRepoLeitItem(Meta, id, itm, srv);
            else
                CreateRepoSigeItem(Meta, id, itm, srv);
        }
    }
}

void capsItem(TSyncMetaItem *Meta, TSyncDataContextVK &Host, std::int64_t BookID)
{
    // The source depends on the year: from 2021 the profile assigned to the book, in 2019 and 2020
    // the stamps of two tables, and before that no item at all.
    const std::int32_t year = TAppContext::YearVersion;
    if (year >= 2021) {
        // The deleter calls Close, so the query is also closed on the early return and when an
        // exception passes.
        std::unique_ptr<db::TDatabaseQuery, void (*)(db::TDatabaseQuery *)> query(
            Host.FMain->OpenSQL(QStringLiteral("SELECT p.[UniqueID], p.[ProfilName], p.[ID], "
                                               "p.[LastChange] FROM [Tagebuch] AS t INNER JOIN "
                                               "[Profile] AS p ON p.[ID] = t.[ProfilID] WHERE "
                                               "t.[ID] = :p1"),
                { qlonglong(BookID) }),
            [](db::TDatabaseQuery *q) { q->Close(); });
        // The inner join gives no row for a book without a matching profile; such a book gets no
        // item.
        if (query->Eof())
            return;
        // A profile without an ID of its own falls back to the same fixed GUID that the 2019
        // branch uses.
        const QUuid tag = query->FieldIsNull(0)
            ? VarnokCapsGuID
            : TextToGuID(query->FieldAsString(0, QString()));
        // A profile without a stamp counts as changed now. Both ways drop the milliseconds.
        const platform::rtl::TDateTime edit = query->FieldIsNull(3)
            ? TrimMilliseconds(platform::rtl::Now())
            : TrimMilliseconds(query->FieldAsDateTime(3, 0));
        CreateCapsItem(
            Meta, tag, query->FieldAsString(1, QString()), query->FieldAsInt64(2, 0), edit);
    } else if (year >= 2019) {
        // The tables are read from the book's own database if one is open, otherwise from the main
        // one.
        db::TDatabaseHandler *book = Host.Data() ? Host.Data() : Host.FMain;
        platform::rtl::TDateTime latest = 0;
        for (const char *table : { "Karteikarten", "Feldnamen" }) {
            const QVariant value = book->CalcSQL(QStringLiteral("SELECT MAX([LastChange]) From [")
                + QLatin1String(table) + QStringLiteral("] WHERE [TagebuchID]=") + num(BookID));
            // MAX over no rows is NULL, which counts as 0 and so loses against any later stamp.
            const platform::rtl::TDateTime stamp
                = db::VarIsEmptyOrNull(value) ? 0 : TrimMilliseconds(db::VarToDateTime(value));
            // The newer of the two tables decides: a change in either one moves the stamp of the
            // whole item. If both are empty, it stays 0.
            latest = std::max(latest, stamp);
        }
        CreateCapsItem(Meta, VarnokCapsGuID, QString(), 0, latest);
    }
}

// The display text of a marker without text: the file name of its marker file.
QString markerText(const QString &Text, const QString &File)
{
    // The marker's own text wins. Without one, "marker/rot.png" becomes "rot.png"; a path ending
    // in a slash has no file name and is returned whole.
    if (!Text.isEmpty())
        return Text;
    const QString name = QFileInfo(File).fileName();
    return name.isEmpty() ? File : name;
}

} // namespace

TSyncLoadState TSyncLocalStorageVK::LoadMeta(bool AllowLoadOnDemand, TSyncMetaItem *Parent)
{
    if (!CheckDatabaseState())
        return lsFailed;
    if (Parent->TypeID() == RootTypeID) {
        loadBookList(AllowLoadOnDemand, Parent);
        // The list counts as loaded even if the content of a single book failed, as those results
        // are not passed on.
        return lsLoaded;
    }
    if (isBookItem(Parent))
        return loadBookContent(Parent);
    // Other items are filled together with their book, so there is nothing to load and their state
    // is returned unchanged.
    return Parent->LoadState();
}

bool TSyncLocalStorageVK::isBookItem(const TSyncMetaItem *Item)
{
    return Item->TypeID() == vkBook || Item->TypeID() == vkBookVHB411;
}

void TSyncLocalStorageVK::loadBookList(bool AllowLoadOnDemand, TSyncMetaItem *Root)
{
    bool onDemand = false;
    try {
        // If the option cannot be read, the books are loaded at once instead of failing.
        onDemand = AllowLoadOnDemand && SyncWindowOptions().JitLoading;
    } catch (...) {
        onDemand = false;
    }
    TSyncDataContextVK &host = context();
    const std::int32_t year = TAppContext::YearVersion;
    TSyncMetaItem *books = TSyncMetaItem::CreateDummy(Root, vkMetaBooks, 0, 0);
    if (year <= 2014)
        CreateCompanyList()->AddTo(Root);

    // Column 0 is present with or without the book type column, so the later indexes hold for both
    // forms. The constant 0 makes every book a vkBook.
    QString sql = host.FHasVHB411 ? QStringLiteral("SELECT a.[Art],") : QStringLiteral("SELECT 0,");
    sql += QStringLiteral(" a.ID, a.[SyncID], a.TagebuchName, a.InUse, a.[UniqueID], "
                          "a.BerichtNummerLastNummer, a.BerichtNummerStellen, "
                          "a.BerichtNummerAutomatisch, a.BerichtNummerTextDavor, "
                          "a.BerichtNummerTextDanach");
    // Both branches add five columns (11 to 15), which keeps the stamps that follow at 16 to 18.
    if (year >= 2017)
        sql += QStringLiteral(" , a.ProtokollNummerLastNummer, a.ProtokollNummerStellen, "
                              "a.ProtokollNummerAutomatisch, a.ProtokollNummerTextDavor, "
                              "a.ProtokollNummerTextDanach");
    else
        sql += QStringLiteral(" , 0, 0, a.BerichtNummerAutomatisch, '', ''");
    // These columns exist in the result only from 2016 on, so anything reading index 16 or higher
    // needs the same year check.
    if (year >= 2016)
        sql += QStringLiteral(" , a.[LastChange], a.[LastChangeNummernvergabe], "
                              "a.[LastChangeBeschreibung]");
    sql += QStringLiteral(" FROM Tagebuch AS a ORDER BY a.ID");

    TDorvHandler *projects = TSyncFullBook::Register();
    std::unique_ptr<db::TDatabaseQuery, void (*)(db::TDatabaseQuery *)> query(
        host.FMain->OpenSQL(sql), [](db::TDatabaseQuery *q) { q->Close(); });
    for (; !query->Eof(); query->Next()) {
        const QUuid projectGuID = TextToGuID(query->FieldAsString(5, QString()));
        // Without a project register or with an empty project GUID the number stays empty.
        const QString number
            = projects && !projectGuID.isNull() ? projects->GetProjektNummer(projectGuID) : QString();
        const std::int32_t type = query->FieldAsInt32(0, 0) == 1 ? vkBookVHB411 : vkBook;
        const std::int32_t id = query->FieldAsInt32(1, 0);
        // The sort value is the count of books already listed, taken before this one is added: 0,
        // 1, 2 and so on. Column 13 is read from 2017 on only, because before that it repeats the
        // flag of the report numbers and would switch on automatic numbering for minutes. The
        // group node takes part in the construction as the parent.
        auto *book = new TSyncMetaBook(TDataInfo::Get(type), onDemand, books, id,
            books->ItemCount(), TextToGuID(query->FieldAsString(2, QString())),
            query->FieldAsString(3, QString()), query->FieldAsInt32(6, 0),
            query->FieldAsInt32(7, 0), query->FieldAsBool(8, false) ? 1 : 0,
            query->FieldAsString(9, QString()), query->FieldAsString(10, QString()),
            query->FieldAsInt32(11, 0), query->FieldAsInt32(12, 0),
            year >= 2017 && query->FieldAsBool(13, false) ? 1 : 0,
            query->FieldAsString(14, QString()), query->FieldAsString(15, QString()),
            query->FieldAsInt32(4, 0), false);
        book->SetProjektNummer(number);
        // When the check reports true, the GUID now held by the item is written back, so the next
        // listing reads the same one and the book keeps its identity.
        if (book->CheckGuID())
            host.FMain->ExecSQL(QStringLiteral("UPDATE Tagebuch SET [SyncID]=:pGuID WHERE ID=:pID"),
                { GuIDToString(book->GuID()), QVariant(id) });
        if (year >= 2016) {
            // The host keeps one stamp per aspect: it is the exchange stamp as well, as for
            // every other row (columns 2 and 3 of the bulk queries).
            const platform::rtl::TDateTime text = query->FieldAsDateTime(18, 0);
            book->SetTextEdits(text, text);
            book->SetHasDataEx2(true);
        }
    }
    // Closed before the contents load, since they run queries of their own on the host.
    query.reset();
    if (onDemand)
        return;
    // Goes through LoadMeta again, where each item is recognised as a book. The flag is false
    // because loading on demand has been ruled out by now.
    for (int i = 0; i < books->ItemCount(); ++i)
        LoadMeta(false, books->Items(i));
}

TSyncLoadState TSyncLocalStorageVK::loadBookContent(TSyncMetaItem *Book)
{
    TSyncDataContextVK &host = context();
    // A book without a positive ID has no row in the host and so no content to read.
    if (Book->ID() <= 0)
        return lsFailed;
    try {
        if (!host.OpenBook(std::int32_t(Book->ID())))
            return lsFailed;
    } catch (...) {
        // A book that cannot be opened is reported by the state alone, without an entry in the
        // log; only failures during reading are logged below.
        return lsFailed;
    }
    try {
        // Only a VHB 411 book shows its reports by the VHB 411 report query; the other books
        // read it only if they ask for it.
        TSyncMetaLoadContext loader(&host, Book->ID(), Book->TypeID() == vkBookVHB411);
        // Must precede loadItems, which walks the children it finds: groups added later would stay
        // empty.
        if (auto *book = dynamic_cast<TSyncMetaBook *>(Book))
            book->AddStaticChilds();
        loadItems(Book, loader);
        return lsLoaded;
    } catch (const std::exception &ex) {
        const QString message = QString::fromUtf8(ex.what());
        // Separates a connection that is busy with other results from all remaining causes.
        FInitState = message.contains(BusyConnectionText) ? syncInitODBCDrivers : syncInitOtherProblem;
        LogExceptionText(className() + QStringLiteral(".LoadMeta"), ex, syncLogErrors,
            QStringLiteral("Fehler beim Laden der Inhalte des lokalen Varnokes ")
                + Book->DisplayText() + QStringLiteral(" {")
                + Book->GuID().toString(QUuid::WithoutBraces).toLower() + QStringLiteral("}."));
        return lsFailed;
    }
}

// Works in two steps: first the children of this item are created from the rows that belong to it,
// then the same method is called for each child. Items whose type has no case create nothing here,
// but their existing children are still walked.
void TSyncLocalStorageVK::loadItems(TSyncMetaItem *Meta, TSyncMetaLoadContext &Context)
{
    const std::int32_t type = Meta->TypeID();
    const std::int32_t group = Meta->DataInfo()->GroupID();
    if (group == vkGroupRepoRubrics) {
        // The group sits below its report, whose ID filters all its rows.
        TSyncMetaItem *report = nearestOfType(Meta, vkRepo);
        const std::int64_t reportID = report ? report->ID() : 0;
        // This group has no rows of its own type; it holds the persons of the report.
        if (type == vkMetaRubrikAlge) {
            reportPersons(Meta, Context, report);
        } else if (type == 10164 || (type == vkMetaRubrikLast && !Context.IsVersion2022Plus())) {
            // no rows
        } else if (const std::int32_t child = Meta->DataInfo()->ChildTypeID();
                   Context.HasRows(child)) {
            // Most rubrics of a book have no rows at all: their groups ask nothing.
            TSyncMetaRows *rows = Context.GetQueryWhere(child, { { "BerichtID", reportID } });
            // The query may give no row set at all, so the pointer is tested along with the end of
            // the rows.
            for (; rows && !rows->Eof(); rows->Next()) {
                const Head head = standardHead(Context, *rows);
                TSyncMetaItem::CreateItem(Meta, child, head.ID, head.Sort, head.Itm, head.Srv,
                    head.GuID, rubricText(child, *rows));
            }
        }
        // Done for every rubric group, also those without rows, because pictures can belong to the
        // group itself. The 0 keeps pictures of single rows out; these are added when the row is
        // walked.
        picturesOf(Meta, Context, reportID, VKTypeIDToRubrikID(type), 0);
    } else if (group == vkGroupRubricRows) {
        // Pictures of single rows are asked for from 2015 on, and not for vkRepoBtlg.
        if (type != vkRepoBtlg && Context.IsVersion2015Plus())
            picturesOf(Meta, Context, idOfNearest(Meta, vkRepo), VKTypeIDToRubrikID(type),
                Meta->ID());
    } else {
        switch (type) {
        case vkBookText:
            if (Context.IsVersion2016Plus()) {
                // The text has no row of its own. Its stamps are those loadBookList stored in the
                // book item from column 18, and without that data the item keeps its own.
                if (TSyncMetaBook *book = FindParentMetaBook(Meta, true); book && book->HasDataEx2())
                    Meta->SetEdits(book->MyTextEdit().GetValue(), book->PcTextEdit().GetValue(), true);
            }
            break;
        case vkRepoTime:
            if (Context.IsVersion2016Plus()) {
                // Like the book text, the time record takes its stamps from the parent, which the
                // vkMetaRepos case has filled before its children are walked.
                auto *report = dynamic_cast<TSyncMetaRepo *>(nearestOfType(Meta, vkRepo));
                if (report && report->HasDataEx1())
                    Meta->SetEdits(
                        report->MyErfEdit().GetValue(), report->PcErfEdit().GetValue(), true);
            }
            break;
        case vkMetaRepos: {
            TSyncMetaItem *book = Meta->Parent();
            // The kind of book decides which report query is used and which class the items get.
            if (book && book->TypeID() == vkBookVHB411) {
                TSyncMetaRows *rows = Context.GetQuery(vkVHB411Repo, QString());
                for (; rows && !rows->Eof(); rows->Next()) {
                    const Head head = standardHead(Context, *rows);
                    new TSyncMetaVHB411Repo(Meta, head.ID, head.Sort, head.GuID, head.Itm,
                        head.Srv, rows->FieldAsString(5), Context.GetTime(*rows, 6, 0),
                        rows->FieldAsString(7), rows->FieldAsInteger(8, 0));
                }
            } else {
                TSyncMetaRows *rows = Context.GetQuery(vkRepo, QString());
                for (; rows && !rows->Eof(); rows->Next()) {
                    const Head head = standardHead(Context, *rows);
                    auto *repo = new TSyncMetaRepo(Meta, head.ID, head.Sort, head.Itm, head.Srv,
                        head.GuID, rows->FieldAsString(5), rows->FieldAsDateTime(6, 0),
                        rows->FieldAsDateTime(7, 0), rows->FieldAsDateTime(8, 0),
                        rows->FieldAsInteger(9, 0), 0);
                    // The host keeps one pair of stamps per report here, so times and number get
                    // the same pair as the report itself. HasDataEx1 tells the time record below
                    // that they may be used.
                    if (Context.IsVersion2016Plus()) {
                        repo->SetTimeEdits(head.Itm, head.Srv);
                        repo->SetNumEdits(head.Itm, head.Srv);
                        repo->SetHasDataEx1(true);
                    }
                }
            }
            break;
        }
        case vkMetaTalks: {
            // The year selects both the query and the type of the items, so the two must agree in
            // the constructor call below.
            const bool from2017 = Context.IsVersion2017Plus();
            TSyncMetaRows *rows = Context.GetQuery(from2017 ? vkTalk2017 : vkTalk2014, QString());
            for (; rows && !rows->Eof(); rows->Next()) {
                const Head head = standardHead(Context, *rows);
                const platform::rtl::TDateTime date = Context.GetTime(*rows, 6, 0);
                // A date of 0 means none and gives an empty text instead of the calendar's start
                // date.
                const QString dateText = date != 0 ? shortDate(date) : QString();
                // Before 2017 the name is built from two columns: "Besprechung" and "Rohbau" give
                // "Besprechung - Rohbau".
                const QString name = from2017
                    ? rows->FieldAsString(5)
                    : JoinTexts(rows->FieldAsString(5), rows->FieldAsString(7),
                          QStringLiteral(" - "), QString());
                new TSyncMetaTalk(Meta, head.ID, head.Sort, head.Itm, head.Srv, head.GuID, name,
                    dateText, 0, date, from2017 ? vkTalk2017 : vkTalk2014);
            }
            break;
        }
        case vkMetaMore:
            // Only a vkBook gets this item; the same group below a book of the other type stays
            // empty.
            if (Meta->Parent() && Meta->Parent()->TypeID() == vkBook)
                capsItem(Meta, Context.DataContext() ? *Context.DataContext() : context(),
                    bookIDOf(Meta));
            break;
        case vkMetaBookFiles:
            if (Context.IsVersion2015Plus()) {
                // Files of the book itself are those without a report, stored as NULL or as a
                // number below 1. Files of a report are picked up by the vkMetaRubrikFiles case
                // instead.
                TSyncMetaRows *rows = Context.GetQuery(vkRepoFile,
                    QStringLiteral(" ((BerichtID < 1) OR (BerichtID IS NULL)) AND TagebuchID=")
                        + num(bookIDOf(Meta)));
                for (; rows && !rows->Eof(); rows->Next()) {
                    // The file query has no stamp columns before 2016, hence the head that depends
                    // on the year.
                    const Head head = yearGatedHead(Context, *rows);
                    TSyncMetaFile::CreateBookFile(Meta, std::int32_t(head.ID), head.Itm,
                        head.Srv, head.GuID, rows->FieldAsString(5), rows->FieldAsString(9),
                        rows->FieldAsInteger(7, 0));
                }
            }
            break;
        case vkMetaContacts: {
            TSyncMetaRows *rows = Context.GetQuery(vkKontakt, QString());
            // Contacts are numbered in the order the query returns them; the sort value in the
            // head is not used.
            std::int32_t sort = 0;
            for (; rows && !rows->Eof(); rows->Next()) {
                const Head head = yearGatedHead(Context, *rows);
                TSyncMetaItem::CreateItem(Meta, vkKontakt, head.ID, sort++, head.Itm, head.Srv,
                    head.GuID,
                    CompanyText(rows->FieldAsString(5), rows->FieldAsString(6),
                        rows->FieldAsString(7), rows->FieldAsString(8)));
            }
            break;
        }
        case vkMetaRubrikFiles: {
            // Without any file in the book, the query for each rubric of each report is saved.
            if (!Context.HasRows(vkRepoFile))
                break;
            TSyncMetaItem *rubric = Meta->Parent();
            // A file belongs here only if both its report and its rubric match. The rubric is the
            // parent of this group, and without a parent 0 is used.
            TSyncMetaRows *rows = Context.GetQueryWhere(vkRepoFile,
                { { "BerichtID", idOfNearest(Meta, vkRepo) },
                    { "RubrikID", rubric ? VKTypeIDToRubrikID(rubric->TypeID()) : 0 } });
            for (; rows && !rows->Eof(); rows->Next()) {
                const Head head = yearGatedHead(Context, *rows);
                TSyncMetaFile::CreateRepoFile(Meta, std::int32_t(head.ID), head.Itm, head.Srv,
                    head.GuID, rows->FieldAsString(5), rows->FieldAsString(9));
            }
            break;
        }
        case vkTalk2014: {
            // In the older minutes, entries and pictures hang directly below the minutes and share
            // this filter.
            const QString filter = QStringLiteral("ProtokollID=") + num(Meta->ID());
            const auto text = [](TSyncMetaRows &Rows) { return Rows.FieldAsString(5); };
            itemsOf(Meta, Context, vkTalkItem, filter, vkTalkItem, text);
            itemsOf(Meta, Context, vkTalkBild, filter, vkTalkBild, text);
            break;
        }
        case vkTalkItem2017:
            // Takes the pictures attached to this one entry. With minutes 7 and entry 12 the
            // filter is ProtokollID=7 AND DS_ID=12.
            itemsOf(Meta, Context, vkTalkBild2017,
                QStringLiteral("ProtokollID=") + num(idOfNearest(Meta, vkTalk2017))
                    + QStringLiteral(" AND DS_ID=") + num(Meta->ID()),
                vkTalkBild2017, [](TSyncMetaRows &Rows) { return Rows.FieldAsString(5); });
            break;
        case vkMetaTalkDats:
            itemsOf(Meta, Context, vkTalkItem2017,
                QStringLiteral("ProtokollID=") + num(idOfNearest(Meta, vkTalk2017)),
                vkTalkItem2017, [](TSyncMetaRows &Rows) { return Rows.FieldAsString(5); });
            break;
        case vkMetaTalkPics:
            // The counterpart to the pictures of an entry: DS_ID=0 selects those attached to none,
            // so a picture does not appear in both places.
            itemsOf(Meta, Context, vkTalkBild2017,
                QStringLiteral("ProtokollID=") + num(idOfNearest(Meta, vkTalk2017))
                    + QStringLiteral(" AND DS_ID=0"),
                vkTalkBild2017, [](TSyncMetaRows &Rows) { return Rows.FieldAsString(5); });
            break;
        case vkMetaMVPlans:
            itemsOf(Meta, Context, vkMVPlan, QString(), vkMVPlan,
                [](TSyncMetaRows &Rows) { return Rows.FieldAsString(5); });
            break;
        case vkMetaMVItems: {
            TSyncMetaRows *rows = Context.GetQuery(vkMVMangel, QString());
            for (; rows && !rows->Eof(); rows->Next()) {
                const Head head = standardHead(Context, *rows);
                // The text joins number and description, so 5 and "Riss" give "5 - Riss".
                TSyncMetaItem *item = TSyncMetaItem::CreateItem(Meta, vkMVMangel, head.ID,
                    head.Sort, head.Itm, head.Srv, head.GuID,
                    JoinTexts(num(rows->FieldAsInt64(5, 0)), rows->FieldAsString(6),
                        QStringLiteral(" - "), QString()));
                // The plan is tied in by its GUID from column 8, not by its place in the tree:
                // plans and these items are in separate groups.
                item->SetLink(TextToGuID(rows->FieldAsString(8)), vkMVPlan, true);
            }
            break;
        }
        case vkMVMangel: {
            TSyncMetaRows *rows
                = Context.GetQuery(vkMVMarker, QStringLiteral("[MangelID]=") + num(Meta->ID()));
            std::int32_t sort = 0;
            for (; rows && !rows->Eof(); rows->Next()) {
                const Head head = standardHead(Context, *rows);
                // The first stamp is passed twice, so the second one from the head is not used for
                // markers. They are numbered in query order, and the name falls back to the marker
                // file.
                CreateMVMarkerItem(Meta, head.ID, sort++, head.Itm, head.Itm, head.GuID,
                    markerText(rows->FieldAsString(6), rows->FieldAsString(5)),
                    rows->FieldAsInteger(8, 0), 0);
            }
            // The variable is reused once the markers are done. These pictures come from the
            // general picture query, narrowed to RubrikID 50 and this item's ID, and they too are
            // given the first stamp twice.
            rows = Context.GetQuery(
                vkBild, QStringLiteral("[RubrikID]=50 AND DS_ID=") + num(Meta->ID()));
            for (; rows && !rows->Eof(); rows->Next()) {
                const Head head = standardHead(Context, *rows);
                TSyncMetaItem::CreateItem(Meta, vkMVBild, head.ID, head.Sort, head.Itm, head.Itm,
                    head.GuID, rows->FieldAsString(5));
            }
            break;
        }
        case vkVHB411Repo:
            itemsOf(Meta, Context, vkVHB411Data, QStringLiteral("BerichtID=") + num(Meta->ID()),
                vkVHB411Data, [](TSyncMetaRows &Rows) { return Rows.FieldAsString(5); });
            break;
        default:
            // Maps a group to its row type by offset: 10223 gives vkTalkHerr and 10225 gives
            // vkTalkHerr + 2. This works only while both id ranges are in the same order and
            // without gaps.
            if (type >= 10223 && type <= vkMetaTalkMail) {
                const std::int32_t child = vkTalkHerr + (type - 10223);
                itemsOf(Meta, Context, child,
                    QStringLiteral("ProtokollID=") + num(idOfNearest(Meta, vkTalk2017)), child,
                    [](TSyncMetaRows &Rows) {
                        // Columns 6 and 7 are joined first and then put after column 5, as in
                        // "Bauleiter: Muster, Nord".
                        return JoinTexts(Rows.FieldAsString(5),
                            JoinTexts(Rows.FieldAsString(6), Rows.FieldAsString(7),
                                QStringLiteral(", "), QString()),
                            QStringLiteral(": "), QString());
                    });
            }
            break;
        }
    }
    // The children were made well before they are walked (a book's reports with all their
    // groups first): the next but one is fetched while this one loads, and the first children
    // of the next one (fetched by now), which its own walk cannot fetch early enough.
    const int count = Meta->ItemCount();
    // The count is taken once, after all children of this item exist; the recursive calls are
    // meant to add items further down. With three children, the first pass fetches the third one
    // ahead and looks into the second, the next pass looks into the third, and the last fetches
    // nothing.
    for (int i = 0; i < count; ++i) {
        if (i + 2 < count)
            PrefetchObject(Meta->Items(i + 2));
        if (i + 1 < count) {
            const TSyncMetaItem *next = Meta->Items(i + 1);
            const int children = next->ItemCount();
            if (children > 0)
                PrefetchObject(next->Items(0));
            if (children > 1)
                PrefetchObject(next->Items(1));
        }
        // Depth first: a child's whole branch is complete before its next sibling starts.
        loadItems(Meta->Items(i), Context);
    }
}

} // namespace synchronisation
