// The comparison tree's cell drawing on rows bound from a checklist database and an app
// database: which state icon a status cell shows, folder rows drawn as text, and the greyed
// local-only rows beside a read-only other side. Cells are painted into images with a palette
// of pure colours, so that the colour a text was drawn in can be told from its pixels.
#include "SyncTreeFixture.h"
#include "SyncTreeRowAccess.h"

#include "sync/core/SyncTreeNode.h"
#include "sync/ui/SyncTreeDelegate.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace synctreetest;

namespace {

const QColor Base(255, 255, 255);
const QColor TextColour(255, 0, 0);
const QColor GreyedText(0, 0, 255);
const QColor ButtonTextColour(0, 160, 0);

QPalette purePalette()
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Base, Base);
    palette.setColor(QPalette::Active, QPalette::Text, TextColour);
    palette.setColor(QPalette::Inactive, QPalette::Text, TextColour);
    palette.setColor(QPalette::Disabled, QPalette::Text, GreyedText);
    palette.setColor(QPalette::Active, QPalette::ButtonText, ButtonTextColour);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, ButtonTextColour);
    return palette;
}

// Pixels near a colour (anti-aliased text keeps its hue at its core).
int pixelsOf(const QImage &Image, const QColor &Colour)
{
    int count = 0;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x) {
            const QColor c = Image.pixelColor(x, y);
            if (std::abs(c.red() - Colour.red()) < 60 && std::abs(c.green() - Colour.green()) < 60
                && std::abs(c.blue() - Colour.blue()) < 60)
                ++count;
        }
    return count;
}

int pixelsOtherThan(const QImage &Image, const QColor &Colour)
{
    int count = 0;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if (Image.pixelColor(x, y) != Colour)
                ++count;
    return count;
}

class SyncTreeCells : public ::testing::Test
{
protected:
    TreeFixture f;

    void SetUp() override
    {
        f.CreateAlike();
        f.Load();
        QApplication::processEvents();
        // The metrics come from the first cell drawn; every image here has that height.
        f.tree->Delegate()->CalcDrawMetrics(f.View()->visualRect(f.View()->model()->index(0, 0)));
    }

    // A record row below the first top row (not a folder row).
    TSyncTreeData *record() const { return f.root->Items(0)->Items(0); }
    TSyncTreeData *folder() const { return f.root->Items(0); }

    QSize cellSize() const { return QSize(150, f.tree->Delegate()->Metrics().H); }

    QImage blank() const
    {
        QImage image(cellSize(), QImage::Format_RGB32);
        image.fill(Base);
        return image;
    }

    // The cell of Row in Column as the view's paint would draw it.
    QImage paintCell(TSyncTreeData *Row, int Column)
    {
        f.Reveal(Row);
        QStyleOptionViewItem option;
        option.initFrom(f.View());
        option.rect = QRect(QPoint(0, 0), cellSize());
        option.palette = purePalette();
        option.font = f.View()->font();
        option.widget = f.View();
        QImage image = blank();
        QPainter painter(&image);
        f.tree->Delegate()->DrawTreeCell(painter, option, f.tree->IndexOf(Row->Node(), Column));
        return image;
    }

    // A status cell without text, so that only its icon is drawn.
    QImage statusIcon(TSyncTreeData *Row)
    {
        QImage image = blank();
        QPainter painter(&image);
        f.tree->Delegate()->DrawStatusCell(
            *Row, painter, QRect(QPoint(0, 0), cellSize()), QString(), purePalette());
        return image;
    }
    QImage stateImage(int Index)
    {
        QImage image = blank();
        QPainter painter(&image);
        f.tree->Delegate()->DrawStateIcon(painter, QRect(QPoint(0, 0), cellSize()), Index);
        return image;
    }
};

TEST_F(SyncTreeCells, StatusIconByPriority)
{
    struct Case
    {
        const char *name;
        TSyncItmStatus status;
        TSyncUnsupport unsupport;
        const char *note;
        int conflicts, ignored;
        int icon; // -1: none
    } cases[] = {
        { "conflicts and ignored rows below", syncItmStat_ChangedLocal, syncUnsupported_Unknown, "",
            2, 3, 8 },
        { "ignored rows below", syncItmStat_ChangedLocal, syncUnsupported_Unknown, "", 0, 3, 18 },
        { "nothing below", syncItmStat_ChangedLocal, syncUnsupported_Unknown, "", 0, 0, -1 },
        { "not supported with a note", syncItmStat_Unsupported, syncUnsupported_GuID, "Notiz", 2, 3,
            21 },
        { "not supported, in use", syncItmStat_Unsupported, syncUnsupported_InUse, "", 2, 0, 21 },
        { "not supported, neither: like any row", syncItmStat_Unsupported, syncUnsupported_GuID, "",
            2, 0, 8 },
        { "not supported, neither, ignored below", syncItmStat_Unsupported, syncUnsupported_GuID,
            "", 0, 1, 18 },
        { "a note without not supported", syncItmStat_ChangedLocal, syncUnsupported_Unknown,
            "Notiz", 0, 0, -1 },
    };
    TSyncTreeData *row = record();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RowAccess::SetStatus(row, c.status);
        RowAccess::SetUnsupport(row, c.unsupport);
        RowAccess::SetNote(row, QString::fromUtf8(c.note));
        RowAccess::SetCounts(row, c.conflicts, c.ignored);
        const QImage drawn = statusIcon(row);
        EXPECT_EQ(drawn, c.icon < 0 ? blank() : stateImage(c.icon));
    }
}

// Folder rows (the top rows of the checklist data) show neither status nor buttons: their
// status and selection cells are drawn as text cells.
TEST_F(SyncTreeCells, FolderRowsDrawStatusAndSelectionAsText)
{
    for (TSyncTreeData *row : { folder(), record() }) {
        RowAccess::SetButtons(row, sbOne, true, false);
        RowAccess::SetButtonTexts(row, QStringLiteral("Auswählen"), QString());
        RowAccess::SetCounts(row, 1, 0);
        row->Node()->SetText(2, QStringLiteral("verschieden"));
    }
    const QImage folderSel = paintCell(folder(), TSyncCompareTree::colSel);
    EXPECT_EQ(folderSel, blank()) << "no button on a folder row";
    const QImage folderStatus = paintCell(folder(), TSyncCompareTree::colStatus);
    EXPECT_GT(pixelsOf(folderStatus, TextColour), 0) << "the status as plain text";
    EXPECT_EQ(pixelsOf(folderStatus, ButtonTextColour), 0);

    EXPECT_GT(pixelsOtherThan(paintCell(record(), TSyncCompareTree::colSel), Base), 0)
        << "the record row draws its button";
    const QImage recordStatus = paintCell(record(), TSyncCompareTree::colStatus);
    EXPECT_GT(pixelsOf(recordStatus, ButtonTextColour), 0);
    EXPECT_EQ(pixelsOf(recordStatus, TextColour), 0);
}

// A row only on the host, beside a read-only other side: greyed name, no status text.
TEST_F(SyncTreeCells, LocalOnlyRowsBesideAReadOnlySideAreGreyed)
{
    TSyncTreeData *row = record();
    ASSERT_TRUE(row->IsUseable());
    RowAccess::SetButtons(row, sbNone, false, false);
    row->Node()->SetText(2, QStringLiteral("nur lokal"));
    struct Case
    {
        const char *name;
        TSyncItmStatus status;
        bool readOnly;
        bool greyed;
    } cases[] = {
        { "local only, read-only side", syncItmStat_OnlyLocal, true, true },
        { "local only, writable side", syncItmStat_OnlyLocal, false, false },
        { "changed, read-only side", syncItmStat_ChangedLocal, true, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RowAccess::SetStatus(row, c.status);
        f.readOnly = c.readOnly;
        const QImage name = paintCell(row, TSyncCompareTree::colName);
        EXPECT_EQ(pixelsOf(name, GreyedText) > 0, c.greyed);
        EXPECT_EQ(pixelsOf(name, TextColour) > 0, !c.greyed);
        const QImage status = paintCell(row, TSyncCompareTree::colStatus);
        EXPECT_EQ(pixelsOf(status, ButtonTextColour) > 0, !c.greyed) << "status text";
    }
    f.readOnly = false;
}

} // namespace
