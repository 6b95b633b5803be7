#pragma once

#include <QDialog>

#include <cstdint>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace synchronisation {

class TSyncDataContextVK;

// The developer tool that copies every contact of one book into another book as new contacts,
// without looking for duplicates. The caller owns the dialog and the data context it sets;
// the target book is opened in a copy of that context for the time of the copy. German only.
// Main thread.
class TSyncCopyKontForm : public QDialog
{
    Q_OBJECT

public:
    explicit TSyncCopyKontForm(QWidget *parent = nullptr);
    ~TSyncCopyKontForm() override;

    TSyncDataContextVK *DataContext() const { return FDataContext; }
    void SetDataContext(TSyncDataContextVK *Value) { FDataContext = Value; }

    QLabel *cxLabel1 = nullptr;
    QComboBox *BookListSrc = nullptr;
    QLabel *cxLabel2 = nullptr;
    QComboBox *BookListDes = nullptr;
    QLabel *cxLabel3 = nullptr;
    QPushButton *cxButton1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void BookListSrcPropertiesChange();
    void cxButton1Click();
    // Copies the contacts of the source book, each on its own: a failing one is logged.
    void copyContacts(std::int32_t SourceID, std::int32_t TargetID);

    TSyncDataContextVK *FDataContext = nullptr;
    std::vector<std::int32_t> FBookDict;
};

} // namespace synchronisation
