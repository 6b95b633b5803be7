/*
 * Edits a length that is held in whole twips while the text field shows it converted to the chosen
 * unit. Values from code pass through the setters and are written to the field; typed text goes
 * the other way, is parsed, rounded and limited, and is then announced by a signal. The twips stay
 * the reference, so switching the unit only changes the display.
 */
#include "checklists/ui/UnitEdit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>

#include <cmath>

namespace checklists {

UnitEdit::UnitEdit(QWidget *parent, bool allowMultiple)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    FEdit = new QLineEdit(this);
    FEdit->setObjectName(QStringLiteral("Value"));
    FUnitBox = new QComboBox(this);
    FUnitBox->setObjectName(QStringLiteral("Unit"));
    // The entries follow the order of the Unit enum, because the combo index is cast to Unit and
    // back.
    FUnitBox->addItems({ QStringLiteral("cm"), QStringLiteral("in"), QStringLiteral("pt") });
    if (allowMultiple)
        FUnitBox->addItem(QStringLiteral("×"));
    layout->addWidget(FEdit, 1);
    layout->addWidget(FUnitBox);
    // textEdited fires for user input only, so the setText in showValue does not come back here as
    // an edit.
    connect(FEdit, &QLineEdit::textEdited, this, &UnitEdit::onTextEdited);
    connect(FUnitBox, &QComboBox::activated, this, [this](int index) {
        setUnit(Unit(index));
        emit unitChanged(FUnit);
    });
    showValue();
}

double UnitEdit::unitTwips(Unit unit)
{
    switch (unit) {
    case Cm:
        return 566.929;
    case Inch:
        return 1440;
    case Pt:
        return 20;
    case Multiple:
        break;
    }
    return 240;
}

// Emits no valueChanged and does not apply FMinimum; only typed input does both.
void UnitEdit::setValue(int twips)
{
    FValue = twips;
    FDefined = true;
    FEmptied = false;
    showValue();
}

void UnitEdit::setUndefined(int twips)
{
    FValue = twips;
    FDefined = false;
    FEmptied = false;
    showValue();
}

void UnitEdit::setUnit(Unit unit)
{
    FUnit = unit;
    FUnitBox->setCurrentIndex(int(unit));
    showValue();
}

void UnitEdit::showValue()
{
    if (!FDefined) {
        FEdit->clear();
        return;
    }
    // 850 twips in cm give 850 / 566.929 = 1.499, shown with two decimals as 1.50.
    const double shown = FValue / unitTwips(FUnit);
    FEdit->setText(QLocale().toString(shown, 'f', FUnit == Cm || FUnit == Inch ? 2 : 1));
}

void UnitEdit::onTextEdited(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        // FValue keeps the last number, so value() still returns it while isDefined() is false.
        FDefined = false;
        FEmptied = true;
        emit valueChanged();
        return;
    }
    bool ok = false;
    double number = QLocale().toDouble(trimmed, &ok);
    if (!ok)
        number = QLocale::c().toDouble(QString(trimmed).replace(u',', u'.'), &ok);
    if (!ok)
        return; // keeps the last valid value until the input reads as a number
    // Typing 1.5 in cm gives 850.39, stored as 850. The field is not rewritten, even when the
    // minimum takes effect, so the typing is not disturbed.
    FValue = qMax(FMinimum, int(std::lround(number * unitTwips(FUnit))));
    FDefined = true;
    FEmptied = false;
    emit valueChanged();
}

} // namespace checklists
