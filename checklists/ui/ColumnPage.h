#pragma once

#include "checklists/model/ListTypes.h"

#include <QWidget>

#include <functional>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QTreeWidget;

namespace platform::widgets {
class CalloutPopup;
}

namespace checklists {

class TListColumn;
class TListLayout;

// The column page of the row-layout editor: lists the columns of the working layout (not
// owned), inserts, removes and reorders them, and edits the focused column's title, width
// and unit, alignment, selection kind and selection group. Every change calls the preview
// handler. Main thread only.
class TColumnPage : public QWidget
{
    Q_OBJECT
public:
    explicit TColumnPage(QWidget *Parent = nullptr);

    void SetPreviewHandler(std::function<void()> Handler) { FOnPreview = std::move(Handler); }
    // The callout that warns of switching to single choice (owned by the dialog).
    void SetWarnPopup(platform::widgets::CalloutPopup *Popup) { FWarnPopup = Popup; }

    // Shows the columns of Layout; no line is focused afterwards. nullptr empties the page.
    void FillColumnTree(TListLayout *Layout);
    TListLayout *Layout() const { return FLayout; }
    // The column on the focused visible line; nullptr when none.
    TListColumn *FocusedColumn() const;
    // Focuses the line at the position (layout order, hidden lines counted).
    void FocusLine(int Position);
    // The selection group to highlight in the preview: the focused check-box column's, else -1.
    int HighlightGroup() const;
    void Retranslate();

    // Commands as the buttons and menus run them.
    void InsertColumn(TListColumnType Kind);
    void RemoveColumn();
    void MoveColumn(bool Up);
    void SetUnit(TListColumnSize Unit);
    void SetAlign(TAlignment Align);
    void UpdateInsertMenu();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void buildControls();
    void renumberColumns(int Start, int From);
    int visibleLineCount() const;
    int positionOf(const TListColumn *Column) const;
    void updateColumnButtons();
    void showColumnProperties(TListColumn *Column);
    void showUnit(TListColumnSize Unit, bool Focus);
    void titleEditChange(const QString &Text);
    void sizeEditChange(int Value);
    void listTypeChange(int Index);
    void groupEditChange(int Value);
    void toggleHelp(platform::widgets::CalloutPopup *Popup, QWidget *Anchor);
    void refreshPreview();

    TListLayout *FLayout = nullptr;
    bool FEventLock = false;
    std::function<void()> FOnPreview;
    platform::widgets::CalloutPopup *FWarnPopup = nullptr;

    QLabel *FLayoutNameLabel = nullptr;
    QTreeWidget *FColsTree = nullptr;
    QToolButton *FButtonInsert = nullptr;
    QToolButton *FButtonRemove = nullptr;
    QToolButton *FButtonUp = nullptr;
    QToolButton *FButtonDown = nullptr;
    QMenu *FInsertPopup = nullptr;
    QAction *FInsertColumnNums = nullptr;
    QAction *FInsertColumnMain = nullptr;
    QAction *FInsertColumnText = nullptr;
    QAction *FInsertColumnBool = nullptr;
    QAction *FInsertColumnList = nullptr;
    QAction *FInsertColumnFill = nullptr;
    QAction *FInsertColumnEdit = nullptr;
    QStackedWidget *FPagesOptsClient = nullptr;
    QLabel *FNeedSelect = nullptr;
    QWidget *FTabCollEdit = nullptr;
    QLabel *FTitleLabel = nullptr;
    QLineEdit *FTitleEdit = nullptr;
    QLabel *FSizeLabel = nullptr;
    QSpinBox *FSizeEdit = nullptr;
    QToolButton *FSizeUnitButton = nullptr;
    QToolButton *FButtonHelpSize = nullptr;
    QMenu *FUnitsPopup = nullptr;
    QActionGroup *FUnitGroup = nullptr;
    QAction *FUnitAutomatic = nullptr;
    QAction *FUnitMillimeter = nullptr;
    QAction *FUnitPercent = nullptr;
    QWidget *FAlignRow = nullptr;
    QLabel *FAlignLabel = nullptr;
    QLineEdit *FAlignEdit = nullptr;
    QWidget *FListTypeRow = nullptr;
    QLabel *FListTypeLabel = nullptr;
    QComboBox *FListType = nullptr;
    QToolButton *FButtonHelpList = nullptr;
    QWidget *FGroupRow = nullptr;
    QLabel *FGroupLabel = nullptr;
    QSpinBox *FGroupEdit = nullptr;
    QToolButton *FButtonHelpGrpe = nullptr;
    QLabel *FUseInfos = nullptr;
    QLabel *FHelpSizeText = nullptr;
    QLabel *FHelpBoolText = nullptr;
    QLabel *FHelpListText = nullptr;
    platform::widgets::CalloutPopup *FSizeHelpPopup = nullptr;
    platform::widgets::CalloutPopup *FBoolHelpPopup = nullptr;
    platform::widgets::CalloutPopup *FListHelpPopup = nullptr;
};

} // namespace checklists
