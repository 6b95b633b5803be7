#pragma once

#include <QWidget>

class QLabel;

namespace checklists {

// The small borderless window shown while the program starts: a picture and, along its
// bottom edge, the current start-up step. Owned and freed by the start-up routine.
class TfrmSplash : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget *parent = nullptr);

    QString LabelCaption() const;
    // Sets the step text and paints it at once (no event loop runs during the start).
    void SetLabelCaption(const QString &Value);
    // Shows or hides the window; a shown window is painted at once.
    void SetVisibleTemporary(bool pVisible);

private:
    QLabel *ImgSplash;
    QLabel *cxlblCaption;
};

} // namespace checklists
