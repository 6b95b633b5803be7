#pragma once

#include "sync/diary/SyncFullKontakt.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// A document attached to a book or a report. The host keeps the document as a file on the
// PC and only its path in its table; the app keeps a copy in its files folder. Documents go
// to the device only: a host save is refused.
namespace synchronisation {

enum : std::int32_t {
    vkTagFile = 630000,
    vkTagFileRubrik = 630001,
};

class TSyncFullBaseFile : public TSyncFullFile
{
public:
    using TSyncFullFile::TSyncFullFile;
    using TSyncFullDataVK::Read;
    using TSyncFullDataVK::Write;

    QString DeviceFileName() const override;
    void SetDeviceFileName(const QString &Name);
    void Load(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Save(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Load(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Save(TSyncOtherContext &Context, TSyncReferences &References) override;
    QString GetDisplayText() const override { return Name; }
    void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) override;
    void Clear() override;
    void Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer) override;
    void Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader) override;
    void CheckOtherPath(TSyncOtherContext &Context, TSyncReferences &References) override;

    bool IsDeviceFileName() const { return FIsDeviceFileName; }

    QString OriginalPath;
    QString Path;
    QString Name;
    std::int32_t RubrikID = 0;
    QByteArray FileHash;

protected:
    bool FIsDeviceFileName = false;
};

class TSyncFullBookFile : public TSyncFullBaseFile
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullBookFile();
};

class TSyncFullRepoFile : public TSyncFullBaseFile
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullRepoFile();
};

} // namespace synchronisation
