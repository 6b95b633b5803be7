#pragma once

#include "platform/rtl/DateTime.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SyncTypes.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <typeinfo>

namespace platform::rtl {
class TStream;
}

namespace synchronisation {

class TSyncLocalContext;
class TSyncOtherContext;
class TSyncReferences;
class TSyncBinaryWriter;
class TSyncBinaryReader;

// The class name of an object's dynamic type, without namespace (for messages).
QString ClassNameOf(const std::type_info &Type);

// The complete content of one row of one data type, as a run loads it from one side and
// saves it on the other. The products derive their records from it; the record owns the
// file content that travels with file and picture records. Whoever creates a record owns it.
class TSyncFullData : public TDataClassBase
{
public:
    // Starts cleared with all eight changes in the save mode. A descendant passes its own
    // registry entry (DataInfoOf<Class>()).
    explicit TSyncFullData(TDataInfo *DataInfos);
    ~TSyncFullData() override;

    std::int64_t Sort() const { return FSort; }
    void SetSort(std::int64_t Value) { FSort = Value; }
    bool GuIDChanged() const { return FGuIDChanged; }
    TSyncItmChanges SaveMode() const { return FSaveMode; }
    void SetSaveMode(TSyncItmChanges Value) { FSaveMode = Value; }
    platform::rtl::TStream *FileContent() const { return FFileContent.get(); }
    // Frees the stream held before and takes ownership of Value.
    void SetFileContent(std::unique_ptr<platform::rtl::TStream> Value);
    bool WasSavedLocal() const { return FWasSavedLocal; }
    bool WasSavedOther() const { return FWasSavedOther; }

    virtual bool HasFileContent() const;
    // The registry's device path followed directly by DeviceFileName.
    virtual QString DeviceFilePath() const;
    virtual QString DeviceFileName() const;
    // Raises EFileException "The file-content is missing or empty." without file content.
    virtual void FileCheck(TSyncOtherContext &Context, TSyncReferences &References);

    virtual void Load(TSyncLocalContext &Context, TSyncReferences &References) = 0;
    virtual void Save(TSyncLocalContext &Context, TSyncReferences &References) = 0;
    virtual void SaveEdit(TSyncLocalContext &Context, TSyncReferences &References) = 0;
    virtual void SaveNode(TSyncLocalContext &Context, TSyncReferences &References) = 0;
    virtual void Load(TSyncOtherContext &Context, TSyncReferences &References) = 0;
    virtual void Save(TSyncOtherContext &Context, TSyncReferences &References) = 0;
    virtual void SaveEdit(TSyncOtherContext &Context, TSyncReferences &References) = 0;
    virtual void SaveNode(TSyncOtherContext &Context, TSyncReferences &References) = 0;
    virtual void Write(TSyncBinaryWriter &Writer) = 0;
    virtual void Read(TSyncBinaryReader &Reader) = 0;
    virtual void Read(platform::rtl::TStream &Stream) = 0;
    virtual platform::rtl::TDateTime GetMyEditTime() const = 0;
    virtual platform::rtl::TDateTime GetPcEditTime() const = 0;
    virtual QString GetDisplayText() const = 0;
    virtual void ApplyPcEdit() = 0;
    virtual void ApplyEdit(TSyncFullData *Source) = 0;
    virtual void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) = 0;
    // Frees the file content; saved flags, GUID change, GUID, both IDs (-1) and sort reset.
    // The save mode keeps its value.
    virtual void Clear();
    // GUID and sort from Source, then ApplyEdit with Source.
    virtual void EqualiseData(TSyncFullData *Source);

    // Raises ETypeException "<class> cann't be equalised to<source class>.".
    [[noreturn]] void RaiseTypeMismatch(const TSyncFullData *Source) const;

    std::int64_t LocalID = -1;
    std::int64_t OtherID = -1;

protected:
    bool FWasSavedLocal = false;
    bool FWasSavedOther = false;
    TSyncItmChanges FSaveMode;
    std::int64_t FSort = 0;
    bool FGuIDChanged = false;

private:
    std::unique_ptr<platform::rtl::TStream> FFileContent;
};

// A date after 1900 and before 9000.
bool IsRealDate(platform::rtl::TDateTime Value);

// Turns a picture file upright through the picture component; when that succeeded and the
// file carries EXIF data, its orientation tag is set to 1 (written through a temporary file).
void FixExifOrientation(const QString &FilePath);

} // namespace synchronisation
