/*
 * Looks up captions in a fixed bilingual table and writes them onto the controls of a form.
 * ApplyAdminTexts walks the table, not the widget tree: for each key it asks AdminText for the
 * text in the current form language and sets it on the widgets that carry the key as object name.
 * The key is thus the sole link between table and form, and renaming a control without its entry
 * leaves its caption untouched. Nothing is remembered between calls, so a form that is open during
 * a language switch needs another ApplyAdminTexts.
 */
#include "checklists/ui/AdminDialogTexts.h"

#include "checklists/texts/Language.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>

#include <cstring>

namespace checklists {

namespace {

// The texts are read as UTF-8 at each lookup; key is compared byte by byte, so case matters.
struct Entry
{
    const char *key;
    const char *german;
    const char *english;
};

// Keys have to be unique: AdminText stops at the first match, so the texts of a second entry with
// the same key would never be shown. HintRenamed keeps its %1 in the returned text; filling it in
// is left to the code that asks for it.
const Entry Texts[] = {
    // backup assistant
    { "HeaderText", "Datensicherungsassistent", "Backup Assistant" },
    { "DialogText",
        "Mit Hilfe dieses Assistenten können Sie Datensicherungen anlegen oder bereits angelegte "
        "Datensicherungen von der aktuellen oder früheren Programmversionen einlesen.",
        "With the help of this wizard you can create data backups or import data backups that "
        "have already been created from the current or previous program versions." },
    { "StartTitleLabel", "Was wollen Sie tun?", "What do you want to do?" },
    { "RadioInfoSave", "Daten aus dem Programm in eine Archivdatei schreiben.",
        "Write data from the program into an archive file." },
    { "RadioInfoLoad", "Daten aus einer Archivdatei in das Programm einlesen.",
        "Read data from an archive file into the program." },
    { "ButtonStartSave", "Archivieren", "Backup" },
    { "ButtonStartLoad", "Dearchivieren", "Restore" },
    { "OpenArchivPath", "Standard Archiv-Ordner öffnen", "Open standard archiv-folder" },
    { "SavePathTitle", "Wohin soll die Archivdatei geschrieben werden?",
        "Where should the archive file be written to?" },
    { "SaveDataTitle", "Was soll in die Archivdatei geschrieben werden?",
        "What should be written in the archive file?" },
    { "LoadPathTitle", "Wo liegt die Archivdatei, die eingelesen werden soll?",
        "Where is the archive file to be read in?" },
    { "LoadDataTitle", "Was soll aus der Archivdatei übernommen werden?",
        "What should be taken from the archive file?" },
    { "StatusTitle", "Status", "Status" },
    { "ButtonNext", "Weiter", "Next" },
    { "ButtonPrev", "Zurück", "Prev" },
    { "ButtonCancel", "Abbrechen", "Cancel" },
    { "ButtonClose", "Schließen", "Close" },
    { "BackupNamePrefix", "Sicherung_", "Backup_" },
    { "StatusWriting", "Schreibe die Daten in das Archiv", "Writing data to the archiv" },
    { "StatusReading", "Lese die Daten aus dem Archiv", "Reading data from the archiv" },
    { "NodeSame", "vorhanden (identisch)", "exists (identisch)" },
    { "NodeNewer", "vorhanden (neuer)", "exists (newer)" },
    { "NodeOlder", "vorhanden (älter)", "exists (older)" },
    { "NodeExists", "vorhanden", "exists" },
    { "NodeNew", "nicht vorhanden", "don't exist" },
    { "HintMoved", "wurde verschoben", "was moved" },
    { "HintRenamed", "wurde umbenannt (\"%1\" im Archiv)", "was renamed  (\"%1\" in the archive)" },
    // options dialog
    { "OptsHeaderText", "Optionen", "Options" },
    { "TabGeneral", "Allgemein", "General" },
    { "TabDatabase", "Datenbank", "Database" },
    { "FormLanguageCaption", "Sprache der Oberfläche (language)", "UI language (Sprache)" },
    { "DataLanguageCaption", "Sprache der Vorlagen / Listen", "Language of the templates / lists" },
    { "LanguageGermanItem", "Deutsch (German)", "German (Deutsch)" },
    { "LanguageEnglishItem", "Englisch (English)", "English (Englisch)" },
    { "CheckBoxSpellCheck", "Rechtschreibprüfung verwenden", "Use spell check" },
    { "CheckBoxAutoCorrect", "Autokorrektur verwenden", "Use auto correction" },
    { "StartupLabel", "Programmstart", "Program start" },
    { "StartupUpdate", "Aktualisierungshinweis beim Start anzeigen",
        "Show update notice at startup" },
    { "DatabaseCaption", "Datenbank", "Database" },
    { "DatabaseToolsCaption", "Erste Hilfe für die Datenbank", "First aid for the database" },
    { "DatabaseShrink", "Reorganisieren", "Reorganize" },
    { "DatabaseShrinkInfo",
        "Die Datei(en) der Datenbank werden neu geschrieben. Dabei werden Lücken, die durch das "
        "Löschen von Daten entstehen, entfernt. Dadurch kann die Größe der Datenbank reduziert "
        "werden.",
        "The database file(s) will be rewritten. Gaps caused by editing / deleting of data are "
        "removed. This might reduce the size of the database." },
    { "DatabaseRepair", "Reparieren", "Repair" },
    { "DatabaseRepairInfo",
        "Wenn die Datenbank Probleme aufweist, kann diese Funktion Abhilfe schaffen. Die "
        "Datenbank sucht nach Fehlern und versucht diese zu beseitigen.",
        "If the database has problems, this function might help. The database searches for "
        "errors and tries to correct them." },
    { "SamplesLabel", "Musterdaten", "Sample-Data" },
    { "SampleTemplatesLabel", "Muster Listen-Entwürfe", "Sample list-draft's" },
    { "SampleLayoutsLabel", "Globale Zeilenlayouts", "Global row-layout's" },
    { "SampleTemplatesButton", "wiederherstellen", "restore" },
    { "SampleLayoutsButton", "wiederherstellen", "restore" },
    { "ButtonAccept", "OK", "OK" },
};

} // namespace

// Searches linearly and reads the language at the hit, so the result follows a language change
// without any reload. Key must be a valid C string, as strcmp gives null no meaning.
QString AdminText(const char *Key)
{
    for (const Entry &entry : Texts) {
        if (std::strcmp(entry.key, Key) == 0)
            return QString::fromUtf8(IsFormLanguageGerman() ? entry.german : entry.english);
    }
    return QString();
}

void ApplyAdminTexts(QWidget *Form)
{
    for (const Entry &entry : Texts) {
        const QString text = AdminText(entry.key);
        // The search covers all levels below Form but not Form itself, and can return several
        // widgets of one name, which then get the same text. Keys that belong to no control give
        // an empty list.
        const auto widgets = Form->findChildren<QWidget *>(QLatin1String(entry.key));
        for (QWidget *widget : widgets) {
            // Check boxes and radio buttons arrive here as QAbstractButton. A widget of another
            // type, such as a plain tab page, falls through without a text of its own.
            if (auto *label = qobject_cast<QLabel *>(widget))
                label->setText(text);
            else if (auto *button = qobject_cast<QAbstractButton *>(widget))
                button->setText(text);
            else if (auto *group = qobject_cast<QGroupBox *>(widget))
                group->setTitle(text);
            // A QTabWidget keeps its pages in an inner stacked widget, so the page's grandparent
            // is the tab widget. This test is separate from the chain above: a group box used as a
            // page gets both its title and the tab caption.
            if (auto *tabs = qobject_cast<QTabWidget *>(
                    widget->parentWidget() ? widget->parentWidget()->parentWidget() : nullptr)) {
                // Other grandchildren of the tab widget are not pages; indexOf returns -1 for them
                // and the tabs stay as they are.
                const int index = tabs->indexOf(widget);
                if (index >= 0)
                    tabs->setTabText(index, text);
            }
        }
    }
}

} // namespace checklists
