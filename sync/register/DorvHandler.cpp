/*
 * Answers two requests about a project register: the number of a project, and a project found or
 * created under a parent by number and name. The standard handler settles its route once, in its
 * constructor, as either the library wrapper or SQL on the 2014 tables, and its later calls branch
 * on what was set there. The host handler forwards both requests to callbacks and collects the
 * reply in its own fields while the callback runs. Each of these operations holds one shared
 * re-entrant lock from start to end. On the SQL route a newly written project is announced through
 * the notifier once it is committed.
 */
#include "sync/register/DorvHandler.h"

#include "sync/register/DorvDLLWrapper2015.h"

#include "db/DatabaseHandler.h"
#include "platform/rtl/Paths.h"
#include "sync/utils/ProgramLog.h"
#include "sync/utils/SyncUtiles.h"
#include "sync/utils/ZokException.h"

#include <QDateTime>
#include <QDebug>
#include <QMutex>
#include <QRecursiveMutex>

#include <vector>

namespace synchronisation {

const QString ProjektbaumMessage = QStringLiteral("aktualisiere Projektbaum");

namespace {

// One lock for all handlers. It is re-entrant, so a host that answers by asking the register
// again on the same thread does not lock itself out.
QRecursiveMutex &unitLock()
{
    // Built on first use, so a handler created during static initialisation also finds a ready
    // lock.
    static QRecursiveMutex lock;
    return lock;
}

class TDebugNotifier : public IProjektbaumNotifier
{
public:
    void Post(const QString &message, int64_t wParam, int64_t lParam) override
    {
        qDebug().noquote() << message << wParam << lParam;
    }
};

// Separate from the register lock, so the notifier can be exchanged while a register operation is
// running.
QMutex notifierMutex;
std::shared_ptr<IProjektbaumNotifier> &notifierSlot()
{
    static std::shared_ptr<IProjektbaumNotifier> notifier;
    return notifier;
}

void postProjektbaum()
{
    // The pointer is copied under the lock and used after its release. Post may therefore call
    // SetProjektbaumNotifier without blocking on this non-recursive mutex, and the notifier stays
    // alive until Post returns even if it is replaced meanwhile.
    std::shared_ptr<IProjektbaumNotifier> notifier;
    {
        QMutexLocker lock(&notifierMutex);
        notifier = notifierSlot();
    }
    if (!notifier)
        notifier = std::make_shared<TDebugNotifier>();
    notifier->Post(ProjektbaumMessage, 0, 6);
}

// The text with its unit count before it and a zero unit after it, as the host expects.
class TCountedText
{
public:
    // The three extra units are two for the 32-bit count and one for the closing zero. "Haus"
    // takes 7 units: the count 4 in units 0 and 1, the text in 2 to 5, the zero in 6.
    explicit TCountedText(const QString &text)
        : FUnits(size_t(text.size()) + 3, u'\0')
    {
        const int32_t count = int32_t(text.size());
        std::memcpy(FUnits.data(), &count, sizeof count);
        std::memcpy(FUnits.data() + 2, text.utf16(), size_t(text.size()) * 2);
    }
    // Points past the count into this object's own buffer, so the object must outlive the host
    // call that reads it.
    const char16_t *get() const { return FUnits.data() + 2; }

private:
    std::vector<char16_t> FUnits;
};

// Reads up to the first zero unit and ignores the count in front, so a text with an embedded zero
// ends there. Null gives an empty text.
QString copyText(const char16_t *text)
{
    return text ? QString::fromUtf16(text) : QString();
}

// The pair as the register tables hold it side by side, and as the log line shows it.
QString numberAndName(const QString &number, const QString &name)
{
    // The outer trim removes the joining blank when one side is empty: "" and "Haus" give "Haus",
    // "12" and "" give "12".
    return (number.trimmed() + QLatin1Char(' ') + name.trimmed()).trimmed();
}

// "number name" trimmed on the left, in the engine's own way of joining texts. A missing
// number or name counts as empty, as it does when a program writes them.
QString joinedNumberAndName(db::TDatabaseEngine engine)
{
    // Joining with NULL gives NULL in several of these engines, and NULL equals nothing, so
    // without COALESCE a row lacking a number could not be found by its name.
    const QString number = QStringLiteral("COALESCE(dorv_ordnung__ProjektNummer, '')");
    const QString name = QStringLiteral("COALESCE(dorv_ordnung__Name, '')");
    switch (engine) {
    case db::deSQLite:
    case db::deOracle:
        return QStringLiteral("LTRIM(%1 || ' ' || %2)").arg(number, name);
    case db::deMariaDB:
    case db::deMySQL:
        return QStringLiteral("LTRIM(CONCAT(%1, ' ', %2))").arg(number, name);
    case db::deAccess:
        // The & operator of Access already treats Null as empty text, so the bare columns are
        // enough here.
        return QStringLiteral("LTRIM(dorv_ordnung__ProjektNummer & ' ' & dorv_ordnung__Name)");
    default:
        return QStringLiteral("LTRIM(%1 + ' ' + %2)").arg(number, name);
    }
}

} // namespace

void SetProjektbaumNotifier(std::shared_ptr<IProjektbaumNotifier> notifier)
{
    QMutexLocker lock(&notifierMutex);
    notifierSlot() = std::move(notifier);
}

// Ends in one of three states: library in use, 2014 tables in use, or neither when the library is
// missing and the year is not 2014. In the last state no exception is raised, and the operations
// answer with an empty number or an empty element.
TDorvHandlerStd::TDorvHandlerStd(int64_t FormHandle, const QString &DorvPath,
    const QString &DataPath, int32_t Year, bool Einzelplatz)
{
    Q_UNUSED(DorvPath); // the register library is the process's register module
    db::TDatabaseConfig config;
    config.Load(
        platform::rtl::JoinPath(DataPath, QStringLiteral("serverdb.ini")), QStringLiteral("Dorv"));

    bool libraryMissing = !TDorvModule::Instance().FindExport(DorvCreateExportName);
    if (!libraryMissing) {
        try {
            auto wrapper = std::make_shared<TDorvDLLWrapper2015>(TDorvModule::Instance());
            FDLLHandle = 1;
            FInterface = wrapper;
            TProgKey key;
            key.app = Varnok;
            key.jahr = Year;
            key.unterversion = 0;
            // Year 2015 gives "Varnok2015_Daten" for Einzelplatz and "Varnok2015_CS_Daten"
            // otherwise.
            const QString daten = QStringLiteral("Varnok") + QString::number(Year)
                + (Einzelplatz ? QStringLiteral("_Daten") : QStringLiteral("_CS_Daten"));
            FInterface->init(key, Einzelplatz ? TDistribution::Einzelplatz : TDistribution::CS,
                daten, FormHandle, config);
        } catch (const EZokException &e) {
            // Just code 1061 together with year 2014 leads on to the SQL route; every other
            // EZokException reaches the caller, with the password in the local configuration
            // blanked first.
            if (e.getFehlerCode() != 1061 || Year != 2014) {
                config.Password.fill(QChar(0));
                throw;
            }
            libraryMissing = true;
        }
    }
    if (libraryMissing && Year == 2014) {
        // The wrapper was stored before init ran, so after a failed init it is still set. It has
        // to go, because ProjektAnlegen tests FInterface first and would otherwise never reach the
        // SQL route.
        FInterface.reset();
        FDLLHandle = 0;
        try {
            FDatabase = db::TDatabaseHandler::FromConfig(config);
        } catch (...) {
            config.Password.fill(QChar(0));
            throw;
        }
        FUse2014 = true;
    }
    // Blanked last, since both init and FromConfig need the real password.
    config.Password.fill(QChar(0));
}

TDorvHandlerStd::~TDorvHandlerStd()
{
    FDatabase.reset();
    if (FInterface) {
        // An exception leaving a destructor would end the program, so a failing release is
        // swallowed and the wrapper is dropped regardless.
        try {
            FInterface->freeProduktDlls();
        } catch (...) {
        }
        FInterface.reset();
    }
    FDLLHandle = 0;
}

QString TDorvHandlerStd::GetProjektNummer(const QUuid &GuID)
{
    QMutexLocker lock(&unitLock());
    // The constructor sets FUse2014 only after FInterface is empty, so the two branches exclude
    // each other and their order does not matter.
    if (FUse2014 && FDatabase) {
        return FDatabase->CalcString(
            QStringLiteral("SELECT dorv_ordnung__ProjektNummer FROM dorv_Ordnung_2014 WHERE "
                           "dorv_ordnung__GUID = :p1"),
            { GuIDToString(GuID) }, true);
    }
    if (FInterface) {
        const TListenElement2015 element = FInterface->getProjektDaten(GuID);
        return element.gueltig ? element.projektNummer : QString();
    }
    return QString();
}

TErstelltesElement TDorvHandlerStd::ProjektAnlegen(
    const QUuid &Parent, const QString &Projektnummer, const QString &Name, int32_t CreaterUserID)
{
    QMutexLocker lock(&unitLock());
    // The library call takes the name before the user and the number last, unlike this method's
    // own parameters.
    if (FInterface)
        return FInterface->neuesProjektAnlegen(Parent, Name, CreaterUserID, true, Projektnummer);
    if (FUse2014 && FDatabase)
        return projektAnlegen2014(Projektnummer, Name, Parent, CreaterUserID);
    return TErstelltesElement();
}

// Finds or creates within one transaction. The match is on the joined text, not on the two
// columns: "12" with "Haus Nord" also finds a row stored as "12 Haus" with "Nord", as both read
// "12 Haus Nord". The answer then carries the number and name as stored, not as passed.
TErstelltesElement TDorvHandlerStd::projektAnlegen2014(
    const QString &Projektnummer, const QString &Name, const QUuid &Parent, int32_t User)
{
    const QString number = Projektnummer.trimmed();
    const QString name = Name.trimmed();
    const QString joined = numberAndName(number, name);
    TLogFileDorv::logWriteLn(
        logINF, QStringLiteral("neues Projekt mit Namen \"%1\" anlegen").arg(joined));

    const bool withProgramTable
        = FDatabase->TableExists(QStringLiteral("dorv_Ordnung_Programm_2015"));
    TErstelltesElement result;
    bool created = false;
    FDatabase->BeginTransaction();
    try {
        db::TDatabaseQuery *q = FDatabase->OpenSQL(
            QStringLiteral("SELECT dorv_ordnung__GUID, dorv_ordnung__Name, "
                           "dorv_ordnung__ProjektNummer FROM dorv_Ordnung_2014 WHERE "
                           "dorv_ordnung__Art = 1 AND dorv_ordnung__ParentGUID = :pParent AND ")
                + joinedNumberAndName(FDatabase->DatabaseType()) + QStringLiteral(" = :pName;"),
            { GuIDToString(Parent), joined }, false);
        bool found = false;
        try {
            // Only the first row counts. The query has no ordering, so among several matches the
            // database decides which one is returned.
            if (!q->Eof()) {
                found = true;
                result.guid = TextToGuID(q->FieldAsString(0, QString()));
                result.name = q->FieldAsString(1, QString()).trimmed();
                result.projektNummer = q->FieldAsString(2, QString()).trimmed();
            }
        } catch (...) {
            q->Close();
            throw;
        }
        q->Close();
        if (!found) {
            result.guid = NewGuID();
            result.name = name;
            result.projektNummer = number;
            // One time value serves both columns, so a new row shows equal creation and change
            // times.
            const QDateTime now = QDateTime::currentDateTime();
            FDatabase->ExecSQL(
                QStringLiteral(
                    "INSERT INTO dorv_Ordnung_2014 (dorv_ordnung__GUID, dorv_ordnung__ParentGUID, "
                    "dorv_ordnung__Name, dorv_ordnung__ProjektNummer, dorv_ordnung__CreatedTime, "
                    "dorv_ordnung__CreatedByUser, dorv_ordnung__LastChanged, "
                    "dorv_ordnung__ChangedByUser, dorv_ordnung__Art, "
                    "dorv_ordnung__ProgrammVersion) VALUES (:p1, :p2, :p3, :p4, :p5, :p6, :p7, "
                    ":p8, 1, 2014)"),
                { GuIDToString(result.guid), GuIDToString(Parent), name, number, now, User, now,
                    User });
            // A register without this table is accepted; the project then consists of its row in
            // dorv_Ordnung_2014 alone.
            if (withProgramTable) {
                FDatabase->ExecSQL(
                    QStringLiteral("INSERT INTO dorv_Ordnung_Programm_2015 "
                                   "(dorv_Ordnung_Programm__ordnung_GUID, "
                                   "dorv_Ordnung_Programm__Programmname, "
                                   "dorv_Ordnung_Programm__Jahr, "
                                   "dorv_Ordnung_Programm__Unterversion) VALUES (:pGuid, "
                                   "'Varnk', 2014, 0)"),
                    { GuIDToString(result.guid) });
            }
            created = true;
        }
        // Also reached when the project was found, where it merely ends a transaction that wrote
        // nothing.
        FDatabase->CommitTransaction();
    } catch (...) {
        // A failing rollback is swallowed so that the caller receives the original exception.
        try {
            FDatabase->RollbackTransaction();
        } catch (...) {
        }
        throw;
    }
    // Posted after the commit, so that programs reloading their trees can read the new row; a
    // found project posts nothing. The caller's register lock is still held, so a notifier must
    // not wait for another thread that needs the register.
    if (created)
        postProjektbaum();
    return result;
}

TDorvHandlerHost::TDorvHandlerHost(
    const TDorvMethod &ProjektNummer, const TDorvMethod &ProjektCreate)
    : FProjektNummer(ProjektNummer)
    , FProjektCreate(ProjektCreate)
{
}

TDorvHandlerHost::~TDorvHandlerHost()
{
    FProjektNummer = TDorvMethod();
    FProjektCreate = TDorvMethod();
}

// Static, so that its address fits the plain code pointer of TDorvMethod. The host passes Data
// back as Self, which is the handler that GetProjektNummer put there.
void TDorvHandlerHost::nummerAnswer(void *Self, const char16_t *Nummer)
{
    static_cast<TDorvHandlerHost *>(Self)->FNummer = copyText(Nummer);
}

void TDorvHandlerHost::createAnswer(
    void *Self, const char16_t *Nummer, const char16_t *Name, const char16_t *GuID)
{
    auto *self = static_cast<TDorvHandlerHost *>(Self);
    self->FNummer = copyText(Nummer);
    self->FName = copyText(Name);
    self->FGuIDText = copyText(GuID);
}

QString TDorvHandlerHost::GetProjektNummer(const QUuid &GuID)
{
    QMutexLocker lock(&unitLock());
    // Cleared first, so that a host that does not answer yields an empty number and not the one
    // left by an earlier call.
    FNummer.clear();
    if (!FProjektNummer.Code)
        return QString();
    // Lives on this stack frame, so the host may use the pointer to it only until its callback
    // returns.
    const TDorvMethod answer { reinterpret_cast<void *>(&TDorvHandlerHost::nummerAnswer), this };
    const TCountedText guid(GuIDToString(GuID));
    reinterpret_cast<TDorvProjektNummerProc>(FProjektNummer.Code)(
        FProjektNummer.Data, &answer, guid.get());
    return FNummer;
}

TErstelltesElement TDorvHandlerHost::ProjektAnlegen(
    const QUuid &Parent, const QString &Projektnummer, const QString &Name, int32_t CreaterUserID)
{
    QMutexLocker lock(&unitLock());
    FNummer.clear();
    FName.clear();
    FGuID = QUuid();
    FGuIDText.clear();
    if (!FProjektCreate.Code)
        return TErstelltesElement();
    const TDorvMethod answer { reinterpret_cast<void *>(&TDorvHandlerHost::createAnswer), this };
    const TCountedText parent(GuIDToString(Parent));
    const TCountedText nummer(Projektnummer);
    const TCountedText name(Name);
    // Number and name go out untrimmed, unlike on the SQL route.
    reinterpret_cast<TDorvProjektCreateProc>(FProjektCreate.Code)(
        FProjektCreate.Data, &answer, parent.get(), nummer.get(), name.get(), CreaterUserID);
    // The GUID text is converted here, outside the host's call, so that a bad answer raises
    // to our caller instead of unwinding through the host.
    FGuID = TextToGuID(FGuIDText);
    // Number and name are the host's reply and may differ from the ones passed in.
    return TErstelltesElement { FGuID, FNummer, FName };
}

} // namespace synchronisation
