// The recording register library's slots: each records its call and answers from the script.
#include "RegisterTestSupport.h"

namespace registertest {

void TRecordingDorvLibrary::init(uint8_t app, int32_t jahr, int32_t unterversion, uint8_t distr,
    const uint8_t *regEintragDaten, int64_t regEintragDatenSize, int64_t handle,
    const uint8_t *dbConfig, int64_t dbConfigSize)
{
    Call c { 3, QStringLiteral("init"), {}, {} };
    c.args << QVariant(qlonglong(app));
    c.args << QVariant(qlonglong(jahr));
    c.args << QVariant(qlonglong(unterversion));
    c.args << QVariant(qlonglong(distr));
    c.buffers << QByteArray(
        reinterpret_cast<const char *>(regEintragDaten), qsizetype(regEintragDatenSize));
    c.args << QVariant(qlonglong(regEintragDatenSize));
    c.args << QVariant(qlonglong(handle));
    c.buffers << QByteArray(reinterpret_cast<const char *>(dbConfig), qsizetype(dbConfigSize));
    c.args << QVariant(qlonglong(dbConfigSize));
    record(std::move(c));
}

void TRecordingDorvLibrary::setzeMaximalesLogLevel()
{
    Call c { 4, QStringLiteral("setzeMaximalesLogLevel"), {}, {} };
    record(std::move(c));
}

void TRecordingDorvLibrary::setzeProgrammAktivitaet(
    uint8_t app, int32_t jahr, int32_t unterversion, uint8_t status)
{
    Call c { 5, QStringLiteral("setzeProgrammAktivitaet"), {}, {} };
    c.args << QVariant(qlonglong(app));
    c.args << QVariant(qlonglong(jahr));
    c.args << QVariant(qlonglong(unterversion));
    c.args << QVariant(qlonglong(status));
    record(std::move(c));
}

void TRecordingDorvLibrary::ausloggen()
{
    Call c { 6, QStringLiteral("ausloggen"), {}, {} };
    record(std::move(c));
}

void TRecordingDorvLibrary::zeigeMeldungen(uint8_t schalter)
{
    Call c { 7, QStringLiteral("zeigeMeldungen"), {}, {} };
    c.args << QVariant(qlonglong(schalter));
    record(std::move(c));
}

int32_t TRecordingDorvLibrary::getAktuellsteVersion()
{
    Call c { 8, QStringLiteral("getAktuellsteVersion"), {}, {} };
    record(std::move(c));
    return int32_t(scalar(8));
}

int64_t TRecordingDorvLibrary::getAktuelleProgrammSchluessel(uint8_t *erg, int64_t ergSize)
{
    Call c { 9, QStringLiteral("getAktuelleProgrammSchluessel"), {}, {} };
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(9, erg, ergSize);
}

int32_t TRecordingDorvLibrary::getLetzterFehler()
{
    Call c { 10, QStringLiteral("getLetzterFehler"), {}, {} };
    record(std::move(c));
    return int32_t(scalar(10));
}

int64_t TRecordingDorvLibrary::getLetzteFehlerMeldung(uint8_t *erg, int64_t ergSize)
{
    Call c { 11, QStringLiteral("getLetzteFehlerMeldung"), {}, {} };
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(11, erg, ergSize);
}

int32_t TRecordingDorvLibrary::einloggen()
{
    Call c { 12, QStringLiteral("einloggen"), {}, {} };
    record(std::move(c));
    return int32_t(scalar(12));
}

int64_t TRecordingDorvLibrary::getLoginName(int32_t loginID, uint8_t *erg, int64_t ergSize)
{
    Call c { 13, QStringLiteral("getLoginName"), {}, {} };
    c.args << QVariant(qlonglong(loginID));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(13, erg, ergSize);
}

int32_t TRecordingDorvLibrary::getLoginID()
{
    Call c { 14, QStringLiteral("getLoginID"), {}, {} };
    record(std::move(c));
    return int32_t(scalar(14));
}

void TRecordingDorvLibrary::passwortAendern()
{
    Call c { 15, QStringLiteral("passwortAendern"), {}, {} };
    record(std::move(c));
}

int64_t TRecordingDorvLibrary::getProduktProgrammPfad(
    uint8_t app, int32_t jahr, int32_t unterversion, uint8_t *erg, int64_t ergSize)
{
    Call c { 16, QStringLiteral("getProduktProgrammPfad"), {}, {} };
    c.args << QVariant(qlonglong(app));
    c.args << QVariant(qlonglong(jahr));
    c.args << QVariant(qlonglong(unterversion));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(16, erg, ergSize);
}

int64_t TRecordingDorvLibrary::getProduktProgrammPfadDistr(
    uint8_t app, int32_t jahr, int32_t unterversion, uint8_t distr, uint8_t *erg, int64_t ergSize)
{
    Call c { 17, QStringLiteral("getProduktProgrammPfadDistr"), {}, {} };
    c.args << QVariant(qlonglong(app));
    c.args << QVariant(qlonglong(jahr));
    c.args << QVariant(qlonglong(unterversion));
    c.args << QVariant(qlonglong(distr));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(17, erg, ergSize);
}

int64_t TRecordingDorvLibrary::getProduktProgrammDateiName(
    uint8_t app, int32_t jahr, int32_t unterversion, uint8_t *erg, int64_t ergSize)
{
    Call c { 18, QStringLiteral("getProduktProgrammDateiName"), {}, {} };
    c.args << QVariant(qlonglong(app));
    c.args << QVariant(qlonglong(jahr));
    c.args << QVariant(qlonglong(unterversion));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(18, erg, ergSize);
}

int64_t TRecordingDorvLibrary::getVerzeichnisStruktur(
    uint8_t sortierung, uint8_t sortierungAufsteigend, uint8_t *erg, int64_t ergSize)
{
    Call c { 19, QStringLiteral("getVerzeichnisStruktur"), {}, {} };
    c.args << QVariant(qlonglong(sortierung));
    c.args << QVariant(qlonglong(sortierungAufsteigend));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(19, erg, ergSize);
}

int64_t TRecordingDorvLibrary::getVerzeichnisStrukturProdukte(
    int32_t nutzer, uint8_t *erg, int64_t ergSize)
{
    Call c { 20, QStringLiteral("getVerzeichnisStrukturProdukte"), {}, {} };
    c.args << QVariant(qlonglong(nutzer));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(20, erg, ergSize);
}

int64_t TRecordingDorvLibrary::getAlleProjekteVonProdukten(uint8_t *erg, int64_t ergSize)
{
    Call c { 21, QStringLiteral("getAlleProjekteVonProdukten"), {}, {} };
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(21, erg, ergSize);
}

int64_t TRecordingDorvLibrary::getNachfolgendeProjekteGUIDs(
    const TDorvGuid *ordnerGUID, uint8_t *erg, int64_t ergSize)
{
    Call c { 22, QStringLiteral("getNachfolgendeProjekteGUIDs"), {}, {} };
    c.args << (ordnerGUID ? ordnerGUID->toString() : QStringLiteral("nil"));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(22, erg, ergSize);
}

uint8_t TRecordingDorvLibrary::hasRechtAnAllenStdZet(
    const uint8_t *keys, int64_t keysSize, int32_t nutzer)
{
    Call c { 23, QStringLiteral("hasRechtAnAllenStdZet"), {}, {} };
    c.buffers << QByteArray(reinterpret_cast<const char *>(keys), qsizetype(keysSize));
    c.args << QVariant(qlonglong(keysSize));
    c.args << QVariant(qlonglong(nutzer));
    record(std::move(c));
    return uint8_t(scalar(23));
}

int64_t TRecordingDorvLibrary::getAdressDBReferenz(
    int32_t vorauswahl, uint8_t *erg, int64_t ergSize)
{
    Call c { 24, QStringLiteral("getAdressDBReferenz"), {}, {} };
    c.args << QVariant(qlonglong(vorauswahl));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return sizeFor(24, 25);
}

int64_t TRecordingDorvLibrary::getAdressDBReferenzErgebnis(uint8_t *erg, int64_t ergSize)
{
    Call c { 25, QStringLiteral("getAdressDBReferenzErgebnis"), {}, {} };
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(25, erg, ergSize);
}

void TRecordingDorvLibrary::bereinigeProjektbaum()
{
    Call c { 26, QStringLiteral("bereinigeProjektbaum"), {}, {} };
    record(std::move(c));
}

int64_t TRecordingDorvLibrary::getSharedDataReferenz(const TDorvGuid *projektGUID,
    const uint8_t *rolle, int64_t rolleSize, uint8_t *erg, int64_t ergSize)
{
    Call c { 27, QStringLiteral("getSharedDataReferenz"), {}, {} };
    c.args << (projektGUID ? projektGUID->toString() : QStringLiteral("nil"));
    c.buffers << QByteArray(reinterpret_cast<const char *>(rolle), qsizetype(rolleSize));
    c.args << QVariant(qlonglong(rolleSize));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(27, erg, ergSize);
}

int64_t TRecordingDorvLibrary::getSharedDataPerson(const TDorvGuid *projektGUID,
    const uint8_t *rolle, int64_t rolleSize, uint8_t *erg, int64_t ergSize)
{
    Call c { 28, QStringLiteral("getSharedDataPerson"), {}, {} };
    c.args << (projektGUID ? projektGUID->toString() : QStringLiteral("nil"));
    c.buffers << QByteArray(reinterpret_cast<const char *>(rolle), qsizetype(rolleSize));
    c.args << QVariant(qlonglong(rolleSize));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(28, erg, ergSize);
}

int64_t TRecordingDorvLibrary::getSharedDataValue(const TDorvGuid *projektGUID,
    const uint8_t *rolle, int64_t rolleSize, const uint8_t *typ, int64_t typSize, uint8_t *erg,
    int64_t ergSize)
{
    Call c { 29, QStringLiteral("getSharedDataValue"), {}, {} };
    c.args << (projektGUID ? projektGUID->toString() : QStringLiteral("nil"));
    c.buffers << QByteArray(reinterpret_cast<const char *>(rolle), qsizetype(rolleSize));
    c.args << QVariant(qlonglong(rolleSize));
    c.buffers << QByteArray(reinterpret_cast<const char *>(typ), qsizetype(typSize));
    c.args << QVariant(qlonglong(typSize));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(29, erg, ergSize);
}

uint8_t TRecordingDorvLibrary::hasSharedDataValues(const TDorvGuid *projektGUID,
    const uint8_t *rolle, int64_t rolleSize, const uint8_t *typen, int64_t typenSize)
{
    Call c { 30, QStringLiteral("hasSharedDataValues"), {}, {} };
    c.args << (projektGUID ? projektGUID->toString() : QStringLiteral("nil"));
    c.buffers << QByteArray(reinterpret_cast<const char *>(rolle), qsizetype(rolleSize));
    c.args << QVariant(qlonglong(rolleSize));
    c.buffers << QByteArray(reinterpret_cast<const char *>(typen), qsizetype(typenSize));
    c.args << QVariant(qlonglong(typenSize));
    record(std::move(c));
    return uint8_t(scalar(30));
}

uint8_t TRecordingDorvLibrary::setSharedDataReferenz(const TDorvGuid *projektGUID,
    const uint8_t *rolle, int64_t rolleSize, const uint8_t *tabelle, int64_t tabelleSize,
    int32_t datenSatzID, uint8_t fixiertesUeberschreiben, uint8_t eintragFixieren)
{
    Call c { 31, QStringLiteral("setSharedDataReferenz"), {}, {} };
    c.args << (projektGUID ? projektGUID->toString() : QStringLiteral("nil"));
    c.buffers << QByteArray(reinterpret_cast<const char *>(rolle), qsizetype(rolleSize));
    c.args << QVariant(qlonglong(rolleSize));
    c.buffers << QByteArray(reinterpret_cast<const char *>(tabelle), qsizetype(tabelleSize));
    c.args << QVariant(qlonglong(tabelleSize));
    c.args << QVariant(qlonglong(datenSatzID));
    c.args << QVariant(qlonglong(fixiertesUeberschreiben));
    c.args << QVariant(qlonglong(eintragFixieren));
    record(std::move(c));
    return uint8_t(scalar(31));
}

uint8_t TRecordingDorvLibrary::setSharedDataValue(const TDorvGuid *projektGUID,
    const uint8_t *rolle, int64_t rolleSize, const uint8_t *typ, int64_t typSize,
    const uint8_t *wert, int64_t wertSize, uint8_t fixiertesUeberschreiben, uint8_t eintragFixieren)
{
    Call c { 32, QStringLiteral("setSharedDataValue"), {}, {} };
    c.args << (projektGUID ? projektGUID->toString() : QStringLiteral("nil"));
    c.buffers << QByteArray(reinterpret_cast<const char *>(rolle), qsizetype(rolleSize));
    c.args << QVariant(qlonglong(rolleSize));
    c.buffers << QByteArray(reinterpret_cast<const char *>(typ), qsizetype(typSize));
    c.args << QVariant(qlonglong(typSize));
    c.buffers << QByteArray(reinterpret_cast<const char *>(wert), qsizetype(wertSize));
    c.args << QVariant(qlonglong(wertSize));
    c.args << QVariant(qlonglong(fixiertesUeberschreiben));
    c.args << QVariant(qlonglong(eintragFixieren));
    record(std::move(c));
    return uint8_t(scalar(32));
}

int64_t TRecordingDorvLibrary::getProjektDaten(const TDorvGuid *guid, uint8_t *erg, int64_t ergSize)
{
    Call c { 33, QStringLiteral("getProjektDaten"), {}, {} };
    c.args << (guid ? guid->toString() : QStringLiteral("nil"));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(33, erg, ergSize);
}

uint8_t TRecordingDorvLibrary::isProjektNameInOrdner(
    const uint8_t *name, int64_t nameSize, const TDorvGuid *parentGuid)
{
    Call c { 34, QStringLiteral("isProjektNameInOrdner"), {}, {} };
    c.buffers << QByteArray(reinterpret_cast<const char *>(name), qsizetype(nameSize));
    c.args << QVariant(qlonglong(nameSize));
    c.args << (parentGuid ? parentGuid->toString() : QStringLiteral("nil"));
    record(std::move(c));
    return uint8_t(scalar(34));
}

int64_t TRecordingDorvLibrary::getVorhandeneProjekteVonProdukt(const uint8_t *guidListe,
    int64_t guidListeSize, uint8_t app, int32_t jahr, int32_t unterversion, uint8_t *erg,
    int64_t ergSize)
{
    Call c { 35, QStringLiteral("getVorhandeneProjekteVonProdukt"), {}, {} };
    c.buffers << QByteArray(reinterpret_cast<const char *>(guidListe), qsizetype(guidListeSize));
    c.args << QVariant(qlonglong(guidListeSize));
    c.args << QVariant(qlonglong(app));
    c.args << QVariant(qlonglong(jahr));
    c.args << QVariant(qlonglong(unterversion));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(35, erg, ergSize);
}

int64_t TRecordingDorvLibrary::getNeuerProjektName(
    const TDorvGuid *parentGuid, uint8_t *erg, int64_t ergSize)
{
    Call c { 36, QStringLiteral("getNeuerProjektName"), {}, {} };
    c.args << (parentGuid ? parentGuid->toString() : QStringLiteral("nil"));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(36, erg, ergSize);
}

int64_t TRecordingDorvLibrary::getKindElementeSortiert(
    const TDorvGuid *guid, uint8_t sortierung, uint8_t sortRichtgAuf, uint8_t *erg, int64_t ergSize)
{
    Call c { 37, QStringLiteral("getKindElementeSortiert"), {}, {} };
    c.args << (guid ? guid->toString() : QStringLiteral("nil"));
    c.args << QVariant(qlonglong(sortierung));
    c.args << QVariant(qlonglong(sortRichtgAuf));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(37, erg, ergSize);
}

int64_t TRecordingDorvLibrary::getKindElementeProdukt(const TDorvGuid *guid, uint8_t app,
    int32_t jahr, int32_t unterversion, int32_t typ, int32_t nutzer, int32_t elementID,
    uint8_t *erg, int64_t ergSize)
{
    Call c { 38, QStringLiteral("getKindElementeProdukt"), {}, {} };
    c.args << (guid ? guid->toString() : QStringLiteral("nil"));
    c.args << QVariant(qlonglong(app));
    c.args << QVariant(qlonglong(jahr));
    c.args << QVariant(qlonglong(unterversion));
    c.args << QVariant(qlonglong(typ));
    c.args << QVariant(qlonglong(nutzer));
    c.args << QVariant(qlonglong(elementID));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(38, erg, ergSize);
}

int64_t TRecordingDorvLibrary::neuenOrdnerAnlegen(const TDorvGuid *parentGUID, const uint8_t *name,
    int64_t nameSize, int32_t ersteller, uint8_t oderVorhandenenNutzen, uint8_t *erg,
    int64_t ergSize)
{
    Call c { 39, QStringLiteral("neuenOrdnerAnlegen"), {}, {} };
    c.args << (parentGUID ? parentGUID->toString() : QStringLiteral("nil"));
    c.buffers << QByteArray(reinterpret_cast<const char *>(name), qsizetype(nameSize));
    c.args << QVariant(qlonglong(nameSize));
    c.args << QVariant(qlonglong(ersteller));
    c.args << QVariant(qlonglong(oderVorhandenenNutzen));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return sizeFor(39, 40);
}

int64_t TRecordingDorvLibrary::neuenOrdnerAnlegenErgebnis(uint8_t *erg, int64_t ergSize)
{
    Call c { 40, QStringLiteral("neuenOrdnerAnlegenErgebnis"), {}, {} };
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(40, erg, ergSize);
}

int64_t TRecordingDorvLibrary::neuesProjektAnlegen(const TDorvGuid *parentGUID, const uint8_t *name,
    int64_t nameSize, int32_t ersteller, uint8_t oderVorhandenesNutzen,
    const uint8_t *projektNummer, int64_t projektNummerSize, uint8_t *erg, int64_t ergSize)
{
    Call c { 41, QStringLiteral("neuesProjektAnlegen"), {}, {} };
    c.args << (parentGUID ? parentGUID->toString() : QStringLiteral("nil"));
    c.buffers << QByteArray(reinterpret_cast<const char *>(name), qsizetype(nameSize));
    c.args << QVariant(qlonglong(nameSize));
    c.args << QVariant(qlonglong(ersteller));
    c.args << QVariant(qlonglong(oderVorhandenesNutzen));
    c.buffers << QByteArray(
        reinterpret_cast<const char *>(projektNummer), qsizetype(projektNummerSize));
    c.args << QVariant(qlonglong(projektNummerSize));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return sizeFor(41, 42);
}

int64_t TRecordingDorvLibrary::neuesProjektAnlegenErgebnis(uint8_t *erg, int64_t ergSize)
{
    Call c { 42, QStringLiteral("neuesProjektAnlegenErgebnis"), {}, {} };
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(42, erg, ergSize);
}

int64_t TRecordingDorvLibrary::projektUmbenennen(const TDorvGuid *guid, const uint8_t *neuerName,
    int64_t neuerNameSize, const uint8_t *projektNummer, int64_t projektNummerSize, int32_t nutzer,
    uint8_t *erg, int64_t ergSize)
{
    Call c { 43, QStringLiteral("projektUmbenennen"), {}, {} };
    c.args << (guid ? guid->toString() : QStringLiteral("nil"));
    c.buffers << QByteArray(reinterpret_cast<const char *>(neuerName), qsizetype(neuerNameSize));
    c.args << QVariant(qlonglong(neuerNameSize));
    c.buffers << QByteArray(
        reinterpret_cast<const char *>(projektNummer), qsizetype(projektNummerSize));
    c.args << QVariant(qlonglong(projektNummerSize));
    c.args << QVariant(qlonglong(nutzer));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return sizeFor(43, 44);
}

int64_t TRecordingDorvLibrary::projektUmbenennenErgebnis(uint8_t *erg, int64_t ergSize)
{
    Call c { 44, QStringLiteral("projektUmbenennenErgebnis"), {}, {} };
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(44, erg, ergSize);
}

int64_t TRecordingDorvLibrary::ordnerUmbenennen(const TDorvGuid *guid, const uint8_t *neuerName,
    int64_t neuerNameSize, int32_t nutzer, uint8_t *erg, int64_t ergSize)
{
    Call c { 45, QStringLiteral("ordnerUmbenennen"), {}, {} };
    c.args << (guid ? guid->toString() : QStringLiteral("nil"));
    c.buffers << QByteArray(reinterpret_cast<const char *>(neuerName), qsizetype(neuerNameSize));
    c.args << QVariant(qlonglong(neuerNameSize));
    c.args << QVariant(qlonglong(nutzer));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return sizeFor(45, 46);
}

int64_t TRecordingDorvLibrary::ordnerUmbenennenErgebnis(uint8_t *erg, int64_t ergSize)
{
    Call c { 46, QStringLiteral("ordnerUmbenennenErgebnis"), {}, {} };
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(46, erg, ergSize);
}

int64_t TRecordingDorvLibrary::elementUmbenennen(const TDorvGuid *guid, const uint8_t *neuerName,
    int64_t neuerNameSize, const uint8_t *projektNummer, int64_t projektNummerSize, int32_t nutzer,
    uint8_t *erg, int64_t ergSize)
{
    Call c { 47, QStringLiteral("elementUmbenennen"), {}, {} };
    c.args << (guid ? guid->toString() : QStringLiteral("nil"));
    c.buffers << QByteArray(reinterpret_cast<const char *>(neuerName), qsizetype(neuerNameSize));
    c.args << QVariant(qlonglong(neuerNameSize));
    c.buffers << QByteArray(
        reinterpret_cast<const char *>(projektNummer), qsizetype(projektNummerSize));
    c.args << QVariant(qlonglong(projektNummerSize));
    c.args << QVariant(qlonglong(nutzer));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return sizeFor(47, 48);
}

int64_t TRecordingDorvLibrary::elementUmbenennenErgebnis(uint8_t *erg, int64_t ergSize)
{
    Call c { 48, QStringLiteral("elementUmbenennenErgebnis"), {}, {} };
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(48, erg, ergSize);
}

int32_t TRecordingDorvLibrary::projektLoeschen(
    const TDorvGuid *guid, int32_t nutzer, uint8_t nurFallsLeer)
{
    Call c { 49, QStringLiteral("projektLoeschen"), {}, {} };
    c.args << (guid ? guid->toString() : QStringLiteral("nil"));
    c.args << QVariant(qlonglong(nutzer));
    c.args << QVariant(qlonglong(nurFallsLeer));
    record(std::move(c));
    return int32_t(scalar(49));
}

int32_t TRecordingDorvLibrary::produktProjektLoeschen(
    const TDorvGuid *guid, int32_t nutzer, uint8_t app, int32_t jahr, int32_t unterversion)
{
    Call c { 50, QStringLiteral("produktProjektLoeschen"), {}, {} };
    c.args << (guid ? guid->toString() : QStringLiteral("nil"));
    c.args << QVariant(qlonglong(nutzer));
    c.args << QVariant(qlonglong(app));
    c.args << QVariant(qlonglong(jahr));
    c.args << QVariant(qlonglong(unterversion));
    record(std::move(c));
    return int32_t(scalar(50));
}

int32_t TRecordingDorvLibrary::ordnerLoeschen(
    const TDorvGuid *guid, int32_t nutzer, uint8_t nurFallsLeer)
{
    Call c { 51, QStringLiteral("ordnerLoeschen"), {}, {} };
    c.args << (guid ? guid->toString() : QStringLiteral("nil"));
    c.args << QVariant(qlonglong(nutzer));
    c.args << QVariant(qlonglong(nurFallsLeer));
    record(std::move(c));
    return int32_t(scalar(51));
}

int32_t TRecordingDorvLibrary::multiAuswahlLoeschen(
    const uint8_t *guids, int64_t guidsSize, int32_t nutzer, uint8_t nurFallsLeer)
{
    Call c { 52, QStringLiteral("multiAuswahlLoeschen"), {}, {} };
    c.buffers << QByteArray(reinterpret_cast<const char *>(guids), qsizetype(guidsSize));
    c.args << QVariant(qlonglong(guidsSize));
    c.args << QVariant(qlonglong(nutzer));
    c.args << QVariant(qlonglong(nurFallsLeer));
    record(std::move(c));
    return int32_t(scalar(52));
}

int32_t TRecordingDorvLibrary::projektVerschieben(
    const TDorvGuid *elementGUID, const TDorvGuid *zielGUID, int32_t nutzer)
{
    Call c { 53, QStringLiteral("projektVerschieben"), {}, {} };
    c.args << (elementGUID ? elementGUID->toString() : QStringLiteral("nil"));
    c.args << (zielGUID ? zielGUID->toString() : QStringLiteral("nil"));
    c.args << QVariant(qlonglong(nutzer));
    record(std::move(c));
    return int32_t(scalar(53));
}

int32_t TRecordingDorvLibrary::produktProjektVerschieben(const TDorvGuid *elementGUID,
    const TDorvGuid *zielGUID, int32_t nutzer, uint8_t app, int32_t jahr, int32_t unterversion)
{
    Call c { 54, QStringLiteral("produktProjektVerschieben"), {}, {} };
    c.args << (elementGUID ? elementGUID->toString() : QStringLiteral("nil"));
    c.args << (zielGUID ? zielGUID->toString() : QStringLiteral("nil"));
    c.args << QVariant(qlonglong(nutzer));
    c.args << QVariant(qlonglong(app));
    c.args << QVariant(qlonglong(jahr));
    c.args << QVariant(qlonglong(unterversion));
    record(std::move(c));
    return int32_t(scalar(54));
}

int32_t TRecordingDorvLibrary::ordnerVerschieben(
    const TDorvGuid *elementGUID, const TDorvGuid *zielGUID, int32_t nutzer)
{
    Call c { 55, QStringLiteral("ordnerVerschieben"), {}, {} };
    c.args << (elementGUID ? elementGUID->toString() : QStringLiteral("nil"));
    c.args << (zielGUID ? zielGUID->toString() : QStringLiteral("nil"));
    c.args << QVariant(qlonglong(nutzer));
    record(std::move(c));
    return int32_t(scalar(55));
}

int64_t TRecordingDorvLibrary::projektKopieren(const TDorvGuid *elementGUID,
    const TDorvGuid *zielGUID, int32_t nutzer, uint8_t *erg, int64_t ergSize)
{
    Call c { 56, QStringLiteral("projektKopieren"), {}, {} };
    c.args << (elementGUID ? elementGUID->toString() : QStringLiteral("nil"));
    c.args << (zielGUID ? zielGUID->toString() : QStringLiteral("nil"));
    c.args << QVariant(qlonglong(nutzer));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return sizeFor(56, 57);
}

int64_t TRecordingDorvLibrary::projektKopierenErgebnis(uint8_t *erg, int64_t ergSize)
{
    Call c { 57, QStringLiteral("projektKopierenErgebnis"), {}, {} };
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(57, erg, ergSize);
}

int32_t TRecordingDorvLibrary::produktProjektKopieren(const TDorvGuid *elementGUID,
    const TDorvGuid *zielGUID, int32_t nutzer, uint8_t app, int32_t jahr, int32_t unterversion)
{
    Call c { 58, QStringLiteral("produktProjektKopieren"), {}, {} };
    c.args << (elementGUID ? elementGUID->toString() : QStringLiteral("nil"));
    c.args << (zielGUID ? zielGUID->toString() : QStringLiteral("nil"));
    c.args << QVariant(qlonglong(nutzer));
    c.args << QVariant(qlonglong(app));
    c.args << QVariant(qlonglong(jahr));
    c.args << QVariant(qlonglong(unterversion));
    record(std::move(c));
    return int32_t(scalar(58));
}

int64_t TRecordingDorvLibrary::ordnerKopieren(const TDorvGuid *elementGUID,
    const TDorvGuid *zielGUID, int32_t nutzer, uint8_t rekursiv, uint8_t *erg, int64_t ergSize)
{
    Call c { 59, QStringLiteral("ordnerKopieren"), {}, {} };
    c.args << (elementGUID ? elementGUID->toString() : QStringLiteral("nil"));
    c.args << (zielGUID ? zielGUID->toString() : QStringLiteral("nil"));
    c.args << QVariant(qlonglong(nutzer));
    c.args << QVariant(qlonglong(rekursiv));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return sizeFor(59, 60);
}

int64_t TRecordingDorvLibrary::ordnerKopierenErgebnis(uint8_t *erg, int64_t ergSize)
{
    Call c { 60, QStringLiteral("ordnerKopierenErgebnis"), {}, {} };
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(erg) != 0))
           << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return serve(60, erg, ergSize);
}

void TRecordingDorvLibrary::elementAnzeigen(const TDorvGuid *elementGuid)
{
    Call c { 61, QStringLiteral("elementAnzeigen"), {}, {} };
    c.args << (elementGuid ? elementGuid->toString() : QStringLiteral("nil"));
    record(std::move(c));
}

void TRecordingDorvLibrary::schalteElementAnzeige(
    const TDorvGuid *elementGuid, uint8_t app, int32_t jahr, int32_t unterversion, uint8_t schalter)
{
    Call c { 62, QStringLiteral("schalteElementAnzeige"), {}, {} };
    c.args << (elementGuid ? elementGuid->toString() : QStringLiteral("nil"));
    c.args << QVariant(qlonglong(app));
    c.args << QVariant(qlonglong(jahr));
    c.args << QVariant(qlonglong(unterversion));
    c.args << QVariant(qlonglong(schalter));
    record(std::move(c));
}

void TRecordingDorvLibrary::alleOrdnerAnzeigen(uint8_t alle)
{
    Call c { 63, QStringLiteral("alleOrdnerAnzeigen"), {}, {} };
    c.args << QVariant(qlonglong(alle));
    record(std::move(c));
}

int32_t TRecordingDorvLibrary::projektAenderungAnzeigen(
    const TDorvGuid *projektGUID, int32_t nutzer)
{
    Call c { 64, QStringLiteral("projektAenderungAnzeigen"), {}, {} };
    c.args << (projektGUID ? projektGUID->toString() : QStringLiteral("nil"));
    c.args << QVariant(qlonglong(nutzer));
    record(std::move(c));
    return int32_t(scalar(64));
}

int64_t TRecordingDorvLibrary::universalVariant(int32_t methodenID, uint8_t *paramBuffer,
    int64_t paramSize, uint8_t *ergBuffer, int64_t ergSize)
{
    Call c { 65, QStringLiteral("universalVariant"), {}, {} };
    c.args << QVariant(qlonglong(methodenID));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(paramBuffer)));
    c.args << QVariant(qlonglong(paramSize));
    c.args << QVariant(qlonglong(reinterpret_cast<quintptr>(ergBuffer)));
    c.args << QVariant(qlonglong(ergSize));
    record(std::move(c));
    return int64_t(scalar(65));
}

void TRecordingDorvLibrary::freeProduktDlls()
{
    Call c { 66, QStringLiteral("freeProduktDlls"), {}, {} };
    record(std::move(c));
}

} // namespace registertest
