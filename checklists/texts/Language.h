#pragma once

#include <QString>

#include <functional>
#include <memory>

class QAbstractButton;
class QObject;

namespace checklists {

class TdxScreenTipRepository;

// The program's two language choices (user interface and data) and the list of
// translate handlers that every text-showing window registers. Main thread only.
//
// Language ids are Windows language identifiers: 1031 German, 1033 English, 0 while
// no language has been set yet. The unit starts by itself on first use (ids 0, empty
// handler list, the program-text loader in the primary slot).

constexpr int LanguageGerman = 1031;
constexpr int LanguageEnglish = 1033;

// What changed; handlers decide themselves what to relabel.
enum TTranslateType { langForm = 0, langData = 1, langBoth = 2 };

// A shared callable; two handlers are the same when they are the same shared object.
using TTranslateHandler = std::shared_ptr<const std::function<void(TTranslateType)>>;

TTranslateHandler MakeTranslateHandler(std::function<void(TTranslateType)> handler);

// Appends the handler; when a language is already set it is called once at once with
// langBoth (the primary handler is not). Does nothing while the unit is not started.
void RegisterTranslateHandler(const TTranslateHandler &handler);
// Removes the first entry that is the same handler; nothing when absent.
void UnregisterTranslateHandler(const TTranslateHandler &handler);
// Calls the primary handler, then every listed handler in order. Handlers appended
// during the walk are reached; an exception from a handler ends the walk and passes on.
void NotifyTranslateHandlers(TTranslateType kind);

int GetFormLanguage();
bool IsFormLanguageGerman();
// Stores the id (anything but 1031 and 1033 is stored as 1033) without notifying;
// true when the requested id differs from the stored one.
bool SetFormLanguage(int id);
// SetFormLanguage, then a langForm notification when it reported a change.
void ChangeFormLanguage(int id);

bool IsDataLanguageGerman();
bool SetDataLanguage(int id);

// Sets both ids and notifies once: langBoth, langForm, langData or not at all.
void SetLanguages(int formId, int dataId);

// The primary slot runs before every listed handler; only the text unit writes it.
TTranslateHandler PrimaryTranslateHandler();
void SetPrimaryTranslateHandler(TTranslateHandler handler);

// Unit start and end. Start: both ids 0, an empty handler list, and in the primary slot the
// program-text loader when the text unit runs (else the slot is empty); the two units may
// start in either order. End: the list is destroyed (registering does nothing afterwards)
// and the slot cleared.
void StartLanguageUnit();
void EndLanguageUnit();

// The repository in which the helpers below create missing screen tips (not owned).
void SetScreenTipRepository(TdxScreenTipRepository *repository);

// Caption, hint and screen tip of a ribbon button or menu item: any object with the Qt
// properties "text" and "toolTip" (QAction, QAbstractButton, ...). Nothing happens when
// the caption is empty. "&&" stays in the caption and becomes "&" in hints and tips.
void SetBarItemTexts(
    QObject *item, const QString &caption, const QString &description, const QString &footer);
// Hint and screen tip of the small caption button in a ribbon group's corner.
void SetCaptionButtonTexts(
    QObject *button, const QString &caption, const QString &description, const QString &footer);
// Caption and hint of a dialog button; the hint falls back to the plain caption.
void SetButtonTexts(QAbstractButton *button, const QString &caption, const QString &hint);

} // namespace checklists
