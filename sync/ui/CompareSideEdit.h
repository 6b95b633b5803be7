#pragma once

#include <QColor>
#include <QVariant>

#include <functional>
#include <memory>

class QWidget;

namespace synchronisation {

// The kind of a compared field and the edit shown for it on each side.
enum TCompareType { compText, compMemo, compRich, compDate, compTime, compNum, compPic };

// One side's edit of a compared field: the widget (owned by the panel it is made in, freed
// with this object) and its value in the field's own type. Text kinds give a QString (the
// rich edit its RTF, unchanged while the user has not edited it), dates a QDate, times a
// QTime, numbers an int, pictures what was put in; an empty date, time or number is null.
class TCompareSideEdit
{
public:
    virtual ~TCompareSideEdit();

    // Makes the edit of Kind in Parent; OnEllipsis runs on a click of a text or memo edit's
    // ellipsis button.
    static std::unique_ptr<TCompareSideEdit> Create(
        TCompareType Kind, QWidget *Parent, std::function<void()> OnEllipsis);

    QWidget *Widget() const { return FWidget; }
    virtual QVariant Value() const = 0;
    virtual void SetValue(const QVariant &Value) = 0;
    virtual void SetReadOnly(bool Value) = 0;
    // Shown text for the memo editor (text and memo kinds).
    virtual QString Text() const { return Value().toString(); }
    void SetBackground(const QColor &Colour);

protected:
    explicit TCompareSideEdit(QWidget *Widget);

private:
    QWidget *FWidget;
};

// Longest text of a one-line field and most digits of a number field (an int holds them all).
constexpr int CompareTextMaxLength = 255;
constexpr int CompareNumMaxDigits = 9;

} // namespace synchronisation
