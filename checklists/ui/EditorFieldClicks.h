#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

class QTextCursor;

namespace checklists {

class TRichTextEdit;

// Makes the fields and hyperlinks in the block editor's text clickable: a click on a
// hyperlink opens it (web and mail addresses only) through the dialog service; a click on
// a field (placeholder, page number, page count) selects the whole field. The pointer
// shows a hand over both.
class TEditorFieldClicks : public QObject
{
    Q_OBJECT
public:
    explicit TEditorFieldClicks(TRichTextEdit *Edit, QObject *parent = nullptr);

    // The hyperlink at a point of the edit's viewport, empty for none.
    QString LinkAt(const QPoint &ViewportPos) const;
    // A cursor selecting the whole field at a point of the edit's viewport; a null cursor
    // when the point is not on a field.
    QTextCursor FieldAt(const QPoint &ViewportPos) const;
    // Whether a hyperlink is opened: only web and mail addresses, so that a text from
    // outside cannot start programs or open local files.
    static bool MayOpen(const QString &Url);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int characterAt(const QPoint &viewportPos) const;
    void open(const QString &url);

    TRichTextEdit *FEdit;
    QString FPressedLink;
    QPoint FPressPos;
    bool FHandCursor = false;
};

} // namespace checklists
