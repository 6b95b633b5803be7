/*
 * Fills the sample database with built-in checklists from a JSON data set and RTF and HTML
 * template texts, as upserts found by each record's fixed UniqueID. A run loads its input first,
 * then writes the folder and, for each wanted list, its structure node, its layout records and its
 * rows from the top down. This order matters because each upsert returns the record ID that later
 * rows store as their parent, list, layout or item. The statements are prepared once per run and
 * reused, so bound values stay in them between rows. A data set with an unexpected shape raises
 * EReadError, which also ends the surrounding transaction.
 */
#include "checklists/model/SampleData.h"

#include "checklists/model/CheckListNode.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ChecklistSchema.h"
#include "checklists/model/MetaJson.h"
#include "checklists/model/SampleLayouts.h"
#include "checklists/model/SampleStatements.h"
#include "checklists/model/StruktureNode.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "checklists/texts/Language.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"

#include <QHash>

#include <array>

namespace checklists {

namespace {

using platform::rtl::TDateTime;

// Every time column of an inserted sample row; bound as it is, without a time-zone step.
TDateTime sampleTime()
{
    // A constant instead of the clock, so rows inserted by different runs carry the same stamps.
    return platform::rtl::EncodeDateTime(2022, 3, 1, 12, 0, 0, 0);
}

// The ValueID that writeOptions passes for each answer option; the options of a row are told apart
// by UniqueID and Sort, not by this.
const QString NullGuID = QStringLiteral("00000000-0000-0000-0000-000000000000");

// The template texts that the intro and closing texts of the data set refer to.
struct TSampleTemplates
{
    // Still contains the placeholder subject; writeList makes a filled-in copy for each list and
    // leaves this one unchanged.
    QString IntroRtf;
    QString IntroHtml;
    // Index 0 holds closing text number 1, so the data set's numbers 1 to 4 are reduced by one for
    // the lookup.
    std::array<QString, 4> ClosingRtf;
    std::array<QString, 4> ClosingHtml;
    QString TextBlockRtf;
    QString TextBlockHtml;
};

QString templateText(const QString &Name)
{
    return QString::fromUtf8(ReadSampleFile(QStringLiteral("templates/") + Name));
}

TSampleTemplates readTemplates()
{
    TSampleTemplates t;
    t.IntroRtf = templateText(QStringLiteral("intro.rtf"));
    t.IntroHtml = templateText(QStringLiteral("intro.html"));
    for (int i = 0; i < 4; ++i) {
        // File numbers start at 1: closing1.rtf goes to index 0 and closing4.rtf to index 3. The
        // RTF and HTML arrays must stay parallel, because writeRows reads both with the same
        // index.
        t.ClosingRtf[size_t(i)] = templateText(QStringLiteral("closing%1.rtf").arg(i + 1));
        t.ClosingHtml[size_t(i)] = templateText(QStringLiteral("closing%1.html").arg(i + 1));
    }
    t.TextBlockRtf = templateText(QStringLiteral("textblock.rtf"));
    t.TextBlockHtml = templateText(QStringLiteral("textblock.html"));
    return t;
}

// Being noreturn, it can end a branch without a return or a fallback value: after the last else in
// writeRows, the type is known to be set.
[[noreturn]] void badDataSet()
{
    throw platform::rtl::EReadError(QStringLiteral("The sample lists cannot be read."));
}

// The data set: column sets, answer texts and the 17 lists with their rows.
MetaJson readDataSet()
{
    MetaJson data
        = MetaJson::parse(QString::fromUtf8(ReadSampleFile(QStringLiteral("sample-lists.json"))));
    // Only the outer shape is checked here. A missing column set, an unknown layout name or row
    // type, and a wrong option count are found later, while the list is being written, and then
    // the transaction has to undo the rows already stored. The count of 3 is needed by
    // writeOptions, which reads answers 0 to 2 without checking again.
    if (!data.value(QStringLiteral("lists")).isArray()
        || !data.value(QStringLiteral("columnSets")).isObject()
        || data.value(QStringLiteral("answers")).count() != 3)
        badDataSet();
    return data;
}

// Text for the body of an RTF text: control characters of RTF escaped, characters outside
// ASCII as \'hh (up to U+00FF) or \uN? so that the text stays 7-bit.
QString rtfEscaped(const QString &Text)
{
    QString out;
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        // These three characters have a meaning in RTF: a lone brace would open or close a group,
        // and a backslash would start a control word.
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += QLatin1Char('\\');
            out += c;
        } else if (u < 0x80) {
            out += c;
        } else if (u <= 0xFF) {
            // Two hex digits, padded with zero: U+00E4 becomes \'e4.
            out += QStringLiteral("\\'%1").arg(int(u), 2, 16, QLatin1Char('0'));
        } else {
            out += QStringLiteral("\\u%1?").arg(int(int16_t(u)));
        }
    }
    return out;
}

// Text for an HTML text: markup characters and characters outside ASCII as references.
QString htmlEscaped(const QString &Text)
{
    QString out;
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        // The quotation mark is included so that the result also fits inside a quoted attribute.
        // References are decimal: an ampersand becomes &#38; and U+00E4 becomes &#228;.
        if (u == u'&' || u == u'<' || u == u'>' || u == u'"' || u >= 0x80)
            out += QStringLiteral("&#%1;").arg(int(u));
        else
            out += c;
    }
    return out;
}

// A text of the data set: a string, or an array of lines joined by a carriage return.
QString dataText(const MetaJson &Value)
{
    if (!Value.isArray())
        return Value.toString();
    // An array of "a" and "b" gives "a\rb"; an empty array gives an empty text.
    QStringList lines;
    for (int i = 0; i < Value.count(); ++i)
        lines << Value.at(i).toString();
    return lines.join(QLatin1Char('\r'));
}

// Keys under which FStatements keeps the prepared statements. Each SQL text needs its own key: a
// key that is already in use returns the statement made first, whatever text is passed with it.
enum TDataStatement {
    dsStruktureLookup,
    dsStruktureInsert,
    dsStruktureUpdate,
    dsChecklistLookup,
    dsChecklistInsert,
    dsChecklistUpdate,
    dsValueLookup,
    dsValueInsert,
    dsValueUpdate,
};

// What the rows of one list need while they are written.
struct TListContext
{
    // The ID of the list's record in Strukture, stored as ListID in its rows and values.
    int64_t ListID = 0;
    QHash<QString, int64_t> Layouts; // layout record IDs by name
    // 0 until a layout record has been written; writeList refuses a list where it stays 0.
    int64_t StandardLayout = 0; // the first layout record
    QString IntroRtf;
    QString IntroHtml;
};

// One run of CreateSampleData: the flags, the statements it has prepared and the data.
class TSampleDataRun
{
public:
    TSampleDataRun(db::TDatabaseHandler &Database, bool RestoreDeleted, bool CreateMissing,
        const QList<int32_t> &Lists)
        : FStatements(Database)
        , FRestoreDeleted(RestoreDeleted)
        , FCreateMissing(CreateMissing)
        , FLists(Lists)
        , FTime(sampleTime())
    {
    }

    // Writes the folder and the wanted lists (the transaction is the caller's).
    void Execute()
    {
        // Both inputs are read before the first write, so an unreadable file ends the run with
        // nothing to undo.
        FData = readDataSet();
        FTemplates = readTemplates();
        const QString folderName = IsFormLanguageGerman() ? QStringLiteral("Musterlisten")
                                                          : QStringLiteral("Sample-Lists");
        int64_t folderID = 0;
        // ParentID -1 puts the folder at the top of the tree. Its text is written on each run that
        // may touch it, so after a change of language an existing folder gets the other name.
        // Without the folder there is no parent for the lists, hence the return.
        if (!UpsertStruktureRow(
                SamplesFolderGuID, -1, QString(), 0, 0, 0, folderName, QString(), folderID))
            return;
        const MetaJson &lists = FData.value(QStringLiteral("lists"));
        for (int index = 0; index < lists.count(); ++index) {
            // The index is the list's position in the data set, so reordering the lists there
            // changes which ones a caller's numbers select.
            if (IsSampleListWanted(index))
                writeList(lists.at(index), folderID);
        }
    }

    bool IsSampleListWanted(int Index) const { return FLists.isEmpty() || FLists.contains(Index); }

    // Inserts or refreshes a structure node; true with its ID when it exists afterwards and
    // its content is to be written, false when it is missing or deleted and may not be
    // created or restored.
    bool UpsertStruktureRow(const QString &UniqueID, int64_t ParentID, const QString &ListGuID,
        int64_t ListID, int64_t ProjID, int32_t Type, const QString &Text, const QString &Meta,
        int64_t &ID)
    {
        int32_t state = 0;
        ID = 0;
        if (!FStatements.Lookup(
                dsStruktureLookup, QStringLiteral("Strukture"), UniqueID, ID, state)) {
            // The caller gets false with ID still 0.
            if (!FCreateMissing)
                return false;
            db::TDatabaseQuery &insert = struktureInsert();
            insert.SetParamString(0, UniqueID);
            insert.SetParamInt64(1, ParentID);
            insert.SetParamString(2, ListGuID, true);
            insert.SetParamInt64(3, ListID, true);
            insert.SetParamInt64(4, ProjID, true);
            insert.SetParamInt32(5, Type);
            insert.SetParamString(6, Text, true);
            insert.SetParamString(7, Meta, true);
            ID = FStatements.Insert(insert);
        } else {
            // Here ID already holds the deleted record's ID although the result is false, so
            // callers must go by the result and not by ID.
            if (state == Deleted && !FRestoreDeleted)
                return false;
            // Clearing State is what brings a deleted node back. Only the text is refreshed;
            // ParentID, Type and Meta are ignored for an existing node, so a list moved to another
            // folder stays there.
            db::TDatabaseQuery &update = FStatements.Statement(dsStruktureUpdate,
                QStringLiteral("UPDATE [Strukture] SET [State]=NULL, [Text]=:p1 WHERE [ID]=:p2"),
                { db::ftString, db::ftLargeint });
            update.SetParamString(0, Text);
            update.SetParamInt64(1, ID);
            update.Execute();
        }
        // Raises an error naming the record when no ID came back, before the ID can be stored as a
        // parent in other rows.
        TSampleStatements::CheckID(ID, QStringLiteral("Tree-Item: "), UniqueID);
        return true;
    }

    // Inserts a checklist row or gives an existing one its sample texts again (whatever its
    // State); returns its ID.
    int64_t UpsertChecklistRow(const QString &UniqueID, int64_t ParentID, int64_t ItemID,
        int64_t ListID, int64_t FillID, int64_t LayoutID, int32_t Type, int32_t CopyState,
        int32_t Sort, const QString &Meta, const QString &Text, const QString &Base,
        const QString &Note, const QString &Bool, int32_t HighlightBackColor)
    {
        // Neither FCreateMissing nor FRestoreDeleted is consulted here. They decide about the
        // folder and the list node; once a list is accepted, its rows are all written, so a row
        // deleted from a list that still exists comes back.
        int64_t id = 0;
        int32_t state = 0;
        if (!FStatements.Lookup(
                dsChecklistLookup, QStringLiteral("Checklists"), UniqueID, id, state)) {
            db::TDatabaseQuery &insert = checklistInsert();
            // Parameter indexes start at 0 while the SQL names start at :p1, so index 8 is :p9.
            // Indexes 0 to 14 must all be set for every row, since the reused statement still
            // holds the previous row's values; the time columns from 15 on are set by timedInsert.
            insert.SetParamString(0, UniqueID);
            insert.SetParamInt64(1, ParentID);
            insert.SetParamInt64(2, ItemID);
            insert.SetParamInt64(3, ListID);
            insert.SetParamInt64(4, FillID);
            insert.SetParamInt64(5, LayoutID, true);
            insert.SetParamInt32(6, Type);
            insert.SetParamInt32(7, CopyState);
            setSort(insert, 8, Sort);
            insert.SetParamString(9, Meta, true);
            insert.SetParamString(10, Text, true);
            insert.SetParamString(11, Base, true);
            insert.SetParamString(12, Note, true);
            insert.SetParamString(13, Bool, true);
            insert.SetParamInt32(14, HighlightBackColor, true);
            id = FStatements.Insert(insert);
        } else {
            // Position, parent, layout, check states, colour and time stamps stay as the
            // user left them.
            db::TDatabaseQuery &update = FStatements.Statement(dsChecklistUpdate,
                QStringLiteral("UPDATE [Checklists] SET [State]=NULL, [Meta]=:p1, [Text]=:p2, "
                               "[Base]=:p3, [Note]=:p4 WHERE [ID]=:p5"),
                { db::ftString, db::ftString, db::ftString, db::ftString, db::ftLargeint });
            // These four columns are overwritten even where the user has edited them. For layout
            // records Meta holds the columns, so changed columns return to the sample's as well.
            update.SetParamString(0, Meta);
            update.SetParamString(1, Text);
            update.SetParamString(2, Base);
            update.SetParamString(3, Note);
            update.SetParamInt64(4, id);
            update.Execute();
        }
        TSampleStatements::CheckID(id, QStringLiteral("List-Item: "), UniqueID);
        return id;
    }

    // Inserts a value row or sets every column of an existing one; returns its ID.
    int64_t UpsertValueRow(const QString &UniqueID, const QString &ValueID, int64_t ItemID,
        int64_t ListID, int64_t FillID, int32_t Type, int32_t State, int32_t CopyState,
        int32_t Sort, const QString &Data, const QString &Meta)
    {
        // Types in the order of the insert's parameters. The update uses the same first ten and
        // differs only in the last, where the record ID takes the place of the UniqueID.
        const QList<db::TFieldType> types = { db::ftString, db::ftLargeint, db::ftLargeint,
            db::ftLargeint, db::ftInteger, db::ftInteger, db::ftInteger, db::ftInteger,
            db::ftString, db::ftString, db::ftString };
        int64_t id = 0;
        int32_t state = 0;
        const bool found
            = FStatements.Lookup(dsValueLookup, QStringLiteral("Values"), UniqueID, id, state);
        // Both statements number their first ten parameters alike, so one block of bindings serves
        // either. A new column has to go into both texts at the same position and into the type
        // list before its last element.
        db::TDatabaseQuery &query = found
            ? FStatements.Statement(dsValueUpdate,
                QStringLiteral("UPDATE [Values] SET [ValueID]=:p1, [ItemID]=:p2, "
                               "[ListID]=:p3, [FillID]=:p4, [Type]=:p5, [State]=:p6, "
                               "[CopyState]=:p7, [Sort]=:p8, [Data]=:p9, [Meta]=:p10 "
                               "WHERE [ID]=:p11"),
                QList<db::TFieldType>(types.begin(), types.end() - 1) << db::ftLargeint)
            : FStatements.Statement(dsValueInsert,
                QStringLiteral("INSERT INTO [Values] ([ValueID], [ItemID], [ListID], "
                               "[FillID], [Type], [State], [CopyState], [Sort], [Data], "
                               "[Meta], [UniqueID]) VALUES (:p1, :p2, :p3, :p4, :p5, :p6, "
                               ":p7, :p8, :p9, :p10, :p11)"),
                types);
        query.SetParamString(0, ValueID);
        query.SetParamInt64(1, ItemID);
        query.SetParamInt64(2, ListID);
        query.SetParamInt64(3, FillID);
        query.SetParamInt32(4, Type);
        query.SetParamInt32(5, State, true);
        query.SetParamInt32(6, CopyState);
        // Unlike in UpsertChecklistRow, Sort is also written to an existing record, so a changed
        // order of values is put back.
        setSort(query, 7, Sort);
        query.SetParamString(8, Data, true);
        query.SetParamString(9, Meta, true);
        // The eleventh parameter selects the record in the update and supplies the new record's
        // UniqueID in the insert.
        if (found) {
            query.SetParamInt64(10, id);
            query.Execute();
        } else {
            query.SetParamString(10, UniqueID);
            id = FStatements.Insert(query);
        }
        TSampleStatements::CheckID(id, QStringLiteral("Item-Data: "), UniqueID);
        return id;
    }

    // The three answer options of an entry, as an option list with check boxes.
    void UpsertAnswerOptions(int64_t ItemID, int64_t ListID, int64_t FillID,
        const std::array<QString, 3> &OptionIDs, const QString &ValueID,
        const std::array<QString, 3> &Options)
    {
        // The loop index is also the Sort, so the options keep the order of the Options array.
        // OptionIDs and Options belong together by index.
        for (int i = 0; i < 3; ++i) {
            UpsertValueRow(OptionIDs[size_t(i)], ValueID, ItemID, ListID, FillID, 3, 0, 0, i,
                Options[size_t(i)], QString());
        }
    }

private:
    // A Sort of -10 or less is no position: NULL.
    static void setSort(db::TDatabaseQuery &Query, int Index, int32_t Sort)
    {
        // Layout records pass -10 and get NULL; -9 would still be stored as a number.
        if (Sort <= -10)
            Query.SetParamNull(Index);
        else
            Query.SetParamInt32(Index, Sort);
    }

    db::TDatabaseQuery &struktureInsert()
    {
        // State and Expanded are constants in the text and have no parameter. The eight types
        // cover :p1 to :p8; timedInsert adds those of the seven time columns, :p9 to :p15.
        return timedInsert(dsStruktureInsert,
            QStringLiteral("INSERT INTO [Strukture] ([UniqueID], [ParentID], [ListGuID], "
                           "[ListID], [ProjID], [State], [Type], [Text], [Meta], [Expanded], "
                           "[Created], [ChangedItem], [ChangedItemServer], [ChangedData], "
                           "[ChangedDataServer], [ChangedMeta], [ChangedMetaServer]) VALUES "
                           "(:p1, :p2, :p3, :p4, :p5, NULL, :p6, :p7, :p8, 1, :p9, :p10, :p11, "
                           ":p12, :p13, :p14, :p15)"),
            { db::ftString, db::ftLargeint, db::ftString, db::ftLargeint, db::ftLargeint,
                db::ftInteger, db::ftString, db::ftString });
    }

    db::TDatabaseQuery &checklistInsert()
    {
        // Fifteen types for :p1 to :p15, followed by the time columns :p16 to :p22. State is a
        // constant NULL, so it takes no parameter number.
        return timedInsert(dsChecklistInsert,
            QStringLiteral("INSERT INTO [Checklists] ([UniqueID], [ParentID], [ItemID], "
                           "[ListID], [FillID], [LayoutID], [State], [Type], [CopyState], "
                           "[Sort], [Meta], [Text], [Base], [Note], [Bool], "
                           "[HighlightBackColor], [Created], [ChangedItem], "
                           "[ChangedItemServer], [ChangedData], [ChangedDataServer], "
                           "[ChangedSort], [ChangedSortServer]) VALUES (:p1, :p2, :p3, :p4, "
                           ":p5, :p6, NULL, :p7, :p8, :p9, :p10, :p11, :p12, :p13, :p14, "
                           ":p15, :p16, :p17, :p18, :p19, :p20, :p21, :p22)"),
            { db::ftString, db::ftLargeint, db::ftLargeint, db::ftLargeint, db::ftLargeint,
                db::ftLargeint, db::ftInteger, db::ftInteger, db::ftInteger, db::ftString,
                db::ftString, db::ftString, db::ftString, db::ftString, db::ftInteger });
    }

    // An insert whose statement ends in the seven time columns; they get the fixed time once,
    // when the statement is made, and keep it for the whole run.
    db::TDatabaseQuery &timedInsert(
        int Key, const QString &Command, QList<db::TFieldType> ParamTypes)
    {
        // The index of the first time parameter equals the number of types passed in, which holds
        // only while the time columns come last in the command. With the 8 types of the Strukture
        // insert, the times take indexes 8 to 14.
        const int firstTime = int(ParamTypes.size());
        ParamTypes.append(QList<db::TFieldType>(7, db::ftDateTime));
        bool created = false;
        db::TDatabaseQuery &insert = FStatements.Statement(Key, Command, ParamTypes, &created);
        // The times are bound only when the statement is new. Later rows reuse them, so callers
        // must not clear the parameters or bind these indexes.
        if (created) {
            for (int i = firstTime; i < firstTime + 7; ++i)
                insert.SetParamDateTime(i, FTime);
        }
        return insert;
    }

    void writeList(const MetaJson &List, int64_t FolderID)
    {
        // A false result skips the whole list, its layouts and rows included, so a deleted list
        // that may not be restored is left entirely alone.
        int64_t listID = 0;
        if (!UpsertStruktureRow(List.value(QStringLiteral("guid")).toString(), FolderID, QString(),
                0, 0, 2, List.value(QStringLiteral("name")).toString(), QString(), listID))
            return;

        TListContext context;
        context.ListID = listID;
        // The placeholder subject becomes the list's; lists without an interval lose the
        // interval line's text.
        const QString subject = List.value(QStringLiteral("subject")).toString();
        // A list that does not mention an interval keeps the line; only an explicit false removes
        // it.
        const bool interval = List.value(QStringLiteral("interval")).toBool(true);
        context.IntroRtf = SampleIntroText(FTemplates.IntroRtf, subject, true);
        context.IntroHtml = SampleIntroText(FTemplates.IntroHtml, subject, false);
        if (!interval) {
            // The search text is spelled as it stands in the raw template, with the umlaut as an
            // RTF escape here and as a reference in the HTML. Ignoring case also finds the escape
            // with lower-case hex digits. A template saved with another spelling of the umlaut
            // would keep the line.
            context.IntroRtf.remove(
                QStringLiteral("Turnus: 1/4 j\\'E4hrlich"), Qt::CaseInsensitive);
            context.IntroHtml.remove(
                QStringLiteral("Turnus: 1/4 j&#228;hrlich"), Qt::CaseInsensitive);
        }

        // The layout records come first: the other rows refer to them.
        const MetaJson &rows = List.value(QStringLiteral("rows"));
        const MetaJson &columnSets = FData.value(QStringLiteral("columnSets"));
        for (int i = 0; i < rows.count(); ++i) {
            const MetaJson &row = rows.at(i);
            // Only the top level of the list is searched for layouts. A layout nested below
            // another row would be skipped by writeRows too and never be stored.
            if (row.value(QStringLiteral("type")).toString() != QLatin1String("layout"))
                continue;
            // Layout rows name a column set instead of containing one, so several layouts can
            // share the same columns.
            const MetaJson &columns
                = columnSets.value(row.value(QStringLiteral("columns")).toString());
            if (!columns.isArray())
                badDataSet();
            MetaJson meta = MetaJson::object();
            meta.insert(QStringLiteral("Columns"), columns);
            const QString name = row.value(QStringLiteral("text")).toString();
            // Layouts have no parent and no layout of their own. The -10 makes setSort store NULL,
            // and the row's text serves as the layout's name.
            const int64_t id = UpsertChecklistRow(row.value(QStringLiteral("guid")).toString(), 0,
                0, listID, 0, 0, citLayout, csItem, -10, meta.toText(), name, QString(), QString(),
                QString(), 0);
            // If two layouts share a name, rows naming it get the later one, while StandardLayout
            // stays with the first.
            context.Layouts.insert(name, id);
            if (context.StandardLayout == 0)
                context.StandardLayout = id;
        }
        // From here on a layout ID of 0 can only mean an unknown name, which is how writeRows uses
        // it.
        if (context.StandardLayout == 0)
            badDataSet();
        writeRows(rows, context, 0, context.StandardLayout);
    }

    // The rows below one parent, depth first, each after its parent; a row uses the layout
    // it names, else the one of its parent.
    void writeRows(
        const MetaJson &Rows, const TListContext &List, int64_t ParentID, int64_t ParentLayoutID)
    {
        for (int i = 0; i < Rows.count(); ++i) {
            const MetaJson &row = Rows.at(i);
            const QString kind = row.value(QStringLiteral("type")).toString();
            if (kind == QLatin1String("layout"))
                continue;
            // Starts again from the parent's layout for each row, so a layout named by one row
            // reaches the rows below it but not its siblings. If a category names layout B below a
            // parent with A, its entries use B and the next category uses A again.
            int64_t layoutID = ParentLayoutID;
            if (row.contains(QStringLiteral("layout"))) {
                // QHash::value gives 0 for an unknown name, so a misspelled layout stops the run
                // instead of falling back to the parent's.
                layoutID = List.Layouts.value(row.value(QStringLiteral("layout")).toString());
                if (layoutID == 0)
                    badDataSet();
            }
            QString text = dataText(row.value(QStringLiteral("text")));
            QString base = dataText(row.value(QStringLiteral("base")));
            const MetaJson &metaValue = row.value(QStringLiteral("meta"));
            const QString meta = metaValue.isObject() ? metaValue.toText() : QString();
            TCheckItemType type = citNone;
            if (kind == QLatin1String("intro")) {
                type = citIntroText;
                // Intro, text block and closing rows take both forms from the templates, replacing
                // any text or base given in the data set: RTF goes to Text and HTML to Base.
                text = List.IntroRtf;
                base = List.IntroHtml;
            } else if (kind == QLatin1String("header")) {
                type = citTableHeader;
            } else if (kind == QLatin1String("category")) {
                type = citCategory;
            } else if (kind == QLatin1String("entry")) {
                type = citEntry;
            } else if (kind == QLatin1String("textblock")) {
                type = citTextBlock;
                text = FTemplates.TextBlockRtf;
                base = FTemplates.TextBlockHtml;
            } else if (kind == QLatin1String("closing")) {
                type = citClosureText;
                const int64_t number = row.value(QStringLiteral("template")).toInt64();
                // Keeps the array index in range: number 1 reads index 0, number 4 reads index 3.
                if (number < 1 || number > 4)
                    badDataSet();
                text = FTemplates.ClosingRtf[size_t(number - 1)];
                base = FTemplates.ClosingHtml[size_t(number - 1)];
            } else {
                badDataSet();
            }
            // The row is written before its options and child rows because both store the returned
            // ID. ItemID and FillID are 0, as the samples are designs and not fills.
            const int64_t id = UpsertChecklistRow(row.value(QStringLiteral("guid")).toString(),
                ParentID, 0, List.ListID, 0, layoutID, type, csItem,
                int32_t(row.value(QStringLiteral("sort")).toInt64()), meta, text, base, QString(),
                QString(), 0);
            if (row.contains(QStringLiteral("options")))
                writeOptions(row.value(QStringLiteral("options")), id, List.ListID);
            // Passes layoutID, not ParentLayoutID, so that the rows below inherit a layout named
            // by this row.
            if (row.contains(QStringLiteral("rows")))
                writeRows(row.value(QStringLiteral("rows")), List, id, layoutID);
        }
    }

    // The row supplies only the GUIDs of its three options; the texts are shared by all rows and
    // come from the data set's answers. They are paired by position, so reordering the answers
    // changes the text of existing options on the next run.
    void writeOptions(const MetaJson &OptionIDs, int64_t ItemID, int64_t ListID)
    {
        const MetaJson &answers = FData.value(QStringLiteral("answers"));
        if (OptionIDs.count() != 3)
            badDataSet();
        std::array<QString, 3> ids;
        std::array<QString, 3> texts;
        for (int i = 0; i < 3; ++i) {
            ids[size_t(i)] = OptionIDs.at(i).toString();
            texts[size_t(i)] = answers.at(i).toString();
        }
        UpsertAnswerOptions(ItemID, ListID, 0, ids, NullGuID, texts);
    }

    // Works on the database passed to the constructor, so a run must not outlive that handler.
    TSampleStatements FStatements;
    bool FRestoreDeleted;
    bool FCreateMissing;
    QList<int32_t> FLists;
    TDateTime FTime;
    // Filled once by Execute. The writing methods hold references into it across their recursion,
    // so it must not be changed or reassigned while lists are being written.
    MetaJson FData;
    TSampleTemplates FTemplates;
};

} // namespace

void UpdateSampleContent()
{
    // Without an outdated version nothing is written, so the user's edits to the sample lists stay
    // until the content version rises.
    if (!ContentOutdated)
        return;
    db::TDatabaseHandler &database = SampleDatabase();
    // Lists and layouts together: a failure in either leaves the database as it was.
    RunSampleTransaction(database, [] {
        // CreateSampleData opens RunSampleTransaction again inside this one, so that helper has to
        // accept nested calls.
        CreateSampleData(false, true);
        CreateSampleLayouts();
    });
    // Reached only when the transaction above has succeeded, so the new version is not recorded
    // for content that failed to arrive. Storing it earlier would stop the next start from trying
    // again.
    try {
        SetDatabaseMeta(database, QStringLiteral("mayor"), QString::number(ContentVersionMajor));
        SetDatabaseMeta(database, QStringLiteral("minor"), QString::number(ContentVersionMinor));
    } catch (...) {
        // The next start finds the old version and refreshes again.
    }
}

void CreateSampleData(bool RestoreDeleted, bool CreateMissing, const QList<int32_t> &Lists)
{
    db::TDatabaseHandler &database = SampleDatabase();
    RunSampleTransaction(database, [&] {
        // The run lives inside the callback, so its prepared statements are destroyed before
        // control returns to RunSampleTransaction.
        TSampleDataRun run(database, RestoreDeleted, CreateMissing, Lists);
        run.Execute();
    });
}

void ResetSampleList(const QString &ListGuID)
{
    // Read here only to turn the GUID into an index. The run reads the same file again, so the
    // index points to the same list.
    const MetaJson data = readDataSet();
    const MetaJson &lists = data.value(QStringLiteral("lists"));
    for (int index = 0; index < lists.count(); ++index) {
        if (lists.at(index).value(QStringLiteral("guid")).toString() == ListGuID) {
            // Both flags also apply to the samples folder, which is restored or created if needed.
            // The other lists stay untouched, and rows the user added to this one remain, as the
            // upserts delete nothing.
            CreateSampleData(true, true, { index });
            return;
        }
    }
}

QString SampleIntroText(const QString &Template, const QString &Subject, bool Rtf)
{
    QString text = Template;
    // Replaces every occurrence, in any case. The placeholder is plain ASCII and so reads the same
    // in both forms, but the subject has to be escaped for its form: "Türen & Tore" becomes
    // "T\'fcren & Tore" in RTF and "T&#252;ren &#38; Tore" in HTML.
    text.replace(QStringLiteral("Baulicher Brandschutz"),
        Rtf ? rtfEscaped(Subject) : htmlEscaped(Subject), Qt::CaseInsensitive);
    return text;
}

} // namespace checklists
