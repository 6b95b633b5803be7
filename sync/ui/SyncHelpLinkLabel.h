#pragma once

#include <QLabel>

#include <functional>

namespace synchronisation {

// A help link: a plain-text label with the hand cursor whose Tag is the help ID; a left
// click calls OnClick with the label.
class TSyncHelpLinkLabel : public QLabel
{
public:
    TSyncHelpLinkLabel(const QString &Name, int Tag, const QString &Text, QWidget *parent);

    int Tag() const { return FTag; }
    std::function<void(TSyncHelpLinkLabel *)> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int FTag;
};

} // namespace synchronisation
