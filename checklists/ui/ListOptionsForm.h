#pragma once

#include "checklists/model/ChecklistSchema.h"
#include "checklists/texts/Language.h"

#include <QDate>
#include <QDialog>
#include <QToolButton>

#include <cstdint>
#include <functional>
#include <memory>

class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace platform::richtext {
class RichDocument;
} // namespace platform::richtext

namespace checklists {

class TCheckListBasePage;
class TPrintContext;
class TListInfos;
class TStruktureItemNode;

// A stored colour ($00BBGGRR) and a Qt colour.
QColor ColorFromStored(int32_t Value);
int32_t StoredFromColor(const QColor &Value);

// A colour box: shows its colour, offers the custom colours, the full colour dialog and the
// way back to its default. Holds the colour as $00BBGGRR.
class TColorEdit : public QToolButton
{
    Q_OBJECT
public:
    explicit TColorEdit(QWidget *Parent = nullptr);

    int32_t Value() const { return FValue; }
    // Sets the colour without reporting a change.
    void SetValue(int32_t Value);
    // The user's choice: sets the colour and reports a change when it differs.
    void Choose(int32_t Value);
    void SetDefault(int32_t Value) { FDefault = Value; }
    int32_t Default() const { return FDefault; }
    // The colours the box offers by name.
    void SetCustomColors(const QList<QPair<QString, int32_t>> &Colors);

signals:
    void ValueChanged();

private:
    void rebuildMenu();
    void paintSwatch();

    int32_t FValue = 0;
    int32_t FDefault = 0;
    QList<QPair<QString, int32_t>> FCustom;
};

// The modal dialog with the properties of one list: page format, fill date, the three header
// colours and, for a filled list, the design it comes from. ShowListOptions fills it from a
// page, shows it and writes the accepted values back into the page's list settings, which the
// page stores at its Save. Created once and shown any number of times. Main thread only.
class TListOptionsForm : public QDialog
{
    Q_OBJECT
public:
    // The results of "Show": apply the changes and open the design, or discard them and
    // open it.
    enum { ResultApplyAndOpen = 14, ResultDiscardAndOpen = 13 };

    explicit TListOptionsForm(QWidget *Parent = nullptr);
    ~TListOptionsForm() override;

    // Shows the dialog for the page and takes its answer over; returns the modal result.
    int ShowListOptions(TCheckListBasePage &Page);

    // The design's structure node by list ID (none when it does not exist), and opening it
    // with the page's alternate highlight text; set by the main window.
    std::function<TStruktureItemNode *(int64_t ListID)> FindDesign;
    std::function<void(TStruktureItemNode *Design, const QString &Highlight)> OpenDesign;

    bool WasChanged() const { return FWasChanged; }
    // The print builder on the hidden editor that carries the page format.
    TPrintContext &PrintContext() const { return *FContext; }

    QLabel *HeaderText = nullptr;
    QTabWidget *PageControl = nullptr;
    QWidget *TabGeneral = nullptr;
    QGroupBox *PageSetupGroup = nullptr;
    QLabel *PageSetupLabel = nullptr;
    QPushButton *PageSetupButton = nullptr;
    QGroupBox *FillDateGroup = nullptr;
    QLabel *ListDateLabel = nullptr;
    QDateEdit *DateEdit = nullptr;
    QToolButton *TodayButton = nullptr;
    QGroupBox *ColorsGroup = nullptr;
    QLabel *ColorsLabel = nullptr;
    QLabel *Color0Label = nullptr;
    QLabel *Color1Label = nullptr;
    QLabel *Color2Label = nullptr;
    TColorEdit *Color0Edit = nullptr;
    TColorEdit *Color1Edit = nullptr;
    TColorEdit *Color2Edit = nullptr;
    QGroupBox *TemplateGroup = nullptr;
    QLabel *TemplateHeaderLabel = nullptr;
    QLabel *TemplateValueLabel = nullptr;
    QPushButton *TemplateOpenButton = nullptr;
    QPushButton *ButtonAccept = nullptr;
    QPushButton *ButtonCancel = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void retranslate();
    void pageSetupButtonClick();
    void templateOpenButtonClick();
    void showPaperName();

    // The hidden editor that carries the page format (A4 by default), and its builder.
    std::unique_ptr<platform::richtext::RichDocument> PageEdit;
    std::unique_ptr<TPrintContext> FContext;
    TCopyState FCopyState = csItem;
    bool FWasChanged = false;
    // The day the date box showed when the dialog opened.
    QDate FShownDate;
    TTranslateHandler FTranslate;
};

} // namespace checklists
