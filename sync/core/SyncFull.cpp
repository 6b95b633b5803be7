/*
 * Provides the base behaviour of a record on its way between two storages, with helpers for
 * messages, dates and pictures. A record starts cleared and receives its data through the load and
 * save methods of its descendants. It owns at most one content stream, which FileCheck tests and
 * Clear frees. Descendants refuse a source of the wrong class through RaiseTypeMismatch, which
 * names both classes by ClassNameOf.
 */
#include "sync/core/SyncFull.h"

#include "platform/pictures/ExifOrientation.h"
#include "platform/rtl/Streams.h"
#include "sync/core/PictureDllHandler.h"

#include <cxxabi.h>

#include <cstdlib>

namespace synchronisation {

QString ClassNameOf(const std::type_info &Type)
{
    // The demangler allocates its result with malloc, hence the free below; on failure the raw
    // type name is used.
    int status = 0;
    char *demangled = abi::__cxa_demangle(Type.name(), nullptr, nullptr, &status);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled : Type.name());
    std::free(demangled);
    // For "synchronisation::TSyncFullData" the last "::" is at 15, so the name starts at 17.
    const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
    return colon < 0 ? name : name.mid(colon + 2);
}

TSyncFullData::TSyncFullData(TDataInfo *DataInfos)
    : TDataClassBase(DataInfos)
    , FSaveMode(TSyncItmChanges::All())
{
    // Virtual calls do not reach a descendant during construction, so a descendant must initialise
    // its own fields.
    TSyncFullData::Clear();
}

TSyncFullData::~TSyncFullData() = default;

void TSyncFullData::SetFileContent(std::unique_ptr<platform::rtl::TStream> Value)
{
    FFileContent = std::move(Value);
}

bool TSyncFullData::HasFileContent() const
{
    return FDataInfo && FDataInfo->IsFileDataType();
}

QString TSyncFullData::DeviceFilePath() const
{
    return (FDataInfo ? FDataInfo->PathOnDevice() : QString()) + DeviceFileName();
}

QString TSyncFullData::DeviceFileName() const
{
    return {};
}

void TSyncFullData::FileCheck(TSyncOtherContext &, TSyncReferences &)
{
    if (!FFileContent || FFileContent->Size() == 0)
        throw EFileException(QStringLiteral("The file-content is missing or empty."), QString());
}

void TSyncFullData::Clear()
{
    FFileContent.reset();
    FWasSavedLocal = false;
    FWasSavedOther = false;
    FGuIDChanged = false;
    FGuID = QUuid();
    LocalID = -1;
    OtherID = -1;
    FSort = 0;
}

void TSyncFullData::EqualiseData(TSyncFullData *Source)
{
    FGuID = Source->GuID();
    FSort = Source->Sort();
    // ApplyEdit comes last and is virtual, so a descendant finds the GUID and sort already taken
    // over. Source must not be null.
    ApplyEdit(Source);
}

void TSyncFullData::RaiseTypeMismatch(const TSyncFullData *Source) const
{
    throw ETypeException(ClassNameOf(typeid(*this)) + QStringLiteral(" cann't be equalised to")
        + (Source ? ClassNameOf(typeid(*Source)) : QStringLiteral("nil")) + QStringLiteral("."));
}

bool IsRealDate(platform::rtl::TDateTime Value)
{
    if (!(Value > 0))
        return false;
    int year = 0, month = 0, day = 0;
    platform::rtl::DecodeDate(Value, year, month, day);
    // Both ends are included: 31 December 1900 fails, 1 January 1901 passes.
    return year >= 1901 && year <= 8999;
}

void FixExifOrientation(const QString &FilePath)
{
    // The EXIF data is read before the picture is turned: only a file that carried it gets
    // its orientation reset.
    const bool hasExif = platform::pictures::HasExifData(FilePath);
    // The turn is the first operand so that files without EXIF data are turned too.
    if (GetRotatedPicture(FilePath) && hasExif)
        platform::pictures::WriteExifOrientation(FilePath, 1);
}

} // namespace synchronisation
