#pragma once

#include "sync/core/SyncTypes.h"
#include "sync/texts/SyncLanguage.h"

#include <QDialog>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace synchronisation {

class TSyncTreeData;

// The main window's request to list the rows of one kind below a row.
using TSyncShowFindDataPanel = std::function<void(TSyncFindType Find, TSyncTreeData *Item)>;

// The details of one comparison row: type and status text, error, the edit times of both
// sides and the counters of the rows below it. Each counter's "Anzeigen" button closes the
// window and leaves its kind in Find; Info then asks the main window to list those rows.
// The window reads the row only while it is shown and keeps no pointer to it afterwards.
class TSyncInfoForm : public QDialog
{
public:
    // The modal result of the count buttons.
    static constexpr int mrClose = 8;

    explicit TSyncInfoForm(QWidget *parent = nullptr);
    ~TSyncInfoForm() override;

    // Shows the window modally for Item, then hands Find and Item to the find callback when
    // a count button closed it. A null row does nothing.
    void Info(TSyncTreeData *Item);
    TSyncFindType Find() const { return FFind; }
    void SetOnShowFindDataPanel(TSyncShowFindDataPanel Event)
    {
        FOnShowFindDataPanel = std::move(Event);
    }
    void TranslateElements();

    QFrame *Panel1 = nullptr;
    QLabel *LabelCaption = nullptr;
    QLabel *Image1 = nullptr;
    QFrame *Panel2 = nullptr;
    QPushButton *Button1 = nullptr;
    QFrame *Infos = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *InfoText = nullptr;
    QFrame *PanelError = nullptr;
    QLabel *LabelError = nullptr;
    QLabel *InfoNote = nullptr;
    QLabel *Label1 = nullptr;
    QFrame *PanelDates = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *LabelDates = nullptr;
    QFrame *PanelCount0 = nullptr;
    QLabel *LabelCount0 = nullptr;
    QLabel *Image4 = nullptr;
    QPushButton *Button4 = nullptr;
    QFrame *PanelCount1 = nullptr;
    QLabel *LabelCount1 = nullptr;
    QLabel *Image2 = nullptr;
    QPushButton *Button2 = nullptr;
    QFrame *PanelCount2 = nullptr;
    QLabel *LabelCount2 = nullptr;
    QLabel *Image3 = nullptr;
    QPushButton *Button3 = nullptr;
    QFrame *PanelCountOtherDeleted = nullptr;
    QLabel *LabelCountOtherDeleted = nullptr;
    QLabel *Image6 = nullptr;
    QPushButton *Button6 = nullptr;
    QFrame *PanelIgnored = nullptr;
    QLabel *LabelIgnored = nullptr;
    QLabel *Image5 = nullptr;
    QPushButton *Button5 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildControls();
    QFrame *AddCountPanel(QWidget *parent, const QString &number, const QString &image,
        const QString &button, QLabel *&Label, QLabel *&Image, QPushButton *&Button,
        TSyncFindType Find);
    void FormShow();
    void ShowTypeAndStatus();
    void ShowDates(bool DebugFlag);
    void ShowCounts();
    void FitHeight();

    TSyncFindType FFind = syncFindNone;
    TSyncTreeData *FItem = nullptr;
    TSyncShowFindDataPanel FOnShowFindDataPanel;
    TTranslateHandler FTranslateHandler;
};

} // namespace synchronisation
