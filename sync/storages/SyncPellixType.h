#pragma once

#include <QString>

#include <cstdint>

// The checklist product's data types in the registry and the small mappings from rows of the
// checklist database to type IDs and captions.
namespace synchronisation {

// Type IDs of the checklist product.
enum : std::int32_t {
    pxRootTemplates = 20101,
    pxRootData = 20102,
    pxFolder = 20103,
    pxFolderProject = 20104,
    pxFolderTemplates = 20105,
    pxProject = 20201,
    pxListTemplate = 20202,
    pxListLink = 20203,
    pxListCopy = 20204,
    pxListLock = 20205,
    pxListItemTemplate = 20301,
    pxListItemProject = 20302,
    pxListImageProject = 20303,
    pxListItemLink = 20304,
    pxListImageLink = 20305,
    pxFolderLayouts = 29001,
    pxFolderMisc = 29002,
};

// Registers the 17 entries once; later calls do nothing.
void RegisterPellixDataInfos();

// Display text of a root or dummy type ("?" for any other), German under language 1031.
QString GetPellixTypeName(std::int32_t TypeID);
// The bracketed caption of a special checklist row; false (Text untouched) for other codes.
bool GetSpecialRowText(std::int32_t ItemType, QString &Text);
// The type ID of a [Strukture] row of the given Type within the branch being loaded.
std::int32_t TreeTypeToTypeID(std::int32_t Type, bool InTemplates, bool InProjects);
bool HasChildRows(std::int32_t ItemType);
bool CanHavePictures(std::int32_t ItemType);

} // namespace synchronisation
