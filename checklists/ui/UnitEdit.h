#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;

namespace checklists {

// A length box of the format dialogs: holds twips and shows them in a unit the user can
// switch (cm, inch, pt, or lines where 240 twips are one line). The box may be undefined
// (empty): then it still carries a value, and it remembers whether the user emptied it.
// Values set by code are kept as they are; the user's input is held to the minimum.
class UnitEdit : public QWidget
{
    Q_OBJECT
public:
    enum Unit { Cm = 0, Inch, Pt, Multiple };

    explicit UnitEdit(QWidget *parent = nullptr, bool allowMultiple = false);

    int value() const { return FValue; }
    bool isDefined() const { return FDefined; }
    bool userEmptied() const { return FEmptied; }
    Unit unit() const { return FUnit; }

    void setValue(int twips); // defined
    // Undefined, carrying value; clears the emptied mark.
    void setUndefined(int twips = 0);
    void setUnit(Unit unit);
    void setMinimum(int twips) { FMinimum = twips; }

    QLineEdit *lineEdit() const { return FEdit; }
    QComboBox *unitBox() const { return FUnitBox; }

    static double unitTwips(Unit unit);

signals:
    void valueChanged();
    void unitChanged(checklists::UnitEdit::Unit unit);

private:
    void showValue();
    void onTextEdited(const QString &text);

    QLineEdit *FEdit;
    QComboBox *FUnitBox;
    int FValue = 0;
    int FMinimum = -1000000;
    bool FDefined = false;
    bool FEmptied = false;
    Unit FUnit = Cm;
};

} // namespace checklists
