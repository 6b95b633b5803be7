#pragma once

#include "checklists/texts/Language.h"

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QList>

#include <cstdint>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTextBrowser;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace platform::widgets {
class CalloutPopup;
}

namespace checklists {

class TPictureView;

// The picture list: every picture of the filled lists in the checklist database, grouped by
// list, narrowed to one list, one project or one design, with a preview of the picture and
// its text. Pictures can be marked and exported. Created once and shown modally any number of
// times; every show reads the database again. Main thread only.
class TBildListForm : public QDialog
{
    Q_OBJECT
public:
    explicit TBildListForm(QWidget *Parent = nullptr);
    ~TBildListForm() override;

    // Refills the value box for the chosen kind and the tree.
    void LoadFilterValues();
    // Reads the group rows and their pictures for the chosen kind and value.
    void LoadPictures();
    void SelectAll();
    void SelectNone();
    void SelectInvert();
    // Saves the focused picture, in its own format, to a file the user picks.
    void ExportFocus();
    // Writes the marked pictures into a folder the user picks.
    void ExportSelect();
    // Deleting marked pictures is not offered: no effect.
    void DeleteSelect() { }

    // The main window's picture-list command of a ribbon tag: 11 shows the dialog modally,
    // 12 to 17 select all, none, invert, delete (no effect), export marked, export focused.
    // False for any other tag.
    bool RunCommand(int Tag);

    int MarkedCount() const { return int(FChecks.size()); }
    // The bytes and the picture of the preview; empty when it shows nothing.
    const QByteArray &PreviewBytes() const { return FPreviewBytes; }
    const QImage &PreviewImage() const;
    QTreeWidgetItem *FocusedPicture() const;
    // Opens the single-picture window with the preview's picture and file name; set by the
    // owner of that window. Without it a double click on the preview does nothing.
    std::function<void(const QImage &, const QString &)> OnShowPicture;

    QComboBox *FilterType = nullptr;
    QComboBox *FilterValue = nullptr;
    QTreeWidget *DataTree = nullptr;
    QLineEdit *FindEdit = nullptr;
    TPictureView *BildView = nullptr;
    QTextBrowser *TextView = nullptr;
    QLabel *HeaderLabel = nullptr;
    QPushButton *ButtonClose = nullptr;
    QToolButton *ButtonCheck = nullptr;
    QToolButton *ButtonSelection = nullptr;
    QMenu *CheckPopup = nullptr;
    QMenu *SelectionPopup = nullptr;
    QAction *ButtonImageListSelectAll = nullptr;
    QAction *ButtonImageListSelectNone = nullptr;
    QAction *ButtonImageListSelectInvert = nullptr;
    QAction *ButtonImageListExportFocus = nullptr;
    QAction *ButtonImageListExport = nullptr;
    QAction *ButtonImageListDelete = nullptr;
    platform::widgets::CalloutPopup *WarnPopup = nullptr;
    QLabel *WarnText = nullptr;

    // The tree columns.
    enum { ColumnBild = 0, ColumnName = 1, ColumnDate = 2, ColumnID = 3 };

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void retranslate();
    void filterTypeChanged();
    void showFilterHint(const QString &Text);
    void showPicture(QTreeWidgetItem *Item);
    void nodeCheckChanged(QTreeWidgetItem *Item);
    void updateSelectionInfo();
    void applyFind();
    void setChecks(const std::function<Qt::CheckState(Qt::CheckState)> &Change);
    QList<QTreeWidgetItem *> pictureRows() const;
    // Runs the work and shows any error through the dialog service.
    void guarded(const std::function<void()> &Work);

    QList<int64_t> FFilter;
    QList<QTreeWidgetItem *> FChecks;
    QByteArray FPreviewBytes;
    bool FLoading = false;
    TTranslateHandler FTranslate;
};

} // namespace checklists
