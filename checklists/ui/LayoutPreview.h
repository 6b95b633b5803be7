#pragma once

#include <QScrollArea>

#include <memory>

class QLabel;

namespace platform::richtext {
class RichDocument;
}

namespace checklists {

// The row-layout editor's preview: holds the document a print context writes into and shows
// its first page scaled to the view's width, from the top of the body down. Read-only.
class TLayoutPreview : public QScrollArea
{
    Q_OBJECT
public:
    explicit TLayoutPreview(QWidget *Parent = nullptr);
    ~TLayoutPreview() override;

    platform::richtext::RichDocument &Document() const { return *FDocument; }
    // Draws the document again (after a build or a change of size).
    void UpdateView();

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    std::unique_ptr<platform::richtext::RichDocument> FDocument;
    QLabel *FPage;
};

} // namespace checklists
