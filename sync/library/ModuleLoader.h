#pragma once

#include <QString>

// Parts of the library that need large outside libraries (EXIF metadata, HTTP with TLS) live
// in files of their own beside the library and are loaded the first time they are used:
// a host program's start then waits for none of those libraries.
namespace synchronisation {

struct TLoadedModule
{
    // What the module's entry gave for the asked version; null when loading failed.
    const void *Table = nullptr;
    // Why loading failed: names the file and the cause.
    QString Error;
};

// Loads FileName from Folder and asks its entry function EntryName for the table of Version.
// The module stays loaded until the process ends.
TLoadedModule LoadModule(
    const QString &Folder, const QString &FileName, const char *EntryName, int Version);

// The folder of the file that holds this code: the library's folder, where its modules lie.
QString ModuleFolder();

} // namespace synchronisation
