#pragma once

#include "sync/register/DorvInterface.h"
#include "sync/register/RegisterRecords.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>

namespace db {
class TDatabaseHandler;
}

namespace synchronisation {

// The construction diary's project register as the library needs it: the number of a
// project, and a project found or created by number and name. Every operation of every
// handler runs under one process-wide lock (the library calls them from its sync threads and
// from the main thread); exceptions pass to the caller with the lock released.
class TDorvHandler
{
public:
    virtual ~TDorvHandler() = default;
    // Empty when the register has no such project.
    virtual QString GetProjektNummer(const QUuid &GuID) = 0;
    // An empty GUID in the answer means the project could not be created.
    virtual TErstelltesElement ProjektAnlegen(const QUuid &Parent, const QString &Projektnummer,
        const QString &Name, int32_t CreaterUserID)
        = 0;
};

// Who hears that the project tree changed ("aktualisiere Projektbaum", first parameter 0,
// second the product 6): open programs reload their project trees. The default writes a
// debug line; tests put a recorder in its place.
class IProjektbaumNotifier
{
public:
    virtual ~IProjektbaumNotifier() = default;
    virtual void Post(const QString &message, int64_t wParam, int64_t lParam) = 0;
};
// Null restores the default.
void SetProjektbaumNotifier(std::shared_ptr<IProjektbaumNotifier> notifier);
extern const QString ProjektbaumMessage; // "aktualisiere Projektbaum"

// The register behind the register library (or the built-in register in its place) or, for
// year version 2014 when no library is there, plain SQL on the register tables of that
// version in the database of the "Dorv" section of "serverdb.ini" in the data folder.
class TDorvHandlerStd : public TDorvHandler
{
public:
    TDorvHandlerStd(int64_t FormHandle, const QString &DorvPath, const QString &DataPath,
        int32_t Year, bool Einzelplatz);
    ~TDorvHandlerStd() override;

    QString GetProjektNummer(const QUuid &GuID) override;
    TErstelltesElement ProjektAnlegen(const QUuid &Parent, const QString &Projektnummer,
        const QString &Name, int32_t CreaterUserID) override;

    bool UsesLibrary() const { return FInterface != nullptr; }
    bool Uses2014() const { return FUse2014; }

private:
    TErstelltesElement projektAnlegen2014(
        const QString &Projektnummer, const QString &Name, const QUuid &Parent, int32_t User);

    std::shared_ptr<IDorvInterface2015> FInterface;
    int64_t FDLLHandle = 0;
    std::unique_ptr<db::TDatabaseHandler> FDatabase;
    bool FUse2014 = false;
};

// A host callback as the host passes it: the code address and the object it is called with
// (the object comes first in the call).
struct TDorvMethod
{
    void *Code = nullptr;
    void *Data = nullptr;
};

// Texts in the host calls point at zero-terminated UTF-16 units preceded by their 32-bit unit
// count; receivers copy them at once. GUIDs travel as 38-character upper-case text in braces.
using TProjektNummerCBProc = void (*)(void *Self, const char16_t *Nummer);
using TProjektCreateCBProc
    = void (*)(void *Self, const char16_t *Nummer, const char16_t *Name, const char16_t *GuID);
using TDorvProjektNummerProc = void (*)(void *Self, const TDorvMethod *CB, const char16_t *GuID);
using TDorvProjektCreateProc
    = void (*)(void *Self, const TDorvMethod *CB, const char16_t *ParentGuID,
        const char16_t *Nummer, const char16_t *Name, int32_t CreaterUserID);

// The register behind the host program's two callbacks; the host answers on the calling
// thread before its callback returns. A missing callback, or a host that does not answer,
// gives an empty number or an empty GUID.
class TDorvHandlerHost : public TDorvHandler
{
public:
    TDorvHandlerHost(const TDorvMethod &ProjektNummer, const TDorvMethod &ProjektCreate);
    ~TDorvHandlerHost() override;

    QString GetProjektNummer(const QUuid &GuID) override;
    TErstelltesElement ProjektAnlegen(const QUuid &Parent, const QString &Projektnummer,
        const QString &Name, int32_t CreaterUserID) override;

private:
    static void nummerAnswer(void *Self, const char16_t *Nummer);
    static void createAnswer(
        void *Self, const char16_t *Nummer, const char16_t *Name, const char16_t *GuID);

    TDorvMethod FProjektNummer;
    TDorvMethod FProjektCreate;
    QString FNummer;
    QString FName;
    QUuid FGuID;
    QString FGuIDText;
};

} // namespace synchronisation
