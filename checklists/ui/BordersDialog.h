#pragma once

#include "platform/richtext/BlockBorders.h"

#include <QDialog>
#include <QTextEdit>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;

namespace checklists {

class UnitEdit;
class EdgePicker;

// The borders and shading dialog: the user picks a target, selects edges on a small
// picker, sets line type, width and colour for them and a background colour with a
// shading percentage, and applies that to the editor's document. Created once and reused;
// the edge selection survives between calls.
class TBordersDialog : public QDialog
{
    Q_OBJECT
public:
    // Edge bits of the selection.
    enum Edge { eLeft = 1, eTop = 2, eRight = 4, eBottom = 8, eInnerV = 16, eInnerH = 32 };
    // Colour values that stand for no colour and for mixed colours.
    static constexpr unsigned NoColor = 0x1FFFFFFF;
    static constexpr unsigned MixedColor = 0x20000000;
    // First palette entry and the first entry after the palette in the colour combos.
    static constexpr int PaletteFirst = 4;
    static constexpr int PaletteEnd = 54;

    explicit TBordersDialog(QWidget *parent = nullptr);
    ~TBordersDialog() override;

    // The move buttons: previous and next column, previous and next row (or table).
    enum MoveKind { MoveColumnLeft = 0, MoveColumnRight, MoveRowUp, MoveRowDown };
    // Moves the editor's cursor; unless Ctrl is held, the target is then read anew.
    void OnWhereMoveClick(MoveKind kind);

    // True when closed with OK; false at once without an editor. Options bit 0 shows Apply.
    bool Execute(int LanguageCode, QTextEdit *Edit, int Options);

    // The edge selection and the target; setting them runs the dialog's own updates.
    int selectedEdges() const { return FSelected; }
    void setSelectedEdges(int edges);
    platform::richtext::BorderTarget target() const { return FCurrApply; }
    void setTarget(platform::richtext::BorderTarget target);
    // The working attribute sets.
    const platform::richtext::BorderAttributes &outer() const { return FOuter; }
    const platform::richtext::BorderAttributes &inner() const { return FInner; }
    bool hasInnerH() const { return FHasInnerH; }
    bool hasInnerV() const { return FHasInnerV; }
    // Asked for a custom colour (the colour dialog by default); an invalid colour cancels.
    void setColorPicker(std::function<QColor(const QColor &)> picker)
    {
        FPickColor = std::move(picker);
    }

    // The palette of the colour combos, RGB.
    static const unsigned Palette[50];

private:
    friend class EdgePicker;

    void setTexts(int languageCode);
    void buildColorList();
    void UpdateTarget();
    void UpdateSelection();
    void UpdateValues();
    void SelectColorItem(QComboBox *box, unsigned color);
    void BorderTypeChange();
    void WidthComboChange();
    void BorderWidthChange(bool fromBox);
    void ChangeColorItem(QComboBox *box);
    void ShadingValueChange();
    void ApplyModeChange();
    void ButtonApplyClick();
    void updateEnabled();
    void edgeClicked(int edge);
    void highlightTarget();
    bool moveCursor(MoveKind kind);
    int edgeValue(int edge, int kind, bool &on) const;

    QTextEdit *FEdit = nullptr;
    // The editor's marks before the call, given back when it ends, and the target's marks.
    QList<QTextEdit::ExtraSelection> FSavedSelections;
    enum { HighlightNone, HighlightRow, HighlightCell } FHighlight = HighlightNone;
    bool FHighlightTable = false;
    QToolButton *FMoveButtons[4] = {};
    platform::richtext::BorderAttributes FOuter, FInner, FOuterOrig, FInnerOrig;
    platform::richtext::BorderTarget FCurrApply = platform::richtext::BorderTarget::Paragraph;
    int FSelected = 0;
    bool FHasInner = false;
    bool FHasInnerH = false;
    bool FHasInnerV = false;
    bool FBlockEvents = false;
    int FActiveLanguageCode = 0;
    unsigned FBorderColor = 0;
    unsigned FShadingColor = NoColor;
    QList<unsigned> FColorList;
    std::function<QColor(const QColor &)> FPickColor;

    EdgePicker *FPicker;
    QStackedWidget *FPages;
    QLabel *FInfo;
    QLabel *FValuesNote;
    QLabel *FApplyTo;
    QToolButton *FTargetButton;
    QMenu *FApplyWhereMenue;
    QPushButton *FSelectNone, *FSelectOuter, *FSelectInner;
    QComboBox *FBorderType;
    QComboBox *FWidthCombo;
    UnitEdit *FBorderWidth;
    QComboBox *FBorderColorBox;
    QComboBox *FShadingColorBox;
    QSpinBox *FShadingValue;
    QSpinBox *FSpacing;
    QCheckBox *FApplyBorders;
    QCheckBox *FApplyBackground;
    QLabel *FLabels[7];
    QPushButton *FButtonOk, *FButtonApply, *FButtonCancel;
};

} // namespace checklists
