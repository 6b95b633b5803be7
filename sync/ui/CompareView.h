#pragma once

#include "sync/ui/CompareSideEdit.h"

#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace platform::widgets {
class TcxButtonMemo;
}

namespace synchronisation {

class TCompareView;
class TCompareStackPanel;
class TCompareSplitter;

// The summary of the chosen sides.
enum TCompareSide { compMixed, compAllLocal, compAllOther };

// One field of a compared record: the caption, the local and the other side's edit and the
// toggle between them (0 the local side wins, 1 the other; a read-only line's middle 1 means
// neither). The view owns its lines; a line owns its four controls and frees them with itself.
class TCompareLine
{
public:
    TCompareLine(TCompareView *View, TCompareType DataType, bool Indented, int Height);
    ~TCompareLine();
    TCompareLine(const TCompareLine &) = delete;
    TCompareLine &operator=(const TCompareLine &) = delete;

    // Puts the two values into the edits and remembers them as the values put in.
    void Apply(const QVariant &LocalValue, const QVariant &OtherValue);
    // The value chosen: the local one put in for a read-only line, else the edit the toggle
    // points to; null for a toggle in the middle.
    QVariant Value() const;
    bool LocalChanged() const;
    bool OtherChanged() const;

    QString Caption() const;
    void SetCaption(const QString &Text);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool IsReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);

    TCompareView *CompareView() const { return FView; }
    TCompareType DataType() const { return FDataType; }
    QWidget *LocalEdit() const;
    QWidget *OtherEdit() const;
    QLabel *CaptionLabel() const { return FCap; }
    QSlider *Toggle() const { return FTgl; }
    int TogglePosition() const;
    void SetTogglePosition(int Position);

private:
    friend class TCompareView;
    bool canToggle() const { return FEnabled && !FReadOnly; }
    void updateEdits();
    void updateToggle();

    TCompareView *FView;
    TCompareType FDataType;
    bool FEnabled = true;
    bool FReadOnly = false;
    std::unique_ptr<TCompareSideEdit> FLocal;
    std::unique_ptr<TCompareSideEdit> FOther;
    QVariant FLocalOldValue;
    QVariant FOtherOldValue;
    QLabel *FCap = nullptr;
    QSlider *FTgl = nullptr;
};

// Two versions of one record side by side, field by field: captions, the local record, the
// toggles and the other record from left to right, and a memo editor over the whole view for
// long texts. Knows nothing of records: its user adds the lines, puts the values in and reads
// back the chosen values and sides.
class TCompareView : public QWidget
{
    Q_OBJECT
public:
    using TMemoEvent = std::function<void(QObject *Sender, bool MemoVisible)>;

    // PixelsPerInch 0 takes the screen's.
    explicit TCompareView(QWidget *Parent = nullptr, int PixelsPerInch = 0);
    ~TCompareView() override;

    TCompareLine *AddLine(const QString &Caption, TCompareType DataType, bool Indented, int Height);
    TCompareLine *AddText(const QString &Caption, bool Indented);
    TCompareLine *AddDate(const QString &Caption, bool Indented);
    TCompareLine *AddTime(const QString &Caption, bool Indented);
    TCompareLine *AddNum(const QString &Caption, bool Indented);
    TCompareLine *AddMemo(const QString &Caption, bool Indented, int Height);
    TCompareLine *AddRich(const QString &Caption, bool Indented, int Height);
    TCompareLine *AddPic(const QString &Caption, bool Indented, int Height);
    // Raises EArgumentOutOfRangeException outside 0..LineCount()-1.
    TCompareLine *GetLine(int Index) const;
    int LineCount() const { return int(FLines.size()); }
    void ClearLines();

    TCompareSide SelectedSides() const;
    void ToggleAll(TCompareSide Side);
    void BalanceSizes();

    int ClientOffset() const { return FClientOffset; }
    double Balance() const { return FBalance; }
    void SetOnMemo(TMemoEvent Event) { FMemoEvent = std::move(Event); }
    bool IsMemoOpen() const;

    QLabel *LocalLabel() const { return FLabelLocal; }
    QLabel *LocalEditLabel() const { return FEditsLocal; }
    QLabel *OtherLabel() const { return FLabelOther; }
    QLabel *OtherEditLabel() const { return FEditsOther; }
    QPushButton *MemoSveButton() const { return FMemoSve; }
    QPushButton *MemoAbrButton() const { return FMemoAbr; }
    QWidget *LocalColumn() const;
    QToolButton *ToggleAllButton(int Column) const;
    platform::widgets::TcxButtonMemo *Memo() const { return FMemo; }

protected:
    void resizeEvent(QResizeEvent *Event) override;
    void changeEvent(QEvent *Event) override;

private:
    friend class TCompareLine;
    friend class TCompareSplitter;
    int scaled(int Pixels) const;
    void layoutColumns();
    void setLocalWidth(int Width);
    void splitterMoved(int LocalWidth);
    void openMemo(TCompareLine *Line, const TCompareSideEdit *Edit);
    void closeMemo(bool Apply);

    int FPixelsPerInch;
    int FClientOffset;
    double FBalance = 1;
    int FLocalWidth;
    TMemoEvent FMemoEvent;
    TCompareLine *FMemoLine = nullptr;
    std::vector<std::unique_ptr<TCompareLine>> FLines;

    QWidget *FPanelData;
    TCompareStackPanel *FPanelCaption;
    TCompareStackPanel *FPanelLocal;
    QLabel *FLabelLocal;
    QLabel *FEditsLocal;
    TCompareStackPanel *FPanelLocalEdits;
    TCompareSplitter *FSplitter;
    TCompareStackPanel *FPanelToggle;
    QWidget *FToggleAll;
    QToolButton *FToggleAllLocal;
    QToolButton *FToggleAllOther;
    TCompareStackPanel *FPanelToggleEdits;
    TCompareStackPanel *FPanelOther;
    QLabel *FLabelOther;
    QLabel *FEditsOther;
    TCompareStackPanel *FPanelOtherEdits;
    QFrame *FPanelMemo;
    platform::widgets::TcxButtonMemo *FMemo;
    QPushButton *FMemoSve;
    QPushButton *FMemoAbr;
};

} // namespace synchronisation
