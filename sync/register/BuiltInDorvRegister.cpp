/*
 * Implements the project register interface on top of a store opened from a file, turning raw
 * pointers, sizes and codes into store calls and the results into serialised bytes. Operations run
 * inside a guard that takes the lock, clears the last error and converts exceptions into error
 * codes, which the caller reads afterwards. Reading methods compute their answer anew on the size
 * pass and on the fill pass. Changing methods that return an element act once, park its bytes in a
 * single pending answer and hand them out through the matching Ergebnis method. The program key
 * and the open store both come from init, so it has to run first.
 */
#include "sync/register/BuiltInDorvRegister.h"

#include "sync/register/RegisterLists.h"
#include "sync/register/Wrapper.h"

#include "platform/rtl/Paths.h"
#include "sync/utils/ProgramLog.h"

#include <QFileInfo>

#include <cstring>

namespace synchronisation {

const QString DefaultDorvRegisterFileName = QStringLiteral("Projektregister.db3");

namespace {

using Bytes = std::vector<uint8_t>;

// The first pass of protocol A asks for the size; the second fills the buffer.
int64_t answer(const Bytes &bytes, uint8_t *erg, int64_t ergSize)
{
    // A null buffer asks for the size only, and ergSize is then ignored.
    if (!erg)
        return int64_t(bytes.size());
    // Copies no more than fits: 10 bytes into a buffer of 4 copy 4 and return 4. A negative size
    // counts as 0, and the check below keeps memcpy from being called with nothing to copy.
    const int64_t n = std::min<int64_t>(int64_t(bytes.size()), std::max<int64_t>(ergSize, 0));
    if (n > 0)
        std::memcpy(erg, bytes.data(), size_t(n));
    return n;
}

QString readText(const uint8_t *p, int64_t size)
{
    QString value;
    TWrapper::tryRead(p, value, size);
    return value;
}

QUuid guidOf(const TDorvGuid *guid)
{
    // A null pointer becomes the null QUuid, so the store calls get a value either way.
    return guid ? *guid : QUuid();
}

TSortierung sortOf(uint8_t s)
{
    // tsAenderungsDatum is the highest code accepted; anything above it sorts by name instead of
    // being cast to an undefined order. A sort order added after it must be let through here.
    return s <= tsAenderungsDatum ? TSortierung(s) : tsName;
}

Bytes encodeList(const QList<TListenElement2015> &elements)
{
    TProjektListe2015 list;
    list.AddRange(elements);
    return RecordBytes(list);
}

} // namespace

QString BuiltInDorvRegisterFile(const QString &dataPath, const QString &fileName)
{
    const QString name = fileName.trimmed();
    // Only a bare file name is accepted, so the result lies directly in dataPath. " a.db3 "
    // becomes "a.db3", while "sub/a.db3", "..", "c:a.db3" and a blank name all give the default
    // name.
    const bool plain = !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QLatin1Char(':'));
    return platform::rtl::JoinPath(dataPath, plain ? name : DefaultDorvRegisterFileName);
}

void RegisterBuiltInDorvRegister(const QString &filePath)
{
    // The path is captured by copy, so the export does not depend on the caller's string. Each
    // call of the export creates a new register object.
    TDorvModule::Instance().RegisterExport(
        DorvCreateExportName, [filePath](std::shared_ptr<IDorvDllInterface2015> &instance) {
            instance = std::make_shared<TBuiltInDorvRegister>(filePath);
        });
}

TBuiltInDorvRegister::TBuiltInDorvRegister(QString filePath)
    : FFilePath(std::move(filePath))
{
}

TBuiltInDorvRegister::~TBuiltInDorvRegister() = default;

void TBuiltInDorvRegister::setError(int32_t code, const QString &detail)
{
    // Code and text are set together, in the language valid now; a later change of language does
    // not translate a text already stored. Callers hold FLock.
    FLastError = code;
    if (code == 0) {
        FLastErrorText.clear();
        return;
    }
    const bool english = FLanguage == 1033;
    switch (code) {
    case dsrNotFound:
        FLastErrorText = english ? QStringLiteral("The element does not exist.")
                                 : QStringLiteral("Das Element existiert nicht.");
        break;
    case dsrNotEmpty:
        FLastErrorText = english ? QStringLiteral("The folder is not empty.")
                                 : QStringLiteral("Der Ordner ist nicht leer.");
        break;
    case dsrWrongKind:
        FLastErrorText = english ? QStringLiteral("The element is of another kind.")
                                 : QStringLiteral("Das Element ist von anderer Art.");
        break;
    case dsrBadTarget:
        FLastErrorText = english ? QStringLiteral("The target folder is not valid.")
                                 : QStringLiteral("Der Zielordner ist ungültig.");
        break;
    case dsrNotSupported:
        FLastErrorText
            = english ? QStringLiteral("Not supported: ") : QStringLiteral("Nicht unterstützt: ");
        break;
    case ErrBadArgument:
        FLastErrorText = english ? QStringLiteral("Invalid argument: ")
                                 : QStringLiteral("Ungültiges Argument: ");
        break;
    default:
        FLastErrorText = english ? QStringLiteral("Project register error: ")
                                 : QStringLiteral("Fehler im Projektregister: ");
        break;
    }
    // The texts ending in a colon are completed here, for example "Not supported: " and
    // "einloggen" give "Not supported: einloggen".
    FLastErrorText += detail;
}

void TBuiltInDorvRegister::notSupported(const char *operation)
{
    setError(dsrNotSupported, QString::fromLatin1(operation));
}

// Runs body with FLock held and returns its result, or onError if it throws. Bodies therefore use
// the helpers that take no lock, such as setError, storeResult and keepAnswer, and not the public
// methods, which lock for themselves.
template <typename R, typename F> R TBuiltInDorvRegister::guarded(R onError, F body)
{
    QMutexLocker lock(&FLock);
    // The reset comes before the body, so an error the body records without throwing is still
    // there after the call.
    setError(0);
    try {
        return body();
    } catch (const EZokWrapperException &e) {
        // A wrapper exception counts as a bad argument and is not logged, whereas other standard
        // exceptions are logged as well. Exceptions of neither type pass through to the caller.
        setError(ErrBadArgument, e.Message());
    } catch (const std::exception &e) {
        setError(dsrFailed, ExceptionMessage(e));
        TLogFileDorv::logWriteEx(logERR, e, QStringLiteral("TBuiltInDorvRegister"));
    }
    // Reached only after a caught exception. Each caller picks the value that means failure for
    // its return type: 0 bytes, -1 or dsrFailed.
    return onError;
}

template <typename F> void TBuiltInDorvRegister::guardedVoid(F body)
{
    // The dummy 0 is there because guarded has to return something.
    guarded(0, [&] {
        body();
        return 0;
    });
}

int32_t TBuiltInDorvRegister::storeResult(TDorvStoreResult result)
{
    // Success leaves the stored error alone instead of clearing it; guarded has already done that,
    // and a batch must not lose an earlier failure.
    if (result != dsrOk)
        setError(result);
    return result;
}

int64_t TBuiltInDorvRegister::keepAnswer(std::vector<uint8_t> bytes)
{
    // There is one slot for all operations, so a second operation before the fetch replaces the
    // first one's answer. It is called from guarded bodies, which already hold the lock.
    FPendingAnswer = std::move(bytes);
    return int64_t(FPendingAnswer.size());
}

int64_t TBuiltInDorvRegister::giveAnswer(uint8_t *erg, int64_t ergSize)
{
    // Locks directly instead of using guarded, because guarded would clear the error of the
    // operation whose answer is being fetched.
    QMutexLocker lock(&FLock);
    const int64_t n = answer(FPendingAnswer, erg, ergSize);
    // A size query keeps the bytes, a fetch uses them up. With 40 bytes pending, a null buffer
    // returns 40, a buffer of 40 is filled, and a further call returns 0. A buffer that is too
    // small also ends the answer, so the rest cannot be fetched later.
    if (erg)
        FPendingAnswer.clear();
    return n;
}

void TBuiltInDorvRegister::init(uint8_t app, int32_t jahr, int32_t unterversion, uint8_t,
    const uint8_t *, int64_t, int64_t, const uint8_t *, int64_t)
{
    guardedVoid([&] {
        // The key is set before the store is opened, so it is in place even if opening throws;
        // that failure shows only in the last error.
        FKey.app = TZokProdukte(app);
        FKey.jahr = jahr;
        FKey.unterversion = unterversion;
        FStore.open(FFilePath);
    });
}

void TBuiltInDorvRegister::setzeMaximalesLogLevel()
{
    // Accepted without effect, but passing through the guard still clears the last error, so the
    // call counts as a success.
    guardedVoid([] {});
}

void TBuiltInDorvRegister::setzeProgrammAktivitaet(uint8_t, int32_t, int32_t, uint8_t)
{
    guardedVoid([] {});
}

void TBuiltInDorvRegister::ausloggen()
{
    // With no return value, the recorded error is the only sign that nothing was done.
    guardedVoid([&] { notSupported("ausloggen"); });
}

void TBuiltInDorvRegister::zeigeMeldungen(uint8_t)
{
    guardedVoid([&] { notSupported("zeigeMeldungen"); });
}

int32_t TBuiltInDorvRegister::getAktuellsteVersion()
{
    // Reports the year given to init; the store is not asked.
    return guarded(0, [&] { return FKey.jahr; });
}

int64_t TBuiltInDorvRegister::getAktuelleProgrammSchluessel(uint8_t *erg, int64_t ergSize)
{
    return guarded(int64_t(0), [&] {
        // The interface expects a list of keys, so the one key from init is wrapped in a list.
        TDllKeys keys;
        keys.Add(FKey);
        return answer(RecordBytes(keys), erg, ergSize);
    });
}

int32_t TBuiltInDorvRegister::getLetzterFehler()
{
    // Going through guarded would clear the very code to be returned.
    QMutexLocker lock(&FLock);
    return FLastError;
}

int64_t TBuiltInDorvRegister::getLetzteFehlerMeldung(uint8_t *erg, int64_t ergSize)
{
    // Reading the text leaves it unchanged, so both passes see the same bytes as long as no
    // guarded call or other error comes between them.
    QMutexLocker lock(&FLock);
    return answer(TextBytes(FLastErrorText), erg, ergSize);
}

int32_t TBuiltInDorvRegister::einloggen()
{
    return guarded(0, [&] {
        notSupported("einloggen");
        return 0;
    });
}

int64_t TBuiltInDorvRegister::getLoginName(int32_t, uint8_t *erg, int64_t ergSize)
{
    return guarded(int64_t(0), [&] {
        notSupported("getLoginName");
        // The empty text passes through the same two passes as a real answer; only the recorded
        // error tells the two apart.
        return answer(TextBytes(QString()), erg, ergSize);
    });
}

int32_t TBuiltInDorvRegister::getLoginID()
{
    // -1 stands for both the missing support and an exception, so no caller mistakes the result
    // for login 0.
    return guarded(-1, [&] {
        notSupported("getLoginID");
        return -1;
    });
}

void TBuiltInDorvRegister::passwortAendern()
{
    guardedVoid([&] { notSupported("passwortAendern"); });
}

int64_t TBuiltInDorvRegister::getProduktProgrammPfad(
    uint8_t, int32_t, int32_t, uint8_t *erg, int64_t ergSize)
{
    return guarded(int64_t(0), [&] {
        notSupported("getProduktProgrammPfad");
        return answer(TextBytes(QString()), erg, ergSize);
    });
}

int64_t TBuiltInDorvRegister::getProduktProgrammPfadDistr(
    uint8_t, int32_t, int32_t, uint8_t, uint8_t *erg, int64_t ergSize)
{
    return guarded(int64_t(0), [&] {
        notSupported("getProduktProgrammPfad");
        return answer(TextBytes(QString()), erg, ergSize);
    });
}

int64_t TBuiltInDorvRegister::getProduktProgrammDateiName(
    uint8_t, int32_t, int32_t, uint8_t *erg, int64_t ergSize)
{
    return guarded(int64_t(0), [&] {
        notSupported("getProduktProgrammDateiName");
        return answer(TextBytes(QString()), erg, ergSize);
    });
}

int64_t TBuiltInDorvRegister::getVerzeichnisStruktur(
    uint8_t sortierung, uint8_t aufsteigend, uint8_t *erg, int64_t ergSize)
{
    return guarded(int64_t(0), [&] {
        // The store is read again on each pass, so a change in between can alter the size. The
        // copy is still limited to ergSize.
        return answer(encodeList(FStore.all(sortOf(sortierung), aufsteigend != 0)), erg, ergSize);
    });
}

int64_t TBuiltInDorvRegister::getVerzeichnisStrukturProdukte(int32_t, uint8_t *erg, int64_t ergSize)
{
    // The product argument is ignored. The call is not wrapped in guarded, since the method called
    // takes the lock itself.
    return getAlleProjekteVonProdukten(erg, ergSize);
}

int64_t TBuiltInDorvRegister::getAlleProjekteVonProdukten(uint8_t *erg, int64_t ergSize)
{
    return guarded(int64_t(0), [&] {
        // Everything is filed under the one key from init, with no filter by program code, unlike
        // getKindElementeProdukt.
        TProgrammVerzeichnisStrukturen2015 structures(1);
        auto list = std::make_unique<TProjektListe2015>();
        list->AddRange(FStore.all(tsName, true));
        // The structure takes ownership of the list, which must not be used after this.
        structures.Add(FKey, std::move(list));
        return answer(RecordBytes(structures), erg, ergSize);
    });
}

int64_t TBuiltInDorvRegister::getNachfolgendeProjekteGUIDs(
    const TDorvGuid *ordnerGUID, uint8_t *erg, int64_t ergSize)
{
    return guarded(int64_t(0), [&] {
        TGUIDListe guids;
        guids.AddRange(FStore.projectsBelow(guidOf(ordnerGUID)));
        return answer(RecordBytes(guids), erg, ergSize);
    });
}

uint8_t TBuiltInDorvRegister::hasRechtAnAllenStdZet(const uint8_t *, int64_t, int32_t)
{
    return guarded(uint8_t(0), [&] {
        notSupported("hasRechtAnAllenStdZet");
        return uint8_t(0);
    });
}

int64_t TBuiltInDorvRegister::getAdressDBReferenz(int32_t, uint8_t *, int64_t)
{
    return guarded(int64_t(0), [&] {
        notSupported("getAdressDBReferenz");
        // An empty record is parked even though the call is unsupported, so the following Ergebnis
        // call cannot return the answer of an earlier operation.
        return keepAnswer(RecordBytes(TPersonSharedData()));
    });
}

int64_t TBuiltInDorvRegister::getAdressDBReferenzErgebnis(uint8_t *erg, int64_t ergSize)
{
    return giveAnswer(erg, ergSize);
}

void TBuiltInDorvRegister::bereinigeProjektbaum()
{
    // Does nothing except clear the last error, so the caller sees success.
    guardedVoid([] {});
}

int64_t TBuiltInDorvRegister::getSharedDataReferenz(
    const TDorvGuid *, const uint8_t *, int64_t, uint8_t *erg, int64_t ergSize)
{
    return guarded(int64_t(0), [&] {
        notSupported("getSharedDataReferenz");
        // Callers get a default record in the usual format together with the error, so the byte
        // count alone does not show that there is no data.
        return answer(RecordBytes(TReferenzSharedData()), erg, ergSize);
    });
}

int64_t TBuiltInDorvRegister::getSharedDataPerson(
    const TDorvGuid *, const uint8_t *, int64_t, uint8_t *erg, int64_t ergSize)
{
    return guarded(int64_t(0), [&] {
        notSupported("getSharedDataPerson");
        return answer(RecordBytes(TPersonSharedData()), erg, ergSize);
    });
}

int64_t TBuiltInDorvRegister::getSharedDataValue(const TDorvGuid *, const uint8_t *, int64_t,
    const uint8_t *, int64_t, uint8_t *erg, int64_t ergSize)
{
    return guarded(int64_t(0), [&] {
        notSupported("getSharedDataValue");
        return answer(RecordBytes(TWertSharedData()), erg, ergSize);
    });
}

uint8_t TBuiltInDorvRegister::hasSharedDataValues(
    const TDorvGuid *, const uint8_t *, int64_t, const uint8_t *, int64_t)
{
    return guarded(uint8_t(0), [&] {
        notSupported("hasSharedDataValues");
        return uint8_t(0);
    });
}

uint8_t TBuiltInDorvRegister::setSharedDataReferenz(const TDorvGuid *, const uint8_t *, int64_t,
    const uint8_t *, int64_t, int32_t, uint8_t, uint8_t)
{
    return guarded(uint8_t(0), [&] {
        notSupported("setSharedDataReferenz");
        return uint8_t(0);
    });
}

uint8_t TBuiltInDorvRegister::setSharedDataValue(const TDorvGuid *, const uint8_t *, int64_t,
    const uint8_t *, int64_t, const uint8_t *, int64_t, uint8_t, uint8_t)
{
    return guarded(uint8_t(0), [&] {
        notSupported("setSharedDataValue");
        return uint8_t(0);
    });
}

int64_t TBuiltInDorvRegister::getProjektDaten(const TDorvGuid *guid, uint8_t *erg, int64_t ergSize)
{
    return guarded(int64_t(0), [&] {
        const auto element = FStore.find(guidOf(guid));
        // An unknown GUID still yields a default record and a size, so the caller has to check the
        // last error to tell it from a real element. Both passes record the error again.
        if (!element)
            setError(dsrNotFound);
        return answer(RecordBytes(element ? *element : TListenElement2015()), erg, ergSize);
    });
}

uint8_t TBuiltInDorvRegister::isProjektNameInOrdner(
    const uint8_t *name, int64_t nameSize, const TDorvGuid *parentGuid)
{
    // A return of 0 means either that the name is not there or that the call failed; the last
    // error tells which.
    return guarded(uint8_t(0),
        [&] { return uint8_t(FStore.nameInFolder(readText(name, nameSize), guidOf(parentGuid))); });
}

int64_t TBuiltInDorvRegister::getVorhandeneProjekteVonProdukt(const uint8_t *guidListe,
    int64_t guidListeSize, uint8_t app, int32_t jahr, int32_t unterversion, uint8_t *erg,
    int64_t ergSize)
{
    return guarded(int64_t(0), [&] {
        TGUIDListe asked;
        const uint8_t *p = guidListe;
        int64_t size = guidListeSize;
        asked.read(p, size);
        // The key comes from the arguments and not from init, so a caller can ask about a product
        // other than its own.
        TProgKey key;
        key.app = TZokProdukte(app);
        key.jahr = jahr;
        key.unterversion = unterversion;
        TGUIDListe found;
        for (const QUuid &guid : asked.Items()) {
            const auto element = FStore.find(guid);
            // Unknown GUIDs, folders and projects with another program code are dropped without
            // recording an error.
            if (element && element->art == deaProjekt && element->programmCode == key.getCode())
                found.Add(guid);
        }
        return answer(RecordBytes(found), erg, ergSize);
    });
}

int64_t TBuiltInDorvRegister::getNeuerProjektName(
    const TDorvGuid *parentGuid, uint8_t *erg, int64_t ergSize)
{
    return guarded(int64_t(0), [&] {
        const QString base
            = FLanguage == 1033 ? QStringLiteral("New project") : QStringLiteral("Neues Projekt");
        QString name = base;
        // Counting starts at 2 because the bare name is the first: if "New project" and "New
        // project (2)" are taken, the answer is "New project (3)". The name is not reserved, so
        // another call may be given the same one until a project with it exists.
        for (int i = 2; FStore.nameInFolder(name, guidOf(parentGuid)); ++i)
            name = base + QStringLiteral(" (%1)").arg(i);
        return answer(TextBytes(name), erg, ergSize);
    });
}

int64_t TBuiltInDorvRegister::getKindElementeSortiert(
    const TDorvGuid *guid, uint8_t sortierung, uint8_t sortRichtgAuf, uint8_t *erg, int64_t ergSize)
{
    return guarded(int64_t(0), [&] {
        return answer(
            encodeList(FStore.children(guidOf(guid), sortOf(sortierung), sortRichtgAuf != 0)), erg,
            ergSize);
    });
}

int64_t TBuiltInDorvRegister::getKindElementeProdukt(const TDorvGuid *guid, uint8_t app,
    int32_t jahr, int32_t unterversion, int32_t typ, int32_t, int32_t, uint8_t *erg,
    int64_t ergSize)
{
    return guarded(int64_t(0), [&] {
        TProgKey key;
        key.app = TZokProdukte(app);
        key.jahr = jahr;
        key.unterversion = unterversion;
        // Folders belong to every product; projects to the product that made them.
        QList<TListenElement2015> elements = FStore.children(guidOf(guid), tsName, true, deaOrdner);
        // Asking for folders returns folders alone; any other typ returns the folders first and
        // then the projects of the given product, each group requested in name order.
        if (typ != deaOrdner)
            elements += FStore.children(guidOf(guid), tsName, true, deaProjekt, key.getCode());
        return answer(encodeList(elements), erg, ergSize);
    });
}

int64_t TBuiltInDorvRegister::neuenOrdnerAnlegen(const TDorvGuid *parentGUID, const uint8_t *name,
    int64_t nameSize, int32_t ersteller, uint8_t oderVorhandenenNutzen, uint8_t *, int64_t)
{
    return guarded(int64_t(0), [&] {
        // The change happens here, once, and the buffer arguments are ignored. Under the
        // size-then-fill protocol of the reading methods, the second pass would run the creation
        // again.
        return keepAnswer(
            RecordBytes(FStore.create(guidOf(parentGUID), deaOrdner, readText(name, nameSize),
                QString(), ersteller, oderVorhandenenNutzen != 0, FKey.getCode())));
    });
}

int64_t TBuiltInDorvRegister::neuenOrdnerAnlegenErgebnis(uint8_t *erg, int64_t ergSize)
{
    return giveAnswer(erg, ergSize);
}

int64_t TBuiltInDorvRegister::neuesProjektAnlegen(const TDorvGuid *parentGUID, const uint8_t *name,
    int64_t nameSize, int32_t ersteller, uint8_t oderVorhandenesNutzen,
    const uint8_t *projektNummer, int64_t projektNummerSize, uint8_t *, int64_t)
{
    return guarded(int64_t(0), [&] {
        // Same course as for folders, with the project number added. The program code passed on is
        // that of init, since this call takes no product.
        return keepAnswer(RecordBytes(FStore.create(guidOf(parentGUID), deaProjekt,
            readText(name, nameSize), readText(projektNummer, projektNummerSize), ersteller,
            oderVorhandenesNutzen != 0, FKey.getCode())));
    });
}

int64_t TBuiltInDorvRegister::neuesProjektAnlegenErgebnis(uint8_t *erg, int64_t ergSize)
{
    return giveAnswer(erg, ergSize);
}

int64_t TBuiltInDorvRegister::projektUmbenennen(const TDorvGuid *guid, const uint8_t *neuerName,
    int64_t neuerNameSize, const uint8_t *projektNummer, int64_t projektNummerSize, int32_t nutzer,
    uint8_t *, int64_t)
{
    return guarded(int64_t(0), [&] {
        TErstelltesElement renamed;
        // The returned code is dropped because this method returns a size. After a failure the
        // record is still parked, so success has to be read from the last error and not from the
        // size.
        storeResult(FStore.rename(guidOf(guid), deaProjekt, readText(neuerName, neuerNameSize),
            readText(projektNummer, projektNummerSize), nutzer, renamed));
        return keepAnswer(RecordBytes(renamed));
    });
}

int64_t TBuiltInDorvRegister::projektUmbenennenErgebnis(uint8_t *erg, int64_t ergSize)
{
    return giveAnswer(erg, ergSize);
}

int64_t TBuiltInDorvRegister::ordnerUmbenennen(const TDorvGuid *guid, const uint8_t *neuerName,
    int64_t neuerNameSize, int32_t nutzer, uint8_t *, int64_t)
{
    return guarded(int64_t(0), [&] {
        TErstelltesElement renamed;
        // No value at all is passed for the project number, which the store can tell apart from an
        // empty number text.
        storeResult(FStore.rename(guidOf(guid), deaOrdner, readText(neuerName, neuerNameSize),
            std::nullopt, nutzer, renamed));
        return keepAnswer(RecordBytes(renamed));
    });
}

int64_t TBuiltInDorvRegister::ordnerUmbenennenErgebnis(uint8_t *erg, int64_t ergSize)
{
    return giveAnswer(erg, ergSize);
}

int64_t TBuiltInDorvRegister::elementUmbenennen(const TDorvGuid *guid, const uint8_t *neuerName,
    int64_t neuerNameSize, const uint8_t *projektNummer, int64_t projektNummerSize, int32_t nutzer,
    uint8_t *, int64_t)
{
    return guarded(int64_t(0), [&] {
        TErstelltesElement renamed;
        // -1 takes the place of deaProjekt or deaOrdner, as the caller names no kind here.
        storeResult(FStore.rename(guidOf(guid), -1, readText(neuerName, neuerNameSize),
            readText(projektNummer, projektNummerSize), nutzer, renamed));
        return keepAnswer(RecordBytes(renamed));
    });
}

int64_t TBuiltInDorvRegister::elementUmbenennenErgebnis(uint8_t *erg, int64_t ergSize)
{
    return giveAnswer(erg, ergSize);
}

int32_t TBuiltInDorvRegister::projektLoeschen(const TDorvGuid *guid, int32_t, uint8_t nurFallsLeer)
{
    // The result is returned and also stored as the last error. The two can differ after an
    // exception: a wrapper exception returns dsrFailed but stores ErrBadArgument.
    return guarded(int32_t(dsrFailed),
        [&] { return storeResult(FStore.remove(guidOf(guid), deaProjekt, nurFallsLeer != 0)); });
}

int32_t TBuiltInDorvRegister::produktProjektLoeschen(
    const TDorvGuid *guid, int32_t, uint8_t app, int32_t jahr, int32_t unterversion)
{
    return guarded(int32_t(dsrFailed), [&] {
        // The brace values follow the field order of TProgKey, so reordering those fields would
        // break this line.
        const TProgKey key { TZokProdukte(app), jahr, unterversion };
        // This call has no option to delete only when empty, hence the fixed false. The code
        // limits the deletion to the product named by the caller.
        return storeResult(FStore.remove(guidOf(guid), deaProjekt, false, key.getCode()));
    });
}

int32_t TBuiltInDorvRegister::ordnerLoeschen(const TDorvGuid *guid, int32_t, uint8_t nurFallsLeer)
{
    return guarded(int32_t(dsrFailed),
        [&] { return storeResult(FStore.remove(guidOf(guid), deaOrdner, nurFallsLeer != 0)); });
}

int32_t TBuiltInDorvRegister::multiAuswahlLoeschen(
    const uint8_t *guids, int64_t guidsSize, int32_t, uint8_t nurFallsLeer)
{
    return guarded(int32_t(dsrFailed), [&] {
        TGUIDListe list;
        const uint8_t *p = guids;
        int64_t size = guidsSize;
        list.read(p, size);
        // An empty selection returns dsrOk. The lock is held for the whole batch, and elements
        // already removed stay removed if a later one fails.
        int32_t result = dsrOk;
        for (const QUuid &guid : list.Items()) {
            const TDorvStoreResult one = FStore.remove(guid, -1, nurFallsLeer != 0);
            // The loop goes on after a failure, but only the first one is kept: the results dsrOk,
            // dsrNotEmpty, dsrNotFound return dsrNotEmpty.
            if (one != dsrOk && result == dsrOk)
                result = storeResult(one);
        }
        return result;
    });
}

int32_t TBuiltInDorvRegister::projektVerschieben(
    const TDorvGuid *elementGUID, const TDorvGuid *zielGUID, int32_t nutzer)
{
    return guarded(int32_t(dsrFailed), [&] {
        return storeResult(FStore.move(guidOf(elementGUID), guidOf(zielGUID), deaProjekt, nutzer));
    });
}

int32_t TBuiltInDorvRegister::produktProjektVerschieben(const TDorvGuid *elementGUID,
    const TDorvGuid *zielGUID, int32_t nutzer, uint8_t app, int32_t jahr, int32_t unterversion)
{
    return guarded(int32_t(dsrFailed), [&] {
        const TProgKey key { TZokProdukte(app), jahr, unterversion };
        // Differs from projektVerschieben only in passing the product's code along, so the store
        // can check which product the project belongs to.
        return storeResult(
            FStore.move(guidOf(elementGUID), guidOf(zielGUID), deaProjekt, nutzer, key.getCode()));
    });
}

int32_t TBuiltInDorvRegister::ordnerVerschieben(
    const TDorvGuid *elementGUID, const TDorvGuid *zielGUID, int32_t nutzer)
{
    return guarded(int32_t(dsrFailed), [&] {
        return storeResult(FStore.move(guidOf(elementGUID), guidOf(zielGUID), deaOrdner, nutzer));
    });
}

int64_t TBuiltInDorvRegister::projektKopieren(
    const TDorvGuid *elementGUID, const TDorvGuid *zielGUID, int32_t nutzer, uint8_t *, int64_t)
{
    return guarded(int64_t(0), [&] {
        TErstelltesElement copied;
        // The false fills the place where ordnerKopieren passes its recursion flag, which a single
        // project does not need.
        storeResult(
            FStore.copy(guidOf(elementGUID), guidOf(zielGUID), deaProjekt, nutzer, false, copied));
        return keepAnswer(RecordBytes(copied));
    });
}

int64_t TBuiltInDorvRegister::projektKopierenErgebnis(uint8_t *erg, int64_t ergSize)
{
    return giveAnswer(erg, ergSize);
}

int32_t TBuiltInDorvRegister::produktProjektKopieren(const TDorvGuid *elementGUID,
    const TDorvGuid *zielGUID, int32_t nutzer, uint8_t app, int32_t jahr, int32_t unterversion)
{
    return guarded(int32_t(dsrFailed), [&] {
        const TProgKey key { TZokProdukte(app), jahr, unterversion };
        // The store's copy needs a record to fill, but it is discarded: this method returns a code
        // and leaves the pending answer untouched.
        TErstelltesElement copied;
        return storeResult(FStore.copy(guidOf(elementGUID), guidOf(zielGUID), deaProjekt, nutzer,
            false, copied, key.getCode()));
    });
}

int64_t TBuiltInDorvRegister::ordnerKopieren(const TDorvGuid *elementGUID,
    const TDorvGuid *zielGUID, int32_t nutzer, uint8_t rekursiv, uint8_t *, int64_t)
{
    return guarded(int64_t(0), [&] {
        TErstelltesElement copied;
        // One copy call handles the whole operation, and only the record for the element copied is
        // parked, also when rekursiv is set.
        storeResult(FStore.copy(
            guidOf(elementGUID), guidOf(zielGUID), deaOrdner, nutzer, rekursiv != 0, copied));
        return keepAnswer(RecordBytes(copied));
    });
}

int64_t TBuiltInDorvRegister::ordnerKopierenErgebnis(uint8_t *erg, int64_t ergSize)
{
    return giveAnswer(erg, ergSize);
}

void TBuiltInDorvRegister::elementAnzeigen(const TDorvGuid *)
{
    guardedVoid([&] { notSupported("elementAnzeigen"); });
}

void TBuiltInDorvRegister::schalteElementAnzeige(
    const TDorvGuid *, uint8_t, int32_t, int32_t, uint8_t)
{
    guardedVoid([&] { notSupported("schalteElementAnzeige"); });
}

void TBuiltInDorvRegister::alleOrdnerAnzeigen(uint8_t)
{
    guardedVoid([&] { notSupported("alleOrdnerAnzeigen"); });
}

int32_t TBuiltInDorvRegister::projektAenderungAnzeigen(const TDorvGuid *, int32_t)
{
    return guarded(int32_t(dsrNotSupported), [&] {
        notSupported("projektAenderungAnzeigen");
        // The same code is returned here and on an exception, so the caller never gets dsrOk.
        return int32_t(dsrNotSupported);
    });
}

int64_t TBuiltInDorvRegister::universalVariant(int32_t, uint8_t *, int64_t, uint8_t *, int64_t)
{
    return guarded(int64_t(0), [&] {
        notSupported("universalVariant");
        return int64_t(0);
    });
}

void TBuiltInDorvRegister::freeProduktDlls()
{
    // Key, language and any pending answer stay as they are; init is the only method here that
    // opens the store again.
    guardedVoid([&] { FStore.close(); });
}

void TBuiltInDorvRegister::setzeSprache(int32_t sprachCode)
{
    // Takes the lock without guarded, so the last error survives, with its text still in the
    // earlier language. 1033 selects English texts and any other code German ones.
    QMutexLocker lock(&FLock);
    FLanguage = sprachCode;
}

} // namespace synchronisation
