#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace checklists {

// The rich-text components' language: the two-letter code the main window sets together with
// the user-interface language, the words the components show for line spacing and alignment,
// and the language of the components' own dialogs (page setup and the like). The main window
// owns the control; the program-wide rich-text localisation points at it while the window
// lives.
class TWPLanguageControl : public QObject
{
    Q_OBJECT
public:
    explicit TWPLanguageControl(QObject *parent = nullptr);
    ~TWPLanguageControl() override;

    // "DE" or "EN".
    QString Language() const { return FLanguage; }
    void SetLanguage(const QString &Value);
    // The language code the components' dialogs are shown in: 1031 for "DE", else 1033.
    int DialogLanguage() const;

    // Multiple, at least, exact.
    QStringList LineSpacingWords() const { return FLineSpacingWords; }
    // Left, centre, right, justified.
    QStringList AlignmentWords() const { return FAlignmentWords; }
    void SetWords(const QStringList &LineSpacing, const QStringList &Alignment);

    // Sets code and words for the user-interface language (German or anything else).
    void ApplyFormLanguage(bool German);

private:
    QString FLanguage = QStringLiteral("EN");
    QStringList FLineSpacingWords;
    QStringList FAlignmentWords;
};

// The rich-text localisation in force: the main window's control, or none before it exists
// and after it is gone.
TWPLanguageControl *RichTextLocalisation();
void SetRichTextLocalisation(TWPLanguageControl *Control);
// The language code for the rich-text components' dialogs: the localisation's, else the
// user-interface language.
int RichTextDialogLanguage();

} // namespace checklists
