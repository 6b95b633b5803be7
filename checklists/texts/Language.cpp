#include "checklists/texts/Language.h"

#include "checklists/texts/ProgramTexts.h"
#include "checklists/texts/ScreenTip.h"

#include <QAbstractButton>
#include <QPointer>
#include <QVariant>

#include <vector>

namespace checklists {

namespace {

int gFormLanguage = 0;
int gDataLanguage = 0;
TTranslateHandler gPrimaryHandler;
// Null before the unit starts and after it ends.
std::unique_ptr<std::vector<TTranslateHandler>> gHandlers;
QPointer<TdxScreenTipRepository> gScreenTips;

// The primary slot belongs to the text unit: a running text unit keeps its loader there,
// whichever of the two units starts first.
void startLanguageState()
{
    gFormLanguage = 0;
    gDataLanguage = 0;
    gPrimaryHandler = TextLoader();
    gHandlers = std::make_unique<std::vector<TTranslateHandler>>();
}

// The language unit and, directly after it, the text unit start on the first use of
// either, so the program-text loader is in place before the first notification.
void ensureStarted()
{
    static const bool started = [] {
        startLanguageState();
        StartTextUnit();
        return true;
    }();
    Q_UNUSED(started);
}

bool setLanguage(int &stored, int id)
{
    ensureStarted();
    // The comparison uses the requested id, so an unknown id always reports a change.
    if (id == stored)
        return false;
    stored = (id == LanguageGerman || id == LanguageEnglish) ? id : LanguageEnglish;
    return true;
}

QString plainCaption(const QString &caption)
{
    QString plain = caption;
    return plain.replace(QLatin1String("&&"), QLatin1String("&"));
}

void setHint(QObject *item, const QString &hint)
{
    item->setProperty("toolTip", hint);
}

// Creates and attaches a screen tip when the item has none and a repository is known.
TdxScreenTip *screenTipFor(QObject *item)
{
    TdxScreenTip *tip = ScreenTipOf(item);
    if (!tip && gScreenTips) {
        tip = gScreenTips->Add();
        tip->AttachTo(item);
    }
    return tip;
}

// Fills the bands of the item's screen tip and sets the hint to match it.
void fillScreenTip(QObject *item, TdxScreenTip *tip, const QString &caption,
    const QString &description, const QString &footer)
{
    const QString plain = plainCaption(caption);
    tip->SetBand(stbDescription, description);
    tip->SetBand(stbHeader, plain);
    if (!footer.isEmpty())
        tip->SetBand(stbFooter, footer);
    setHint(item, tip->UseHintAsHeader() ? plain : description);
}

} // namespace

TTranslateHandler MakeTranslateHandler(std::function<void(TTranslateType)> handler)
{
    return std::make_shared<const std::function<void(TTranslateType)>>(std::move(handler));
}

void RegisterTranslateHandler(const TTranslateHandler &handler)
{
    ensureStarted();
    if (!gHandlers || !handler)
        return;
    gHandlers->push_back(handler);
    if (gFormLanguage > 0 || gDataLanguage > 0)
        (*handler)(langBoth);
}

void UnregisterTranslateHandler(const TTranslateHandler &handler)
{
    ensureStarted();
    if (!gHandlers)
        return;
    for (auto it = gHandlers->begin(); it != gHandlers->end(); ++it) {
        if (*it == handler) {
            gHandlers->erase(it);
            return;
        }
    }
}

void NotifyTranslateHandlers(TTranslateType kind)
{
    ensureStarted();
    if (const TTranslateHandler primary = gPrimaryHandler)
        (*primary)(kind);
    // By index against the current count: handlers registered by a handler are reached.
    for (std::size_t i = 0; gHandlers && i < gHandlers->size(); ++i) {
        const TTranslateHandler handler = (*gHandlers)[i];
        if (handler)
            (*handler)(kind);
    }
}

int GetFormLanguage()
{
    ensureStarted();
    return gFormLanguage;
}

bool IsFormLanguageGerman()
{
    return GetFormLanguage() == LanguageGerman;
}

bool SetFormLanguage(int id)
{
    return setLanguage(gFormLanguage, id);
}

void ChangeFormLanguage(int id)
{
    if (SetFormLanguage(id))
        NotifyTranslateHandlers(langForm);
}

bool IsDataLanguageGerman()
{
    ensureStarted();
    return gDataLanguage == LanguageGerman;
}

bool SetDataLanguage(int id)
{
    return setLanguage(gDataLanguage, id);
}

void SetLanguages(int formId, int dataId)
{
    const bool formChanged = SetFormLanguage(formId);
    const bool dataChanged = SetDataLanguage(dataId);
    if (formChanged && dataChanged)
        NotifyTranslateHandlers(langBoth);
    else if (formChanged)
        NotifyTranslateHandlers(langForm);
    else if (dataChanged)
        NotifyTranslateHandlers(langData);
}

TTranslateHandler PrimaryTranslateHandler()
{
    ensureStarted();
    return gPrimaryHandler;
}

void SetPrimaryTranslateHandler(TTranslateHandler handler)
{
    // No ensureStarted(): the text unit calls this while the units start.
    gPrimaryHandler = std::move(handler);
}

void StartLanguageUnit()
{
    ensureStarted();
    startLanguageState();
}

void EndLanguageUnit()
{
    ensureStarted();
    gHandlers.reset();
    gPrimaryHandler.reset();
}

void SetScreenTipRepository(TdxScreenTipRepository *repository)
{
    ensureStarted();
    gScreenTips = repository;
}

void SetBarItemTexts(
    QObject *item, const QString &caption, const QString &description, const QString &footer)
{
    if (!item || caption.isEmpty())
        return;
    item->setProperty("text", caption);
    if (description.isEmpty()) {
        setHint(item, plainCaption(caption));
        return;
    }
    if (TdxScreenTip *tip = screenTipFor(item))
        fillScreenTip(item, tip, caption, description, footer);
    else
        setHint(item, description);
}

void SetCaptionButtonTexts(
    QObject *button, const QString &caption, const QString &description, const QString &footer)
{
    if (!button || caption.isEmpty())
        return;
    setHint(button, caption);
    if (description.isEmpty())
        return;
    if (TdxScreenTip *tip = screenTipFor(button))
        fillScreenTip(button, tip, caption, description, footer);
}

void SetButtonTexts(QAbstractButton *button, const QString &caption, const QString &hint)
{
    if (!button || caption.isEmpty())
        return;
    button->setText(caption);
    button->setToolTip(hint.isEmpty() ? plainCaption(caption) : hint);
}

} // namespace checklists
