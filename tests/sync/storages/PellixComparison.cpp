/*
 * Puts the two test databases side by side in one comparison tree and runs the synchronisation on
 * it. The constructor swaps process-wide settings (product type, switch, window options) and the
 * destructor puts them back, so two objects have to end in the reverse order of their creation.
 * CreateAlike prepares equal data, Load builds the tree, AutoSelect picks directions, Run carries
 * them out; the last two and Differences need a loaded tree.
 */
#include "PellixComparison.h"

#include "sync/core/AppContext.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncRunRegister.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/texts/SyncLanguage.h"

#include <stdexcept>

namespace pellixtest {

using namespace synchronisation;

// The initialisers read the old settings before the body overwrites them.
PellixComparison::PellixComparison(PellixTestDatabases &Data, TSynContext *Switch)
    : FData(Data)
    , FOldType(TSyncAppData::DataType())
    , FOldSwitch(TAppContext::SynContext)
    , FOldJit(SyncWindowOptions().JitLoading)
    , FOldConflicts(SyncWindowOptions().FindConflicts)
{
    SetLanguage(SyncLanguageGerman);
    TSyncAppData::SetDataType(syncPellixData);
    TAppContext::SynContext = Switch ? Switch : &FOwnSwitch;
    SyncWindowOptions().JitLoading = false;
}

// The tree and its storages go first, while the product and the switch they were loaded with are
// still set.
PellixComparison::~PellixComparison()
{
    Free();
    SyncWindowOptions().JitLoading = FOldJit;
    SyncWindowOptions().FindConflicts = FOldConflicts;
    TAppContext::SynContext = FOldSwitch;
    SetProductDataContext(syncPellixData, nullptr);
    TSyncAppData::SetDataType(FOldType);
}

// The root holds plain pointers to both storages, so it is released before them.
void PellixComparison::Free()
{
    FRoot.reset();
    FOther.reset();
    FLocal.reset();
}

void PellixComparison::UseHost()
{
    SetProductDataContext(syncPellixData, &FData.HostContext());
}

void PellixComparison::CreateAlike()
{
    FData.CreateHost(false);
    FData.CreateApp();
    UseHost();
    FData.CopyAll(FData, true);
    const QString unmark
        = QStringLiteral("UPDATE [Strukture] SET [State] = NULL WHERE [UniqueID] = ?1");
    FData.Host().ExecSQL(unmark, { CopyFillGuID });
    FData.App().Execute(unmark, { CopyFillGuID });
}

// The test's own app handle stays closed afterwards; a test that wants to read the app database
// again has to reopen it.
void PellixComparison::Load()
{
    Free();
    UseHost();
    FData.App().Close();
    FLocal = TAppContext::GetLocalStorage();
    FOther = TAppContext::GetStorage(FData.AppPath());
    FRoot = std::make_unique<TSyncTreeRoot>(&FRootNode);
    FRoot->SetLocalStorage(FLocal.get());
    FRoot->SetOtherStorage(FOther.get());
    for (TSyncStorage *storage : { FLocal.get(), FOther.get() }) {
        TSyncMetaItem *meta = LoadStorageMeta(storage);
        if (!meta)
            throw std::runtime_error("a side could not be loaded");
        BindLoadedStorage(storage, meta, FRoot.get());
    }
}

TSyncTreeData *PellixComparison::Row(std::int32_t Type, const QString &GuID) const
{
    TSyncTreeData *found = nullptr;
    FRoot->TryGetItem(Type, QUuid::fromString(GuID), found);
    return found;
}

void PellixComparison::AutoSelect()
{
    for (int i = 0; i < FRoot->ItemCount(); ++i) {
        TSyncSelectInfo info(FRoot->Items(i), true, true, syncToAuto);
        info.ShowMessages = false;
        FRoot->Items(i)->AutoSelect(info);
    }
}

// The lambda writes into the local list by reference, so the run has to be over before this method
// returns; WaitAndFree sees to that.
QList<int> PellixComparison::Run(TSyncProgressTree *Tree, TSyncProgressBar *Bar)
{
    QList<int> events;
    TAppContext::GetProcess(
        FRoot.get(), [&events](int State) { events.append(State); }, Bar, Tree);
    SyncRunRegister::WaitAndFree();
    return events;
}

// Skipping a deleted row also skips its subtree. An identical or unknown row adds no line, yet its
// children are still searched, so a change deep below an unchanged parent is found.
QStringList PellixComparison::Differences(TSyncTreeData *Row) const
{
    QStringList out;
    TSyncTreeData *row = Row ? Row : FRoot.get();
    for (int i = 0; i < row->ItemCount(); ++i) {
        TSyncTreeData *child = row->Items(i);
        if (child->ItmStatus() == syncItmStat_DeletedLocal)
            continue;
        if (child->ItmStatus() != syncItmStat_Identical
            && child->ItmStatus() != syncItmStat_Unknown)
            out << QStringLiteral("%1 %2 %3")
                       .arg(child->DataInfo() ? child->DataInfo()->TypeID() : 0)
                       .arg(child->GuID().toString(QUuid::WithoutBraces))
                       .arg(int(child->ItmStatus()));
        out << Differences(child);
    }
    return out;
}

QString LaterStamp(const QString &Column, int Days)
{
    return QStringLiteral("[%1] = CASE typeof([%1]) WHEN 'text' THEN datetime([%1], '+%2 day') "
                          "ELSE [%1] + %2 END")
        .arg(Column)
        .arg(Days);
}

// The numbers are positions in a line of PellixTestDatabases::Dump, where 0 is the row's GUID; for
// Strukture, 8 is ChangedItemServer. A column added to Dump before them shifts them. Lines of
// Values, which has no stamps, come back unchanged.
QStringList WithoutServerStamps(const QString &Table, const QStringList &Lines)
{
    QList<int> columns;
    if (Table == QLatin1String("Strukture"))
        columns = { 8, 10, 12 };
    else if (Table == QLatin1String("Checklists"))
        columns = { 10, 12, 14 };
    else if (Table == QLatin1String("Images"))
        columns = { 7, 9, 11 };
    QStringList out;
    for (const QString &line : Lines) {
        QStringList parts = line.split(QLatin1Char('|'));
        for (int column : columns)
            if (column < parts.size())
                parts[column] = QStringLiteral("*");
        out << parts.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace pellixtest
