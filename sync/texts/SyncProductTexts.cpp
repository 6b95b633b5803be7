/*
 * Builds the product name and four help paragraphs for one data kind in one language.
 * SetProductHelpTexts calls one builder per paragraph and writes the results into the caller's
 * table; the two network builders take the program's name and the TCP port from shared helpers.
 * Nothing is kept between calls, so the same arguments give the same texts. A kind outside the two
 * named values is legal input and gets general wording.
 */
#include "sync/texts/SyncProductTexts.h"

namespace synchronisation {

using namespace Qt::StringLiterals;

namespace {

// How the help paragraphs call the desktop program, singular and plural.
struct ProgramNames
{
    QString one;
    QString many;
};

// Gives both forms in one call, so a paragraph that needs singular and plural cannot mix two
// products. The German names must stay feminine nouns, because the paragraphs wrap them in fixed
// articles such as "in der %2" and "die %1".
ProgramNames programNames(TSyncAppDataType dataType, bool english)
{
    switch (dataType) {
    case syncVarnokData:
        return english ? ProgramNames { u"Varnok application"_s, u"Varnok applications"_s }
                       : ProgramNames { u"Varnok-Anwendung"_s, u"Varnok-Anwendungen"_s };
    case syncPellixData:
        return english ? ProgramNames { u"\"Pellix\" application"_s, u"\"Pellix\" applications"_s }
                       : ProgramNames { u"Pellix-Anwendung"_s, u"Pellix-Anwendungen"_s };
    }
    // Reached only by a kind without a case of its own: a host byte of 5, for example, reads as
    // "desktop application".
    return english ? ProgramNames { u"desktop application"_s, u"desktop applications"_s }
                   : ProgramNames { u"Desktop-Anwendung"_s, u"Desktop-Anwendungen"_s };
}

// The TCP port on which the product's network handler accepts the app.
QString connectionPort(TSyncAppDataType dataType, bool english)
{
    // The port is returned as words for a sentence, not as a number to connect with.
    switch (dataType) {
    case syncVarnokData:
        return u"8279"_s;
    case syncPellixData:
        return u"18279"_s;
    }
    // With an unknown kind the product cannot be told, so the help names both ports and lets the
    // reader open either.
    return english ? u"8279 or 18279"_s : u"8279 bzw. 18279"_s;
}

QString networkBroadcast(TSyncAppDataType dataType, bool english)
{
    // The plural goes to %1 and the singular to %2. For Varnok in English this gives "all running
    // Varnok applications answer" and later "confirm it in the Varnok application on the
    // computer".
    const ProgramNames names = programNames(dataType, english);
    if (english)
        return u"When you switch the app to its synchronization view, it sends a broadcast "
               u"into the network that all running %1 answer. The app lists the computers "
               u"that answered. Choose one of them to start the synchronization and confirm "
               u"it in the %2 on the computer. The synchronization window then opens there "
               u"with the device shown and chosen under \"Connected devices\". The refresh "
               u"button (double arrow) repeats the search."_s.arg(names.many, names.one);
    return u"Wenn Sie in der App die Synchronisationsansicht aufrufen, sendet die App eine "
           u"Anfrage (Broadcast) in das Netzwerk, auf die alle laufenden %1 antworten. Die App "
           u"listet die antwortenden Rechner auf. Wählen Sie einen Rechner aus, um die "
           u"Synchronisation zu starten, und bestätigen Sie diese in der %2 am Rechner. Dort "
           u"öffnet sich dann das Synchronisationsfenster, in dem das Gerät unter \"Verbundene "
           u"Geräte\" angezeigt und ausgewählt ist. Mit der Aktualisieren-Schaltfläche "
           u"(Doppelpfeil) wiederholen Sie die Suche."_s.arg(names.many, names.one);
}

QString networkNotListed(TSyncAppDataType dataType, bool english)
{
    const QString program = programNames(dataType, english).one;
    // Only the TCP port depends on the kind; the two UDP ports are written out in both languages.
    // A change of a UDP port therefore has to be made in the English and in the German text.
    const QString port = connectionPort(dataType, english);
    if (english)
        return u"If the computer is not on the list, check that the %1 is running on it and "
               u"that no antivirus program or firewall blocks the network. The synchronization "
               u"needs the ports 8289 and 8299 (UDP, broadcast) and %2 (TCP, connection). You "
               u"can also enter the computer in the app with the \"+\" symbol of the top "
               u"menu."_s.arg(program, port);
    return u"Wenn der Rechner nicht in der Liste erscheint, prüfen Sie, ob die %1 auf dem "
           u"Rechner läuft und ob ein Virenschutzprogramm oder eine Firewall das Netzwerk "
           u"blockiert. Die Synchronisation benötigt die Ports 8289 und 8299 (UDP, Broadcast) "
           u"und %2 (TCP, Verbindung). Sie können den Rechner in der App auch über das "
           u"\"+\"-Symbol im oberen Menü eintragen."_s.arg(program, port);
}

// The kind matters only in German: the English paragraph returns first and speaks of "finished
// items" for every product.
QString deleteReason2(TSyncAppDataType dataType, bool english)
{
    if (english)
        return u"The most common case are finished items that are deleted from the device to "
               u"keep the overview and to save space. The synchronization must neither copy "
               u"them back to the device nor delete them on the computer."_s;
    // The word lands after "abgeschlossene", so each choice has to be a plural noun that fits this
    // ending.
    QString items;
    switch (dataType) {
    case syncVarnokData:
        items = u"Berichte / Tagebücher"_s;
        break;
    case syncPellixData:
        items = u"Projekte"_s;
        break;
    default:
        items = u"Datensätze"_s;
        break;
    }
    return u"Der häufigste Fall sind abgeschlossene %1, die vom Gerät gelöscht werden, um die "
           u"Übersicht zu behalten und Speicherplatz zu sparen. Die Synchronisation darf sie "
           u"weder wieder auf das Gerät übertragen noch am Rechner löschen."_s.arg(items);
}

QString deleteTracking(TSyncAppDataType dataType, bool english)
{
    if (english)
        return u"The app keeps a deletion log: a deleted record loses its contents but keeps "
               u"its identification with a deletion mark, so that the synchronization does not "
               u"bring it back."_s;
    // Each insert brings its own leading space, because %1 follows "Inhalte" directly. An unknown
    // kind leaves the string empty, and the sentence then reads "die Inhalte entfernt" without a
    // double space.
    QString contents;
    switch (dataType) {
    case syncVarnokData:
        contents = u" (und Bilddateien, externe Dokumente usw.)"_s;
        break;
    case syncPellixData:
        contents = u" (Bemerkungen, Bilddateien usw.)"_s;
        break;
    default:
        break;
    }
    return u"Die App führt ein Löschprotokoll: Von einem gelöschten Datensatz werden die "
           u"Inhalte%1 entfernt, seine Kennung bleibt aber mit einer Löschmarkierung "
           u"erhalten, damit die Synchronisation ihn nicht zurückbringt."_s.arg(contents);
}

} // namespace

QString ProductName(TSyncAppDataType dataType)
{
    switch (dataType) {
    case syncVarnokData:
        return u"Varnok"_s;
    case syncPellixData:
        return u"Pellix"_s;
    }
    // The loaders put this name in front of the window caption, so with an unknown kind that
    // caption begins with "? - ".
    return u"?"_s;
}

// Overwrites the four rows whatever they held. The loaders call it after the general text pairs,
// so these paragraphs win over a pair with the same key. The other rows are left alone.
void SetProductHelpTexts(TSyncTextTable &table, bool english, TSyncAppDataType dataType)
{
    table.rows[sHelpNetworkBroadcast] = networkBroadcast(dataType, english);
    table.rows[sHelpNetworkNotListed] = networkNotListed(dataType, english);
    table.rows[sHelpDeleteReason2] = deleteReason2(dataType, english);
    table.rows[sHelpDeleteTracking] = deleteTracking(dataType, english);
}

} // namespace synchronisation
