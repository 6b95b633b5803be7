/*
 * Gives the program a typed view of a register library whose own interface knows only numbers,
 * pointers and byte ranges. Callers pass Qt strings, ids and records, and get back values or lists
 * they own. The constructor either obtains the library object or throws, and all operations then
 * go through library(). Failures that the library merely records do not surface by themselves;
 * they have to be queried with getLetzterFehler and getLetzteFehlerMeldung.
 */
#pragma once

#include "sync/register/DorvDllInterface.h"
#include "sync/register/DorvInterface.h"

#include <memory>

namespace synchronisation {

// Binds a register library object: every operation writes its texts and structured arguments
// into buffers of exactly the size TWrapper reports, calls the library's slot and reads the
// answer by the two-pass protocols. Every buffer it allocates is freed when the call ends, also
// after an exception; the buffer that carries the connection settings is wiped first. Catches
// nothing: a broken answer raises EZokWrapperException 1230 and is lost.
class TDorvDLLWrapper2015 : public IDorvInterface2015, public IDorvInterface2015V2
{
public:
    // Takes the library object from the module's "createDorvInstance2015"; raises
    // EZokException 1061 when the module has no such export or it hands out nothing.
    explicit TDorvDLLWrapper2015(const TDorvModule &handle);
    // Defined in the source file and does nothing beyond releasing this object's share of the
    // library object; it neither logs out nor calls any slot.
    ~TDorvDLLWrapper2015() override;

    // The text and the settings are encoded for this one call and nothing of them is kept in the
    // wrapper.
    void init(const TProgKey &key, TDistribution distr, const QString &regEintragDaten,
        int64_t handle, const db::TDatabaseConfig &dbConfig) override;
    void setzeMaximalesLogLevel() override;
    void setzeProgrammAktivitaet(const TProgKey &key, bool status) override;
    void ausloggen() override;
    void zeigeMeldungen(bool schalter) override;
    int32_t getAktuellsteVersion() override;
    // Methods that return a unique_ptr build a fresh list per call and never return null; an
    // answer without entries is an empty list.
    std::unique_ptr<TDllKeys> getAktuelleProgrammSchluessel() override;
    // Reports the state of the library at this moment, so ask before running another operation
    // that might replace it.
    int32_t getLetzterFehler() override;
    QString getLetzteFehlerMeldung() override;
    int32_t einloggen() override;
    QString getLoginName(int32_t loginID) override;
    int32_t getLoginID() override;
    void passwortAendern() override;
    QString getProduktProgrammPfad(const TProgKey &key) override;
    // The distribution selects a different library slot, not merely an extra argument of the one
    // above.
    QString getProduktProgrammPfad(const TProgKey &key, TDistribution distr) override;
    QString getProduktProgrammDateiName(const TProgKey &key) override;
    std::unique_ptr<TProjektListe2015> getVerzeichnisStruktur(
        TSortierung sortierung, bool sortierungAufsteigend) override;
    std::unique_ptr<TProgrammVerzeichnisStrukturen2015> getVerzeichnisStrukturProdukte(
        int32_t nutzer) override;
    std::unique_ptr<TProgrammVerzeichnisStrukturen2015> getAlleProjekteVonProdukten() override;
    std::unique_ptr<TGUIDListe> getNachfolgendeProjekteGUIDs(const QUuid &ordnerGUID) override;
    bool hasRechtAnAllenStdZet(const TDllKeys &keys, int32_t nutzer) override;
    // Returns by value; the selection is requested from the library once and its answer is fetched
    // in a second step.
    TPersonSharedData getAdressDBReferenz(int32_t vorauswahl) override;
    void bereinigeProjektbaum() override;
    TReferenzSharedData getSharedDataReferenz(
        const QUuid &projektGUID, const QString &rolle) override;
    TPersonSharedData getSharedDataPerson(const QUuid &projektGUID, const QString &rolle) override;
    TWertSharedData getSharedDataValue(
        const QUuid &projektGUID, const QString &rolle, const QString &typ) override;
    // The types are sent together with their count in one buffer, so the whole list costs one
    // library call.
    bool hasSharedDataValues(
        const QUuid &projektGUID, const QString &rolle, const QStringList &typen) override;
    bool setSharedDataReferenz(const QUuid &projektGUID, const QString &rolle,
        const QString &tabelle, int32_t datenSatzID, bool fixiertesUeberschreiben,
        bool eintragFixieren) override;
    // The text arguments rolle, typ and wert share one type, as do the two flags, so a mistaken
    // order is not caught by the compiler.
    bool setSharedDataValue(const QUuid &projektGUID, const QString &rolle, const QString &typ,
        const QString &wert, bool fixiertesUeberschreiben, bool eintragFixieren) override;
    TListenElement2015 getProjektDaten(const QUuid &guid) override;
    bool isProjektNameInOrdner(const QString &name, const QUuid &parentGuid) override;
    std::unique_ptr<TGUIDListe> getVorhandeneProjekteVonProdukt(
        const TGUIDListe &guidListe, const TProgKey &key) override;
    QString getNeuerProjektName(const QUuid &parentGuid) override;
    // The two overloads reach different slots: this one passes an order, the next one a program
    // key with typ, nutzer and elementID.
    std::unique_ptr<TProjektListe2015> getKindElemente(
        const QUuid &guid, TSortierung sortierung, bool sortRichtgAuf) override;
    std::unique_ptr<TProjektListe2015> getKindElemente(const QUuid &guid, const TProgKey &key,
        int32_t typ, int32_t nutzer, int32_t elementID) override;
    // The methods that return a TErstelltesElement, from here to ordnerKopieren, run the operation
    // once and then read its stored answer. Two threads using the same library object could get
    // between these two steps, and the wrapper does not lock.
    TErstelltesElement neuenOrdnerAnlegen(const QUuid &parentGUID, const QString &name,
        int32_t ersteller, bool oderVorhandenenNutzen) override;
    TErstelltesElement neuesProjektAnlegen(const QUuid &parentGUID, const QString &name,
        int32_t ersteller, bool oderVorhandenesNutzen, const QString &projektNummer) override;
    TErstelltesElement projektUmbenennen(const QUuid &guid, const QString &neuerName,
        const QString &projektNummer, int32_t nutzer) override;
    TErstelltesElement ordnerUmbenennen(
        const QUuid &guid, const QString &neuerName, int32_t nutzer) override;
    TErstelltesElement elementUmbenennen(const QUuid &guid, const QString &neuerName,
        const QString &projektNummer, int32_t nutzer) override;
    // The int32_t results of deleting and moving come from the library unchanged; the wrapper does
    // not interpret them.
    int32_t projektLoeschen(const QUuid &guid, int32_t nutzer, bool nurFallsLeer) override;
    int32_t produktProjektLoeschen(const QUuid &guid, int32_t nutzer, const TProgKey &key) override;
    int32_t ordnerLoeschen(const QUuid &guid, int32_t nutzer, bool nurFallsLeer) override;
    int32_t multiAuswahlLoeschen(
        const TGUIDListe &guids, int32_t nutzer, bool nurFallsLeer) override;
    int32_t projektVerschieben(
        const QUuid &elementGUID, const QUuid &zielGUID, int32_t nutzer) override;
    int32_t produktProjektVerschieben(const QUuid &elementGUID, const QUuid &zielGUID,
        int32_t nutzer, const TProgKey &key) override;
    int32_t ordnerVerschieben(
        const QUuid &elementGUID, const QUuid &zielGUID, int32_t nutzer) override;
    TErstelltesElement projektKopieren(
        const QUuid &elementGUID, const QUuid &zielGUID, int32_t nutzer) override;
    int32_t produktProjektKopieren(const QUuid &elementGUID, const QUuid &zielGUID, int32_t nutzer,
        const TProgKey &key) override;
    // Differs from projektKopieren in how the answer is measured: its length is the size the
    // operation returned, not the one reported by the result slot.
    TErstelltesElement ordnerKopieren(
        const QUuid &elementGUID, const QUuid &zielGUID, int32_t nutzer, bool rekursiv) override;
    void elementAnzeigen(const QUuid &elementGuid) override;
    void schalteElementAnzeige(
        const QUuid &elementGuid, const TProgKey &key, bool schalter) override;
    void alleOrdnerAnzeigen(bool alle) override;
    int32_t projektAenderungAnzeigen(const QUuid &projektGUID, int32_t nutzer) override;
    // Both buffers belong to the caller and are passed on untouched, without the size query and
    // clamping used elsewhere.
    int64_t universalVariant(int32_t methodenID, uint8_t *paramBuffer, int64_t paramSize,
        uint8_t *ergBuffer, int64_t ergSize) override;
    void freeProduktDlls() override;

    // Accepts just "EN" and "DE" in any case and raises EZokException 1281 for other texts, an
    // empty one included.
    void setzeSprache(const QString &sprachKuerzel) override;
    // Does nothing for 0. For other codes it raises EZokException 1292 when the library offers no
    // language interface.
    void setzeSprache(int32_t sprachCode) override;

    // Dereferences without a check, relying on the constructor to have refused an empty pointer.
    // The reference is not const even from a const wrapper, and it must not be kept beyond the
    // wrapper's life unless something else holds the object.
    IDorvDllInterface2015 &library() const { return *FMeinDorvInterface2015; }

private:
    // Filled in the constructor by the module's create function and not replaced afterwards. Being
    // shared, the library object may live on after the wrapper if another owner remains.
    std::shared_ptr<IDorvDllInterface2015> FMeinDorvInterface2015;
};

} // namespace synchronisation
