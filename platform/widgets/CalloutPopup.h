#pragma once

#include <QFrame>
#include <QPointer>

namespace platform::widgets {

// A balloon that points at a rectangle of another widget and shows one content widget
// (not owned; it is parented to the balloon while shown). Hides on a click outside it or
// when closed; Hidden follows every hide.
class CalloutPopup : public QFrame
{
    Q_OBJECT
public:
    explicit CalloutPopup(QWidget *parent = nullptr);

    void SetPopupControl(QWidget *content);
    QWidget *PopupControl() const { return FContent; }

    // Shows the balloon below the rectangle (in Owner's coordinates), its tip at the
    // rectangle's bottom centre, kept on Owner's screen.
    void Popup(QWidget *Owner, const QRect &Target);
    void ClosePopup();
    bool IsPopupVisible() const { return isVisible(); }

signals:
    void Hidden();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPointer<QWidget> FContent;
    int FTipX = 0;
};

} // namespace platform::widgets
