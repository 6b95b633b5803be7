#pragma once

#include <QString>

#include <cstdint>

// The host hooks of the construction diary: a book saved into the host database is reported to
// the host, a book that cannot be taken over under its name is renamed by the user, and a new
// book is registered as a project and created by the host. The hooks run on the thread that
// raises them (the run's thread); the dialogs are shown on the main thread.
namespace synchronisation {

class TSyncDataContextVK;
class TSyncFullBook;

// Tells the host's change record about a saved book; DataType 1 for a form-report book.
// Errors are logged and go no further.
void DllSyncTagebuchChange(std::int32_t TagebuchID, TSyncFullBook &Tagebuch, bool IstNeu);
// Asks the user for a new project number and name on the main thread and waits for the answer.
void DllSyncTagebuchRename(TSyncFullBook &Tagebuch, QString &ProjectNumber, QString &Name);
// Registers a project for the book (asking for another name while the register answers a
// project GUID a host book has already, at most as often as a new book asks the register) and
// lets the host create it; the host hands the book's file back through CreateCallback.
void DllSyncTagebuchCreate(TSyncFullBook &Tagebuch, bool &Erfolgreich, bool &Umbenannt);

// Installs the three hooks into the diary's host context.
void InstallDiaryHooks(TSyncDataContextVK &Context);

// The message of the project-number dialog for a book of that number and name.
QString BookRenameCaption(const QString &ProjectNumber, const QString &Name);

} // namespace synchronisation
