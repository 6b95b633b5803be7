/*
 * Checks that a ticked check box comes out on the page as a square of the context's CheckSize. The
 * fixture keeps a layout with a main and a check column, an entry tree and a document in memory;
 * UpdateOutput writes the tree into the document and a Paginator renders page 0 to an image. The
 * four state pictures are plain colours, so the box is found by scanning the page for red pixels
 * and measuring their bounds.
 */
#include "checklists/model/BoolsHash.h"
#include "checklists/model/CheckListItemNode.h"
#include "checklists/model/ListInfos.h"
#include "checklists/model/ListLayout.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/model/StruktureTree.h"
#include "checklists/print/PrintContext.h"
#include "platform/richtext/Paginator.h"
#include "tests/checklists/model/RowTestFixture.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

namespace {

using namespace checklists;
using platform::richtext::RichDocument;

const QUuid YesID(QStringLiteral("{0c000001-0000-4000-8000-000000000001}"));

QImage filled(QColor Color)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Color);
    return image;
}

// A ticked check box printed in a cell much wider than the box keeps its own size.
class CheckBoxSizeTest : public rowtest::RowTestBase
{
protected:
    void SetUp() override
    {
        RowTestBase::SetUp();
        FInfos.StruktureType = 5;
        FInfos.CopyState = csCopy;
        FInfos.ListName = QStringLiteral("Abnahme");
        auto layout = std::make_unique<TListLayout>(&FInfos, QString(), QStringLiteral("Test"));
        rowtest::addColumn(layout.get(), QUuid(), lctMain, 60, QStringLiteral("Kriterium"));
        rowtest::addColumn(layout.get(), YesID, lctBool, 30, QStringLiteral("Ja"));
        layout->Init();
        // The raw pointer is taken before the move, because the unique_ptr is empty afterwards.
        // add() hands it to entries and table heads.
        FLayout = layout.get();
        FInfos.LayoutList()->Insert(std::move(layout));
        FSource.LayoutList = FInfos.LayoutList();
        FSource.Tree = &FTree;
    }

    TCheckListItemNode *add(TCheckItemType Type, const QString &Text)
    {
        auto *row = rowtest::addRow(FTree.Root(), &FInfos, Type,
            Type == citEntry || Type == citTableHeader ? FLayout : nullptr);
        row->SetText(Text);
        return row;
    }

    // Bounds of the pure red pixels of the page (the ticked box is drawn solid red).
    static QRect redBounds(const QImage &Page)
    {
        // A default QRect is null and uniting it with a pixel gives just that pixel, so the first
        // hit needs no special case. Without a hit the result stays empty.
        QRect bounds;
        for (int y = 0; y < Page.height(); ++y) {
            for (int x = 0; x < Page.width(); ++x) {
                const QColor c = Page.pixelColor(x, y);
                // Thresholds instead of an exact colour let slightly blended edge pixels count as
                // part of the box.
                if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                    bounds |= QRect(x, y, 1, 1);
            }
        }
        return bounds;
    }

    TListInfos FInfos;
    TListLayout *FLayout = nullptr;
    TTreeList FTree;
    RichDocument FDocument;
    TBoolImages FImages { filled(Qt::red), filled(Qt::blue), filled(Qt::green),
        filled(Qt::yellow) };
    // Takes the document, settings and pictures declared above, so it has to stay below them:
    // members are initialised in declaration order.
    TPrintContext FContext { FDocument, &FInfos, &FImages };
    TPrintSource FSource;
};

TEST_F(CheckBoxSizeTest, TickedBoxIsCheckSizeSquareOnThePage)
{
    add(citTableHeader, QString());
    auto *row = add(citEntry, QStringLiteral("Wand"));
    row->Bools().SetValue(YesID, true);
    FContext.UpdateOutput(FSource, false, false);

    platform::richtext::Paginator paginator(FDocument);
    paginator.setRowHeightsHonoured(false);
    ASSERT_EQ(paginator.PageCount(), 1);
    const qreal dpi = 300;
    const QImage page = paginator.RenderPage(0, dpi);
    EXPECT_TRUE(page.save(
        testsupport::artifactsDir(QStringLiteral("print")) + QStringLiteral("/check-box.png")));

    const QRect box = redBounds(page);
    ASSERT_FALSE(box.isEmpty()) << "no ticked box on the page";
    const qreal expected = FContext.CheckSize / 1440.0 * dpi; // 0.4 cm: about 47 pixels
    // 227 twips at 300 dpi are 47.3 pixels, so 46 to 49 pass.
    EXPECT_NEAR(box.width(), expected, 2.0);
    EXPECT_NEAR(box.height(), expected, 2.0);
}

} // namespace
