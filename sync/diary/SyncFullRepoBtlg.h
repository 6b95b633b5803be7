#pragma once

#include "sync/diary/SyncFullKontakt.h"

#include <QString>

// A further project participant of a daily report (type 10125): a contact with its role;
// host table [WeitereProjektBeteiligte] in the book's database, app table projektbeteiligte.
namespace synchronisation {

class TSyncFullRepoBtlg : public TSyncFullDataAndKontakt
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullRepoBtlg();

    void Clear() override;
    QString GetDisplayText() const override;
    void Load(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Save(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Load(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Save(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) override;
    void Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer) override;
    void Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader) override;
    using TSyncFullDataVK::Read;
    using TSyncFullDataVK::Write;

    // The participant's role.
    QString Als;
};

} // namespace synchronisation
