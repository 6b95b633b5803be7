#pragma once

#include "plan/exchange/DxfDefs.h"
#include "plan/exchange/DxfHelpClass.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace plan::exchange {

// The settings dialog of a CAD import or export: grouping, scaling variant, the drawing's
// unit and the scale. It works on a copy of the caller's options and hands them back on
// request. The widgets carry the names the exchange's tests look for; the dialog owns them.
class TFormExpImpEinst : public QDialog
{
public:
    explicit TFormExpImpEinst(QWidget *parent = nullptr);

    int Language = 0; // 1 English, anything else German
    int m_iDlgMode = 0; // 1 import, 2 export
    TRecDxfImpExpOpt m_recDxfImpExpOpt;
    TZok_DxfHelpClass m_zokDxfHelpClass;

    void InitComboBoxValues();
    void SetDialogMode(int iMode);
    void SetImportValues(const TRecDxfImpExpOpt &rec);
    int GetImportValues(TRecDxfImpExpOpt &rec);
    void SetExportValues(const TRecDxfImpExpOpt &rec);
    int GetExportValues(TRecDxfImpExpOpt &rec);
    // The English texts for Language 1; German stays otherwise.
    void Translate();

    // The radio group's chosen item.
    int RadioItemIndex() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void radioChanged();
    void pageChanged();

    QFrame *FPanelGroup;
    QCheckBox *cxCheckBox1;
    QGroupBox *cxRadioGroup1;
    QButtonGroup *FRadioItems;
    QRadioButton *FItem0, *FItem1;
    QFrame *PanelKopfImport;
    QLabel *cxLabelMasseinheit, *cxLabelMassstab;
    QComboBox *cxComboBoxMasseinheiten, *cxCbxAuswahlMassstab;
    QFrame *PanelHidden;
    QStackedWidget *cxPageControl1;
    QFrame *PanelKopfExport;
    QLabel *cxLabelMasseinheitExport;
    QPushButton *cxButtonAbbrechen, *cxButtonOK;
};

} // namespace plan::exchange
