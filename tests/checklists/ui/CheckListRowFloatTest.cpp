#include "checklists/model/CheckListNode.h"
#include "checklists/ui/CheckListItemTree.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichFormats.h"
#include "platform/richtext/RtfWriter.h"
#include "tests/checklists/ui/PageTestFixture.h"
#include "tests/platform/richtext/FloatSamples.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace pagetest {

namespace {

using namespace platform::richtext;

// A paragraph of text with a red picture of 150 x 120 pixels floating at Left twips from the
// text's left edge, text on both sides of it.
QString textWithFloat(int Left)
{
    RichDocument doc;
    QTextCursor cursor(doc.body());
    floatsample::insertRedPicture(doc, cursor, floatsample::placed(403, Left, 0));
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat plain;
    plain.setFont(QFont(QStringLiteral("Arial"), 10));
    cursor.insertText(QStringLiteral("Die Begehung der Baustelle ergab folgende Punkte, die bis zur "
                                     "naechsten Begehung zu erledigen sind: die Absturzsicherung am "
                                     "Treppenhaus fehlt und das Material liegt im Fluchtweg."),
        plain);
    return QString::fromLatin1(RtfWriter::write(doc));
}

QRect redBox(const QImage &Image, const QRect &Within)
{
    QRect box;
    for (int y = Within.top(); y <= Within.bottom(); ++y) {
        for (int x = Within.left(); x <= Within.right(); ++x) {
            const QColor c = Image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace

// A rich-text entry of the list page draws its floating picture where the editor and print
// place it, with the text flowing on both sides, and its row is as high as the picture
// reaches.
TEST_F(PageTest, RichTextRowsDrawFloatingPicturesAtTheirPlace)
{
    auto page = openDesign();
    TCheckListNode *intro = nullptr;
    for (TTreeListNode *node : page->Tree()->Nodes().AllNodes()) {
        auto *row = static_cast<TCheckListNode *>(node);
        if (row->ItemType() == citIntroText)
            intro = row;
    }
    ASSERT_TRUE(intro);
    constexpr int Left = 3000; // twips: 200 pixels
    intro->SetValue(1, textWithFloat(Left));
    page->resize(1100, 700);
    page->show();
    QCoreApplication::processEvents();
    page->TreeResize();
    page->Tree()->doItemsLayout();
    QCoreApplication::processEvents();

    const QRect cell = page->Tree()->visualRect(page->Tree()->ListModel()->IndexOf(intro, 1));
    ASSERT_FALSE(cell.isEmpty());
    const QImage shot = page->Tree()->viewport()->grab().toImage().convertToFormat(
        QImage::Format_RGB32);
    shot.copy(cell).save(
        QDir(testsupport::artifactsDir(QStringLiteral("richtext"))).filePath(
            QStringLiteral("list-row-float.png")));
    const QRect box = redBox(shot, cell & shot.rect());
    ASSERT_FALSE(box.isEmpty());
    EXPECT_NEAR(box.width(), 150, 2);
    EXPECT_NEAR(box.height(), 120, 2);
    // the picture's left edge lies Left from the text's (the document margin in from the cell)
    EXPECT_GE(box.left() - cell.left(), twipsToPx(Left));
    EXPECT_LE(box.left() - cell.left(), twipsToPx(Left) + 8);
    // the row holds the whole picture
    EXPECT_GE(cell.bottom(), box.bottom());
    // text on both sides of the picture, at its heights
    int darkLeft = 0, darkRight = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = cell.left(); x < box.left() - 2; ++x)
            darkLeft += qGray(shot.pixel(x, y)) < 100;
        for (int x = box.right() + 3; x <= qMin(cell.right(), shot.width() - 1); ++x)
            darkRight += qGray(shot.pixel(x, y)) < 100;
    }
    EXPECT_GT(darkLeft, 20);
    EXPECT_GT(darkRight, 20);
}

} // namespace pagetest
