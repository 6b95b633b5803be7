#pragma once

#include "sync/diary/SyncFullKontakt.h"

#include <QString>
#include <QUuid>

#include <cstdint>

// A picture of the diary: of a report rubric or one of its entries, of minutes or their items,
// of a tracked defect. On the host a row with the picture and its preview; on the device a
// row of bilder and a file in the pictures folder.
namespace synchronisation {

enum : std::int32_t {
    vkTagBild = 630000,
    vkTagBildTaken = 630001,
    vkTagBildOwner = 700005,
};

// The extension of a file name or path of either kind, with its dot; empty without one.
QString FileExtensionOf(const QString &Path);
// The [pfad] of a device row of Table when it is a bare file name (names that are not are
// left alone: the record keeps its GUID name). False without such a row or name.
bool ReadBareDevicePath(
    TSyncOtherContext &Context, const QString &Table, std::int64_t RowID, QString &Path);

class TSyncFullBild : public TSyncFullFile
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullBild();
    explicit TSyncFullBild(TDataInfo *DataInfos);
    using TSyncFullDataVK::Read;
    using TSyncFullDataVK::Write;

    // Path on the device; else the GUID with the extension of Path.
    QString DeviceFileName() const override;
    void Load(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Save(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Load(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Save(TSyncOtherContext &Context, TSyncReferences &References) override;
    QString GetDisplayText() const override { return Name; }
    void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) override;
    void Clear() override;
    void Read_2014(TSyncDataContextVK *DataContext, platform::rtl::TStream &Stream) override;
    void Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer) override;
    void Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader) override;
    // Takes the file name of the picture's existing device row, when it is a bare name.
    void CheckOtherPath(TSyncOtherContext &Context, TSyncReferences &References) override;

    bool IsDeviceFileName() const { return FIsDeviceFileName; }

    std::int64_t Size = 0;
    QString Path;
    QString Name;
    QString Text;
    std::int32_t DataID = 0;
    QUuid DataGuID;
    platform::rtl::TDateTime Taken = 0;

protected:
    bool FIsDeviceFileName = false;

private:
    struct Owner
    {
        std::int32_t rubrik = 0;
        std::int64_t dataID = 0;
        std::int64_t parentID = 0; // report, minutes or book
        std::int64_t bookID = 0;
        std::int64_t repoID = 0;
    };
    Owner hostOwner(TSyncReferences &References) const;
    Owner deviceOwner(TSyncReferences &References) const;
    void checkYear() const;
};

class TSyncFullTalkBild : public TSyncFullBild
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullTalkBild();
};

class TSyncFullTalkBild2017 : public TSyncFullBild
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullTalkBild2017();
};

class TSyncFullMVBild : public TSyncFullBild
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullMVBild();
};

} // namespace synchronisation
