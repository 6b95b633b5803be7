/*
 * Prepares a host and an app database that start alike, makes them differ in chosen rows and
 * compares them, so that the find tests have known rows to look for. A first load serves only to
 * pick rows and note their GUIDs; it is freed, both databases are edited, and a second load builds
 * the rows the tests use. Rows do not outlive their load, so they are looked up by GUID each time.
 * States that the edits do not produce are written directly into the rows and last until the next
 * load.
 */
#include "SyncFindSupport.h"

#include "db/DatabaseValues.h"
#include "platform/rtl/DateTime.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/texts/SyncLanguage.h"

using namespace synchronisation;
using namespace pellixtest;

namespace findtest {

namespace {

constexpr std::int32_t ReportFileType = 10107;

// The fields a status pass writes, reached from outside the pass.
struct RowFields : TSyncTreeData
{
    using TSyncTreeData::FCountIgnored;
    using TSyncTreeData::FCountUnsupported;
    using TSyncTreeData::FItmStatus;
    using TSyncTreeData::FTreeNote;
    using TSyncTreeData::FUnsupport;
};

// Written without braces because the same text is bound to [UniqueID] in the SQL statements below.
QString guidOf(const TSyncTreeData *Row)
{
    return Row->GuID().toString(QUuid::WithoutBraces);
}

// Depth first, each row before its own rows. The row passed in is not printed itself, so a dump
// from the root starts with the top rows.
void dumpRows(const TSyncTreeData *Row, QStringList &Out)
{
    for (int i = 0; i < Row->ItemCount(); ++i) {
        const TSyncTreeData *r = Row->Items(i);
        const TSyncTreeNode *node = r->Node();
        // A row without node prints level -9 and "<no node>", so that it stands out from real
        // levels.
        Out << QStringLiteral("%1 %2 [%3] status %4/%5 sel %6+%7 conf %8 del %9/%10 ign %11 "
                              "uns %12 %13")
                   .arg(node ? node->Level() : -9)
                   .arg(r->TypeID())
                   .arg(node ? node->Text(0) : QStringLiteral("<no node>"))
                   .arg(int(r->ItmStatus()))
                   .arg(int(r->Unsupport()))
                   .arg(r->CountSelectLocal())
                   .arg(r->CountSelectOther())
                   .arg(r->CountKonflikte())
                   .arg(r->CountDeletedLocal())
                   .arg(r->CountDeletedOther())
                   .arg(r->CountIgnored())
                   .arg(r->CountUnsupported())
                   .arg(guidOf(r));
        dumpRows(r, Out);
    }
}

} // namespace

void ComparedData::SetUp()
{
    // Loaded anew, so that the texts made with the product's name name the checklist product.
    SetLanguage(SyncLanguageEnglish);
    // German is set last and stays in force; the expected captions of the tests rely on it.
    SetLanguage(SyncLanguageGerman);
    comparison.CreateAlike();
}

void ComparedData::TearDown()
{
    comparison.Free();
}

// Must run after SetUp. A failed assertion leaves this function early, with the GUIDs after it
// still empty and the second load not done.
void ComparedData::MakeDifferences()
{
    // Set ahead of the loads, as the second one has to report R2 as a conflict.
    SyncWindowOptions().FindConflicts = true;
    // The rows are picked from a first comparison of the alike databases.
    comparison.Load();
    TSyncTreeData *fill = Fill();
    ASSERT_NE(fill, nullptr);
    TSyncTreeData *rubric = nullptr;
    // Takes the first row with at least seven children: six become R1 to R6, the seventh is the
    // nested rubric Sub.
    for (int i = 0; i < fill->ItemCount() && !rubric; ++i) {
        if (fill->Items(i)->ItemCount() >= 7)
            rubric = fill->Items(i);
    }
    ASSERT_NE(rubric, nullptr) << Dump().join(QLatin1Char('\n')).toStdString();
    const int at = int(fill->ItemNodes().indexOf(rubric));
    // The row before the rubric becomes Item and the one after it Closing, so the rubric must not
    // be the first.
    ASSERT_GT(at, 0);
    Item = guidOf(fill->Items(at - 1));
    Rubric = guidOf(rubric);
    QString *rows[] = { &R1, &R2, &R3, &R4, &R5, &R6 };
    for (int i = 0; i < 6; ++i)
        *rows[i] = guidOf(rubric->Items(i));
    TSyncTreeData *sub = rubric->Items(6);
    ASSERT_EQ(sub->ItemCount(), 2);
    Sub = guidOf(sub);
    S1 = guidOf(sub->Items(0));
    S2 = guidOf(sub->Items(1));
    Closing = guidOf(fill->Items(at + 1));
    TSyncTreeData *linked = Row(pxListLink, LinkFillGuID);
    ASSERT_NE(linked, nullptr);
    ASSERT_GT(linked->ItemCount(), 0);
    LinkedRow = guidOf(linked->Items(0));
    // From here on fill, rubric, sub and linked are no longer valid; just the GUIDs are carried
    // over to the second load.
    comparison.Free();
    data.App().Open(data.AppPath());

    // Rows that tell apart in the lists, named alike on both sides.
    const QString rename
        = QStringLiteral("UPDATE [Checklists] SET [Text] = ?2 WHERE [UniqueID] = ?1");
    const std::pair<QString, QString> names[] = { { Item, QStringLiteral("Eintrag") },
        { R1, QStringLiteral("Zeile 1") }, { R2, QStringLiteral("Zeile 2") },
        { R3, QStringLiteral("Zeile 3") }, { R4, QStringLiteral("Zeile 4") },
        { R5, QStringLiteral("Zeile 5") }, { R6, QStringLiteral("Zeile 6") },
        { S1, QStringLiteral("Zeile 7") }, { S2, QStringLiteral("Zeile 8") } };
    // Both sides get the same text, so the new names add no difference of their own.
    for (const auto &[guid, name] : names) {
        data.Host().ExecSQL(rename, { guid, name });
        data.App().Execute(rename, { guid, name });
    }

    // %1 takes the SET clause through arg(), while ?1 stays in the text and is bound to the GUID
    // when the statement runs.
    const QString later = QStringLiteral("UPDATE [Checklists] SET %1 WHERE [UniqueID] = ?1");
    const QString changed = later.arg(LaterStamp(QStringLiteral("ChangedData")));
    const QString deleted = later.arg(QStringLiteral("[State] = 1"));
    // Item is changed here only, a one-sided change. R2 is changed on the app as well, which makes
    // it the conflict; R1 is changed on the app alone.
    for (const QString &guid : { Item, R2 })
        data.Host().ExecSQL(changed, { guid });
    data.Host().ExecSQL(later.arg(LaterStamp(QStringLiteral("ChangedDataServer"))), { R2 });
    // R2 is listed twice on purpose of the loop: its update runs twice here and once on the host.
    for (const QString &guid : { R1, R2, R2 })
        data.App().Execute(changed, { guid });
    // Sub and S1 are deleted but S2 is not, so a deleted row with both a deleted and a remaining
    // child is covered.
    for (const QString &guid : { R3, Sub, S1 })
        data.App().Execute(deleted, { guid });
    data.Host().ExecSQL(deleted, { R4 });
    // The linked fill and one of its rows deleted on the host.
    data.Host().ExecSQL(
        QStringLiteral("UPDATE [Checklists] SET [State] = 1 WHERE [FillID] = :p1 AND [ItemID] = "
                       "(SELECT [ID] FROM [Checklists] WHERE [UniqueID] = :p2)"),
        { data.HostID(QStringLiteral("Strukture"), LinkFillGuID), LinkedRow });
    data.Host().ExecSQL(QStringLiteral("UPDATE [Strukture] SET [State] = 1 WHERE [UniqueID] = ?1"),
        { LinkFillGuID });

    NewDesign = QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c66");
    // The same moment as the text '2030-01-01 08:00:00' in the app's insert below, here as a
    // database date value.
    const QVariant stamp
        = db::VarFromDateTime(platform::rtl::EncodeDateTime(2030, 1, 1, 8, 0, 0, 0));
    data.Host().ExecSQL(QStringLiteral("INSERT INTO [Strukture] ([UniqueID], [ParentID], [Type], "
                                       "[State], [Text], [Created], [ChangedItem], "
                                       "[ChangedData], [ChangedMeta]) VALUES (:p1, -1, 2, 0, "
                                       "'Neue Vorlage', :p2, :p3, :p4, :p5)"),
        { NewDesign, stamp, stamp, stamp, stamp });
    // The parent's [ID] is read from the app database by the project's GUID, since the number
    // belongs to that database. Without such a project the SELECT is empty and nothing is
    // inserted.
    const QString newFill = QStringLiteral(
        "INSERT INTO [Strukture] ([UniqueID], [ParentID], [Type], [State], [Text], [Created], "
        "[ChangedItem], [ChangedData], [ChangedMeta]) SELECT ?1, [ID], 4, 0, ?3, "
        "'2030-01-01 08:00:00', '2030-01-01 08:00:00', '2030-01-01 08:00:00', "
        "'2030-01-01 08:00:00' FROM [Strukture] WHERE [UniqueID] = ?2");
    NewFill = QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c77");
    data.App().Execute(newFill, { NewFill, ProjectGuID, QStringLiteral("Neue Prüfung") });
    // Builds the rows the tests work with; NewDesign exists only on the host and NewFill only in
    // the app.
    comparison.Load();
}

TSyncTreeData *ComparedData::Row(std::int32_t Type, const QString &GuID) const
{
    return comparison.Row(Type, GuID);
}

TSyncTreeData *ComparedData::Fill() const
{
    return Row(pxListCopy, CopyFillGuID);
}

// Searches below the copied fill only, and gives null when that fill is not loaded.
TSyncTreeData *ComparedData::FillRow(const QString &GuID) const
{
    TSyncTreeData *fill = Fill();
    TSyncTreeData *found = nullptr;
    if (fill)
        fill->TryGetItem(pxListItemProject, QUuid::fromString(GuID), found);
    return found;
}

TSyncTreeData *ComparedData::TopRow(int Index) const
{
    return comparison.Root()->Items(Index);
}

// Mimics the result of a status pass: the row gets the status and each ancestor up to the root
// counts one more, while the row's own count stays. For R5 "Rubrik" and the fill both go up by 1.
// Calling it twice for a row counts it twice.
void ComparedData::SetIgnored(TSyncTreeData *Row)
{
    // RowFields makes the protected fields nameable, and the resulting member pointer belongs to
    // TSyncTreeData itself, so it applies to any row without a cast.
    Row->*(&RowFields::FItmStatus) = syncItmStat_Ignored;
    for (TSyncTreeData *parent = Row->Parent(); parent; parent = parent->Parent())
        ++(parent->*(&RowFields::FCountIgnored));
}

void ComparedData::SetUnsupported(TSyncTreeData *Row, TSyncUnsupport Reason, const QString &Note)
{
    Row->*(&RowFields::FItmStatus) = syncItmStat_Unsupported;
    Row->*(&RowFields::FUnsupport) = Reason;
    Row->*(&RowFields::FTreeNote) = Note;
    for (TSyncTreeData *parent = Row->Parent(); parent; parent = parent->Parent())
        ++(parent->*(&RowFields::FCountUnsupported));
}

// Adds a local file row whose path does not exist, so that the status pass marks it as not
// supported.
TSyncTreeData *ComparedData::AddMissingFileRow(TSyncTreeData *Parent, const QString &Caption)
{
    // Registers the type only when it is unknown, so that repeated calls in one run do not add it
    // again.
    if (!TDataInfo::Get(ReportFileType))
        TDataInfo::Add(TDataInfoValues::CreateDummy(ReportFileType, 0, 0, 0));
    TSyncMetaItem *item = TSyncMetaFile::CreateRepoFile(Parent->LocalItem(), 0,
        platform::rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 0), 0, QUuid::createUuid(), Caption,
        QStringLiteral("/nowhere/missing.pdf"));
    Parent->Bind(item, syncSideLocal, false);
    // Read after Bind, which ties the item to the tree; the result may be null and is then
    // returned as it is.
    TSyncTreeData *row = item->TreeData();
    if (row)
        row->RefreshStatus(false);
    return row;
}

void ComparedData::Select(TSyncTreeData *Row)
{
    TSyncSelectInfo info(Row, true, true, syncToAuto);
    // Keeps the selection from opening dialogs, which would otherwise wait for an answer or show
    // up among the recorded calls.
    info.ShowMessages = false;
    Row->AutoSelect(info);
}

QStringList ComparedData::Dump() const
{
    QStringList out;
    if (comparison.Root())
        dumpRows(comparison.Root(), out);
    return out;
}

} // namespace findtest
