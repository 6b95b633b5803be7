#pragma once

#include "checklists/texts/Language.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QTextCursor;
class QTextTable;

namespace db {
class TDatabaseHandler;
}
namespace platform::spelling {
class SpellChecker;
}
namespace platform::widgets {
class Ribbon;
class RibbonItem;
class RibbonButton;
class RibbonComboBox;
class RibbonSpinEdit;
class RibbonColorGallery;
} // namespace platform::widgets

namespace checklists {

class TRichTextEdit;
class TEditorRuler;
class TEditorDrop;
class TEditorFieldClicks;
class TTemplateItem;
class TParagraphDialog;
class TBordersDialog;
class TSymbolDialog;

// The modal editor of a list's rich-text entries (page header 100, introductory text 101,
// page footer 200, closure text 201, text blocks): a ribbon around one rich-text edit, with
// placeholders for list values in page headers and footers, spell checking with
// suggestions and automatic correction, and a library of named templates in [Headers].
// Created once and reused; the caller sets the kind and the text, shows it modally and on
// OK reads the text back as RTF and HTML.
class THeadForm : public QDialog
{
    Q_OBJECT
public:
    // Asks for one line of text (template names, tab stops): heading and the text to edit;
    // false on Cancel.
    using TNamePrompt = std::function<bool(const QString &Caption, QString &Value)>;

    explicit THeadForm(QWidget *parent = nullptr);
    ~THeadForm() override;

    // The entry kind being edited: caption, and placeholders only for 100 and 200.
    void SetHeadType(int Kind);
    int HeadType() const { return FHeadType; }

    // Replaces the content by an RTF text (no automatic correction meanwhile); the editor is
    // unmodified afterwards.
    void SetValue(const QString &Value);
    // The content as RTF, or as the HTML of its body; both empty for an empty editor.
    QString GetRTFValue();
    QString GetHTMValue();

    // The command of a ribbon or context-menu item, dispatched on its tag.
    void OnMenuButton(QObject *Sender);
    // Runs the command of the item with that object name as a click would.
    void RunCommand(const QString &ObjectName);

    // Fills the context menu for the word at the cursor (suggestions, table and picture
    // parts); the menu is then shown at the mouse position.
    void PrepareEditPopup();

    // Removes paragraphs outside tables that hold placeholders and nothing but blanks and
    // control characters.
    void RemoveEmptyParagraphs();

    // Makes the widths of all table columns percentages of their tables.
    void MakeCellWidthsRelative();

    // Writes the content as RTF to a file the user chooses (Ctrl+S).
    void SaveToFile();

    // Templates.
    void LoadTemplates();
    void EditTemplatesPropertiesChange();
    int TemplateCount() const { return int(FTemplates.size()); }
    TTemplateItem *TemplateAt(int Index) const { return FTemplates[size_t(Index)].get(); }
    TTemplateItem *SelectTemplate() const { return FSelectTemplate; }
    TTemplateItem *ActiveTemplate() const { return FActiveTemplate; }
    // Chooses a template in the combo by its name, as the user would.
    void ChooseTemplate(const QString &Name);

    // What the form works with; by default the program's spell checker, its database and
    // the program's one-line prompt (InputText).
    void SetSpellChecker(platform::spelling::SpellChecker *Checker);
    void SetDatabase(db::TDatabaseHandler *Database) { FDatabase = Database; }
    void SetNamePrompt(TNamePrompt Prompt) { FNamePrompt = std::move(Prompt); }
    // Stand-ins for the symbol and list-kind choices (tests); by default the dialogs show.
    void SetSymbolChooser(std::function<void(TSymbolDialog &)> Chooser)
    {
        FSymbolChooser = std::move(Chooser);
    }
    void SetListStyleChooser(
        std::function<QString(const QStringList &, int current, bool &ok)> Chooser)
    {
        FListStyleChooser = std::move(Chooser);
    }

    TRichTextEdit *RichText;
    // the rulers, shown while ButtonViewRuler is down
    TEditorRuler *WPRulerH;
    TEditorRuler *WPRulerV;
    // files dropped onto the edit, and clicks on its fields and hyperlinks
    TEditorDrop *FileDrop;
    TEditorFieldClicks *FieldClicks;
    platform::widgets::Ribbon *RibbonMenu;
    QPushButton *ButtonAccept;
    QPushButton *ButtonCancel;
    QWidget *InsertPanel;
    QLabel *InsertLabel;
    QComboBox *InsertAt;
    QMenu *EditPopup;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildRibbon();
    void buildPopup();
    void retranslate();
    void runStandard(const QString &name);
    void runItem(platform::widgets::RibbonItem *item);
    void undoStepAdded();
    void updateUndoTips();
    void runGuarded(const std::function<void()> &command);
    void runEdit(const QString &name, const std::function<void()> &edit);
    void insertPlaceholder(int tag);
    void editTabStops();
    bool prompt(const QString &caption, QString &value);
    void chooseListStyle();
    void continueAfterField(QTextCursor &cursor);
    void applyBorderSwitch(const QString &name);
    void selectInTable(int tag);
    // Asks for a file and reads it; false when the user cancelled.
    bool readChosenFile(const QString &filter, QByteArray &bytes);
    void insertImage();
    void insertTextBox();
    void insertLine();
    void togglePageOrientation();
    void updateViewOptions();
    void updateFormattingState();
    void zoomChanged();
    void zoomAutoChanged();
    void replaceWordAtCursor(const QString &word);
    bool german() const;
    platform::spelling::SpellChecker *checker() const;
    db::TDatabaseHandler *database() const;

    // Template commands.
    bool CheckTemplateName(int64_t ID, QString &Name);
    void TemplateCreate();
    void TemplateRename();
    void TemplateDelete();
    void TemplateSave();
    void TemplateInsert();
    void TemplateLoadFile();
    void refreshTemplateCombo();
    void showTemplateError(const std::exception &error);

    int FHeadType = 6;
    QList<QAction *> FSuggestButtons;
    QMenu *FSpellWordList = nullptr;
    std::vector<std::unique_ptr<TTemplateItem>> FTemplates;
    TTemplateItem *FSelectTemplate = nullptr;
    TTemplateItem *FActiveTemplate = nullptr;
    QString FImageFilter;
    bool FCanAutoCorrect = true;
    platform::spelling::SpellChecker *FChecker = nullptr;
    db::TDatabaseHandler *FDatabase = nullptr;
    TNamePrompt FNamePrompt;
    std::function<void(TSymbolDialog &)> FSymbolChooser;
    std::function<QString(const QStringList &, int, bool &)> FListStyleChooser;
    TParagraphDialog *FParagraphDialog = nullptr;
    TBordersDialog *FBordersDialog = nullptr;
    platform::widgets::RibbonComboBox *FEditTemplates = nullptr;
    platform::widgets::RibbonComboBox *FFontName = nullptr;
    platform::widgets::RibbonComboBox *FFontSize = nullptr;
    platform::widgets::RibbonSpinEdit *FEditZoom = nullptr;
    platform::widgets::RibbonButton *FZoomAuto = nullptr;
    TTranslateHandler FTranslateHandler;
    bool FUpdatingState = false;
    // Names of the editor's undo steps, oldest first, and of the steps that can be redone,
    // next first.
    QStringList FUndoNames;
    QStringList FRedoNames;
    QString FPendingAction;
};

} // namespace checklists
