#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <vector>

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;

namespace synchronisation {

class TSyncDataContextVK;

// One defect of a report as the renumbering reads it: its display order, its number and its
// row.
struct TSortFormItem
{
    std::int64_t Sort = 0;
    QString Text;
    std::int64_t ID = 0;
};

// An order of defects: below zero when A goes before B.
class TSortFormComparer
{
public:
    virtual ~TSortFormComparer() = default;
    virtual int Compare(const TSortFormItem &A, const TSortFormItem &B) const = 0;
};

// The file manager's natural order of the defect numbers: "2" before "10", "2" before "2a".
class TSortFormTextComparer : public TSortFormComparer
{
public:
    int Compare(const TSortFormItem &A, const TSortFormItem &B) const override;
};

// Puts the items in the comparer's order; items the comparer holds equal keep theirs.
void SortFormItems(std::vector<TSortFormItem> &Items, const TSortFormComparer &Comparer);

// Runs a handler of the diary's tool dialogs: an error is shown through the dialog service
// and goes no further.
void RunToolHandler(const std::function<void()> &Body);
// A labelled fixed list in a row of a tool dialog's grid; the label comes back in Label.
QComboBox *AddToolList(QGridLayout *Grid, int Row, const char *LabelName, const QString &Caption,
    const char *ListName, QLabel *&Label);
// The dialog's one button ("cxButton1"), at the right of its own grid row.
QPushButton *AddToolButton(QGridLayout *Grid, int Row, const QString &Caption);

// The developer tool that rewrites the display order of one daily report's defects so that
// they follow their numbers. The caller owns the dialog and the data context it sets; reports
// come from the main database, defects from the book's database. German only. Main thread.
class TSyncSortForm : public QDialog
{
    Q_OBJECT

public:
    explicit TSyncSortForm(QWidget *parent = nullptr);
    ~TSyncSortForm() override;

    TSyncDataContextVK *DataContext() const { return FDataContext; }
    void SetDataContext(TSyncDataContextVK *Value) { FDataContext = Value; }

    // The one kind of data the dialog sorts.
    static QString DefectsByNumber();

    QLabel *cxLabel1 = nullptr;
    QComboBox *BookList = nullptr;
    QLabel *cxLabel2 = nullptr;
    QComboBox *RepoList = nullptr;
    QLabel *cxLabel3 = nullptr;
    QComboBox *TypeList = nullptr;
    QPushButton *cxButton1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void BookListPropertiesChange();
    void updateButton();
    void cxButton1Click();
    // Reorders the defects of one report in the open book; the new order in one transaction.
    void sortDefects(std::int64_t ReportID);

    TSyncDataContextVK *FDataContext = nullptr;
    std::vector<std::int32_t> FBookDict;
    std::vector<std::int64_t> FRepoDict;
};

} // namespace synchronisation
