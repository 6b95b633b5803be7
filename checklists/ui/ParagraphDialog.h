#pragma once

#include <QDialog>
#include <QTextBlockFormat>

#include <vector>

class QComboBox;
class QLabel;
class QGroupBox;
class QPushButton;
class QTextEdit;
class QTabWidget;

namespace checklists {

class UnitEdit;

// What the paragraph dialog's controls hold, as the value mapping reads them.
struct ParagraphValues
{
    struct Length
    {
        bool Defined = false;
        int Twips = 0;
        bool Emptied = false; // undefined because the user emptied the box
    };
    // IndentLeft, IndentRight, IndentFirst, SpaceBefore, SpaceAfter
    Length Lengths[5];
    int SpacingType
        = -1; // -1 none, 0 Standard, 1 Single, 2 Double, 3 Multiple, 4 At Least, 5 Exactly
    Length Between; // twips; in lines of 240 for Multiple
    bool BetweenVisible = false;
    int Alignment = -1; // -1 none, 0 Standard, 1 left .. 4 justified
    int OutlineLevel = -1; // -1 none, 0 body, 1..9
};

// The value mapping: sets, deletes or leaves each attribute of a paragraph format.
void applyParagraphValues(const ParagraphValues &values, QTextBlockFormat &format);
// The opening state for the paragraphs of a cursor: the values they all share; with no
// selection, the current paragraph is the reference for what it lacks.
ParagraphValues readParagraphValues(
    const std::vector<QTextBlockFormat> &paragraphs, bool reference);

// The paragraph format dialog: indents, spacing, line spacing, alignment and outline level
// of the current or the selected paragraphs of an editor, with a live preview. Created once
// and reused; each Execute refills the controls from the editor.
class TParagraphDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TParagraphDialog(QWidget *parent = nullptr);
    ~TParagraphDialog() override;

    // True when closed with OK; false at once without an editor. Options bit 0 shows Apply.
    bool Execute(int LanguageCode, QTextEdit *Edit, int Options);

    // The controls' values as the mapping reads them.
    ParagraphValues values() const;
    QTextEdit *preview() const { return FPreview; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setTexts(int languageCode);
    void fill(const ParagraphValues &values);
    void UpdatePreview();
    void SpacingTypeChange();
    void ButtonAcceptClick(bool close);
    void indentUnitChange(UnitEdit *source);
    void spacingUnitChange(UnitEdit *source);

    QTextEdit *FEdit = nullptr;
    bool FNoUpdate = true;
    int FActiveLanguageCode = 0;

    QTabWidget *FPages;
    UnitEdit *FLengths[5];
    QComboBox *FSpacingType;
    UnitEdit *FSpacingBetween;
    QComboBox *FAlignment;
    QComboBox *FOutlineLevel;
    QTextEdit *FPreview;
    QPushButton *FButtonOk;
    QPushButton *FButtonApply;
    QPushButton *FButtonCancel;
    QGroupBox *FIndentGroup;
    QGroupBox *FSpacingGroup;
    QGroupBox *FPreviewGroup;
    QLabel *FLabels[8];
};

} // namespace checklists
