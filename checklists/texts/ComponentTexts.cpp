#include "checklists/texts/ComponentTexts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <QWidget>

#include <memory>
#include <optional>

namespace checklists {

namespace {

// Answers from the German table; a null answer lets Qt ask the next translator.
class GermanTableTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
        int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (!context || !sourceText)
            return QString();
        return FTexts.value(key(context, sourceText));
    }
    bool isEmpty() const override { return FTexts.isEmpty(); }

    void add(const char *context, const char *sourceText, const QString &german)
    {
        FTexts.insert(key(context, sourceText), german);
    }

private:
    static QString key(const char *context, const char *sourceText)
    {
        return QString::fromUtf8(context) + QChar(u'\x04') + QString::fromUtf8(sourceText);
    }

    QHash<QString, QString> FTexts;
};

struct ComponentTextState
{
    GermanTableTranslator table;
    QTranslator qtGerman;
    bool filled = false;
    bool qtGermanSearched = false;
    bool applied = false;
    // The default locale before the German texts were switched on, given back by a restore.
    std::optional<QLocale> localeBefore;
};

ComponentTextState &state()
{
    // Left alive until the process ends: the translators may still be installed in an
    // application object that is destroyed after static destructors would have run.
    static ComponentTextState *s = new ComponentTextState;
    return *s;
}

void loadQtGerman(ComponentTextState &s)
{
    if (s.qtGermanSearched)
        return;
    const QLocale german(QLocale::German, QLocale::Germany);
    const QStringList folders = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
    };
    for (const QString &folder : folders) {
        if (s.qtGerman.load(german, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            s.qtGermanSearched = true;
            return;
        }
    }
    qWarning("No German translation of the Qt widgets found; only the program's own texts "
             "switch to German.");
    // Do not look again on every switch.
    s.qtGermanSearched = true;
}

void removeTranslators(ComponentTextState &s)
{
    QCoreApplication::removeTranslator(&s.table);
    QCoreApplication::removeTranslator(&s.qtGerman);
}

// The application posts the change notice to its windows; deliver it now, so every
// widget shows the switched texts when the switch returns.
void deliverLanguageChange()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

// Date and calendar widgets take month and day names and formats from their locale, which
// follows the default locale unless a widget was given one of its own. Widgets created
// before the change take it over here: each window resolves its locale again and hands it
// down to its children with a LocaleChange notice.
void setDefaultLocale(const QLocale &locale)
{
    if (QLocale() == locale)
        return;
    QLocale::setDefault(locale);
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        if (!window->testAttribute(Qt::WA_SetLocale))
            window->unsetLocale();
}

} // namespace

void AddGermanComponentText(const char *context, const char *builtInText, const QString &german)
{
    state().table.add(context, builtInText, german);
}

void FillGermanComponentTexts()
{
    ComponentTextState &s = state();
    s.filled = true;
#define COMPONENT_TEXT(context, builtIn, german)                                                   \
    AddGermanComponentText(context, builtIn, QStringLiteral(german));
#include "checklists/texts/GermanComponentTexts.inc"
#undef COMPONENT_TEXT
}

void ApplyGermanComponentTexts()
{
    ComponentTextState &s = state();
    if (!s.filled)
        FillGermanComponentTexts();
    loadQtGerman(s);
    if (!s.applied || !s.localeBefore)
        s.localeBefore = QLocale();
    s.applied = true;
    setDefaultLocale(QLocale(QLocale::German, QLocale::Germany));
    if (!QCoreApplication::instance())
        return;
    // Installed again on every switch so that they stay ahead of any translator
    // installed since; the last one installed is asked first.
    removeTranslators(s);
    if (!s.qtGerman.isEmpty())
        QCoreApplication::installTranslator(&s.qtGerman);
    QCoreApplication::installTranslator(&s.table);
    deliverLanguageChange();
}

void RestoreComponentTexts()
{
    ComponentTextState &s = state();
    if (!s.filled)
        FillGermanComponentTexts();
    s.applied = false;
    if (s.localeBefore) {
        setDefaultLocale(*s.localeBefore);
        s.localeBefore.reset();
    }
    if (!QCoreApplication::instance())
        return;
    removeTranslators(s);
    deliverLanguageChange();
}

bool AreGermanComponentTextsApplied()
{
    return state().applied;
}

QString ComponentText(const char *context, const char *builtInText)
{
    return QCoreApplication::translate(context, builtInText);
}

} // namespace checklists
