#include "checklists/ui/RichTextEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace checklists;

namespace {

class PastingEdit : public TRichTextEdit
{
public:
    void insert(const QMimeData *source) { insertFromMimeData(source); }
};

// Data that offers no format at all, as an empty clipboard hands it out, changes nothing;
// offered text still arrives.
TEST(RichTextEditPaste, DataWithoutAnyFormatChangesNothing)
{
    PastingEdit edit;
    edit.clearContent();
    QTextCursor(edit.document()).insertText(QStringLiteral("Mängel: keine"));

    QMimeData empty;
    edit.insert(&empty);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("Mängel: keine"));

    QApplication::clipboard()->clear();
    edit.paste();
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("Mängel: keine"));

    QMimeData text;
    text.setText(QStringLiteral("Geländer fehlt, "));
    QTextCursor start(edit.document());
    edit.setTextCursor(start);
    edit.insert(&text);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("Geländer fehlt, Mängel: keine"));
}

} // namespace

// Pasted HTML whose table border is far beyond any page (as a damaged clipboard may hold)
// is measured as too high for the page and taken back, not turned into a wrong height.
TEST(RichTextEditPaste, ATableBorderBeyondAnyPageIsRefused)
{
    PastingEdit edit;
    edit.clearContent();
    QTextCursor(edit.document()).insertText(QStringLiteral("Mängel: keine"));
    QMimeData html;
    html.setHtml(QStringLiteral("<p>Ersatz</p><table border=") + QString(46, QLatin1Char('5'))
        + QStringLiteral("1><tr><td rowspan=2>a</td><td>b</td></tr></table>"));
    edit.insert(&html);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("Mängel: keine"));
}
