// The tree quick-access menu: shortcut keys, the layout of its columns at the control's
// edges, keyboard focus moves, the actions' precedence, the look-ups by caption, the English
// captions and the hot row under the mouse.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/GraphicOps.h"
#include "plan/document/QuickMenu2.h"
#include "platform/canvas/Canvas.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

using namespace plan;
using namespace plantest;
using platform::canvas::TCanvas;

namespace {

struct TreeMenu : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    std::unique_ptr<TQuickMenu2> menu;
    QStringList ran;
    QImage image { 10, 10, QImage::Format_RGB32 };
    TCanvas canvas { &image };

    void SetUp() override
    {
        cad.SetClientSize(800, 600);
        fresh();
    }
    // A new menu whose items write their caption into `ran` when they run.
    void fresh()
    {
        menu = std::make_unique<TQuickMenu2>(&cad);
        menu->Initialize();
        menu->FSETHOTBYMOUSE = false;
        record(menu->Elements());
        ran.clear();
    }
    void record(TQuickMenu2ElementList &AList)
    {
        for (int i = 0; i < AList.Count(); ++i) {
            TQuickMenu2ElementBase *e = AList.GetItem(i);
            if (TQuickMenu2ElementList *g = e->AsList())
                record(*g);
            else
                e->CallBackProc = [this](TQuickMenu2ElementBase *s) { ran << s->FText; };
        }
    }
    std::uint8_t key(char AKey)
    {
        std::uint8_t result = 99;
        menu->HandleKeyDown(std::uint16_t(AKey), result);
        return result;
    }
    // The element at the path of captions (each searched in the column of the one before),
    // with every group on the way opened.
    TQuickMenu2ElementBase *open(const QStringList &APath)
    {
        TQuickMenu2ElementList *list = &menu->Elements();
        TQuickMenu2ElementBase *e = nullptr;
        for (const QString &caption : APath) {
            e = nullptr;
            for (int i = 0; i < list->Count() && !e; ++i)
                if (list->GetItem(i)->FText == caption) {
                    e = list->GetItem(i);
                    if (e->AsList())
                        list->Expand(i);
                }
            if (!e)
                return nullptr;
            if (e->AsList() && &caption != &APath.last())
                list = e->AsList();
        }
        return e;
    }
    void layout(QPoint APivot)
    {
        menu->Elements().CalculatePositions(canvas, APivot, true, 0);
    }
    QString focused() const { return menu->FocusedNode ? menu->FocusedNode->FText : QString(); }
    static QStringList captions(TQuickMenu2ElementList &AList)
    {
        QStringList result;
        for (int i = 0; i < AList.Count(); ++i) {
            result << AList.GetItem(i)->FText;
            if (TQuickMenu2ElementList *g = AList.GetItem(i)->AsList())
                result << captions(*g);
        }
        return result;
    }
    int textWidth(const QString &AText)
    {
        canvas.Font().Name = QStringLiteral("Segeo UI");
        canvas.Font().Style = 0;
        canvas.Font().SetSize(FontSizeAt96Dpi(8));
        return QFontMetrics(canvas.ToQFont()).horizontalAdvance(AText);
    }
};

// Shortcut letters open groups (2) and run items (1), the deepest open column first; of two
// equal letters in a list the first wins.
TEST_F(TreeMenu, KeysOpenGroupsAndRunItems)
{
    const struct
    {
        const char *Keys;
        std::vector<int> Results;
        const char *Ran;
    } cases[] = {
        { "OK1", { 2, 2, 1 }, "Kreis durch einen Punkt" },
        { "LF", { 2, 1 }, "Feuerwehrplan Schriftfelder" },
        { "LFF", { 2, 1, 1 }, "Feuerwehrplan Schriftfelder" },
        { "OWO", { 2, 2, 1 }, "Orthogonal" },
        { "OFBP", { 2, 2, 2, 1 }, "Befahrbare Flächen Polygon" },
        { "OFWH", { 2, 2, 2, 1 }, "Fluchtweg mit Pfeil Halbkreis" },
        { "OKA", { 2, 2, 1 }, "Raum" }, // no A under "Kreis": the column of "Objekt" answers
        // Nor under "Objekt": the root opens "Objekt" again, which keeps "Kreis" open.
        { "OKO1", { 2, 2, 2, 1 }, "Kreis durch einen Punkt" },
        { "Q", { 0 }, "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Keys);
        fresh();
        std::vector<int> results;
        for (const char *k = c.Keys; *k; ++k)
            results.push_back(key(*k));
        EXPECT_EQ(results, c.Results);
        EXPECT_EQ(ran.isEmpty() ? QString() : ran.last(), QString::fromUtf8(c.Ran));
        if (ran.size() > 1) {
            EXPECT_EQ(ran.first(), ran.last());
        }
    }
}

TEST_F(TreeMenu, EnterRunsTheFocusedItemAndArrowsAskForARedraw)
{
    EXPECT_EQ(key(13), 0) << "nothing focused";
    menu->FocusedNode = open({ "Auswahl", "Invertieren" });
    EXPECT_EQ(key(13), 1);
    EXPECT_EQ(ran, QStringList { QStringLiteral("Invertieren") });
    for (const int arrow : { 37, 38, 39, 40 })
        EXPECT_EQ(key(char(arrow)), 2) << arrow;
}

// The root column 100 px from the right edge sits flush with the edge less the scroll bar,
// and its groups open to the left; opened near the bottom it moves up so that its last row
// ends on the allowance. Rows are 20 px apart and 19 high, a group's column starts level
// with its row.
TEST_F(TreeMenu, ColumnsFitIntoTheControl)
{
    TQuickMenu2ElementList &root = menu->Elements();
    const int W = 800, H = 600, s = 17;
    open({ "Objekt", "Fluchtwege", "Fluchtwege" });
    layout(QPoint(W - 100, H - 10));
    const int w = root.GetWidth(canvas);
    ASSERT_GT(w, 100 - s);
    const auto *objekt = root.GetItem(1)->AsList();
    const auto *fluchtwege = objekt->GetItem(objekt->Count() - 1)->AsList();
    const auto *inner = fluchtwege->GetItem(0)->AsList();

    EXPECT_EQ(root.GetItem(0)->FArea.Left, W - w - s);
    EXPECT_EQ(root.GetItem(0)->FArea.Right, W - s - 1);
    EXPECT_EQ(root.GetItem(root.Count() - 1)->FArea.Bottom, H - s - 1);
    // Each open column lies left of the one that opened it and fits above the bottom.
    const TQuickMenu2ElementList *columns[] = { &root, objekt, fluchtwege, inner };
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        const TQuickMenu2ElementList &col = *columns[c];
        const int cw = col.GetWidth(canvas);
        for (int i = 0; i < col.Count(); ++i) {
            const auto &r = col.GetItem(i)->FArea;
            EXPECT_EQ(r.Right - r.Left, cw - 1);
            EXPECT_EQ(r.Bottom - r.Top, 19);
            if (i > 0) {
                EXPECT_EQ(r.Top, col.GetItem(i - 1)->FArea.Top + 20);
            }
        }
        EXPECT_LE(col.GetItem(col.Count() - 1)->FArea.Bottom, H - s - 1);
        if (c > 0) {
            EXPECT_EQ(col.GetItem(0)->FArea.Right + 1, columns[c - 1]->GetItem(0)->FArea.Left);
        }
    }

    // Rightward from the left, a group's column starts beside and level with its row.
    layout(QPoint(30, 40));
    EXPECT_EQ(root.GetItem(0)->FArea.Left, 30);
    EXPECT_EQ(root.GetItem(0)->FArea.Top, 40);
    EXPECT_EQ(objekt->GetItem(0)->FArea.Left, 30 + w);
    EXPECT_EQ(objekt->GetItem(0)->FArea.Top, root.GetItem(1)->FArea.Top);
}

// The width is the widest caption by the font's own metrics plus 45; a caption shorter (in
// characters) than one before it is not measured.
TEST_F(TreeMenu, WidthComesFromTheFontMetrics)
{
    const auto widest = [this](const TQuickMenu2ElementList &AList) {
        int result = 0;
        for (int i = 0; i < AList.Count(); ++i)
            result = std::max(result, textWidth(AList.GetItem(i)->FText));
        return result;
    };
    for (const char *group : { "Plan", "Objekt", "Fluchtwege", "Legende/Schriftfelder" }) {
        SCOPED_TRACE(group);
        auto *list = menu->Elements().FindByNameAll(QString::fromUtf8(group))->AsList();
        ASSERT_TRUE(list);
        EXPECT_EQ(list->GetWidth(canvas), widest(*list) + 45);
    }
    EXPECT_EQ(menu->Elements().GetWidth(canvas), widest(menu->Elements()) + 45);

    TQuickMenu2ElementList list(&cad, 1);
    list.Add(QStringLiteral("iiiiii"), 0);
    list.Add(QStringLiteral("WWWW"), 0);
    ASSERT_GT(textWidth(QStringLiteral("WWWW")), textWidth(QStringLiteral("iiiiii")));
    EXPECT_EQ(list.GetWidth(canvas), textWidth(QStringLiteral("iiiiii")) + 45);
    EXPECT_EQ(list.GetHeight(), 40);
}

// Focus moves at both ends of the root, into and out of groups and out of nested ones.
TEST_F(TreeMenu, FocusMoves)
{
    const struct
    {
        const char *Name;
        QStringList From;
        int Direction;
        const char *Focused;
        const char *Closed; // a group whose column the move closes
    } cases[] = {
        { "up at the root's top", { "Plan" }, 1, "Plan", nullptr },
        { "down at the root's end", { "Ansicht" }, 2, "Ansicht", nullptr },
        { "down in the root", { "Plan" }, 2, "Objekt", nullptr },
        { "up in the root", { "Objekt" }, 1, "Plan", nullptr },
        { "left in the root", { "Objekt" }, 3, "Objekt", nullptr },
        { "right into a group", { "Objekt" }, 4, "Linie", nullptr },
        { "right on an item", { "Auswahl", "Alles" }, 4, "Alles", nullptr },
        { "left out of a group", { "Objekt", "Linie" }, 3, "Objekt", nullptr },
        { "up out of a group", { "Objekt", "Linie" }, 1, "Plan", "Objekt" },
        { "down out of a group", { "Objekt", "Fluchtwege", "Fluchtweg mit Pfeil" }, 2,
            "Fluchtwege", "Fluchtwege" },
        { "down out of the last group", { "Ansicht", "Anpassen" }, 2, "Ansicht", "Ansicht" },
        { "down out of a nested group", { "Objekt", "Kreis", "Kreis mit Füllung" }, 2, "Ellipse",
            "Kreis" },
        { "up out of a nested first group",
            { "Objekt", "Fluchtwege", "Fluchtwege", "Fluchtbereich" }, 1, "Fluchtbereich",
            nullptr },
        { "down out of a nested last group",
            { "Objekt", "Fluchtwege", "Fluchtweg mit Pfeil", "Fluchtweg mit Pfeil Halbkreis" }, 2,
            "Fluchtweg mit Pfeil", "Fluchtweg mit Pfeil" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        fresh();
        TQuickMenu2ElementBase *from = open(c.From);
        ASSERT_TRUE(from);
        menu->FocusedNode = from;
        menu->MoveFocused(c.Direction);
        EXPECT_EQ(focused(), QString::fromUtf8(c.Focused));
        if (menu->FocusedNode != from && c.Direction != 3
            && (!c.Closed || focused() != QString::fromUtf8(c.Closed))) {
            EXPECT_TRUE(menu->FocusedNode->FHot);
        }
        if (c.Closed) {
            auto *g = menu->Elements().FindByNameAll(QString::fromUtf8(c.Closed))->AsList();
            EXPECT_FALSE(g->FExpanded);
            for (int i = 0; i < g->Count(); ++i)
                EXPECT_FALSE(g->GetItem(i)->FVisible) << i;
        }
    }
    // Right into a group opens it: its rows are shown and the first one is hot.
    fresh();
    menu->FocusedNode = open({ "Objekt", "Kreis" });
    menu->MoveFocused(4);
    auto *kreis = menu->Elements().FindByNameAll(QStringLiteral("Kreis"))->AsList();
    EXPECT_TRUE(kreis->FExpanded);
    EXPECT_TRUE(kreis->GetItem(3)->FVisible);
    EXPECT_EQ(focused(), QStringLiteral("Kreis durch einen Punkt"));
    // Without a focus nothing moves.
    fresh();
    menu->MoveFocused(2);
    EXPECT_EQ(menu->FocusedNode, nullptr);
}

// Only the first action that is set runs; the drawing mode only without any, and only on
// items, with the fill option of the item.
TEST_F(TreeMenu, ExecuteActionTakesTheFirstActionSet)
{
    const struct
    {
        bool Proc, Proc2, Anonym, Mode;
        const char *Ran;
    } cases[] = {
        { true, true, true, true, "proc" },
        { false, true, true, true, "proc2" },
        { false, false, true, true, "anonym" },
        { false, false, false, true, "mode" },
        { false, false, false, false, "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Ran);
        cad.SetOperationMode(omSelecting);
        cad.DefaultFillOptions.SolidFuellung = false;
        QStringList log;
        TQuickMenu2ElementList root(&cad, 0);
        TQuickMenu2ElementBase *item = root.Add(QStringLiteral("x"), u'X');
        if (c.Proc)
            item->CallBackProc = [&](TQuickMenu2ElementBase *s) {
                EXPECT_EQ(s, item);
                log << "proc";
            };
        if (c.Proc2)
            item->CallBackProc2 = [&] { log << "proc2"; };
        if (c.Anonym)
            item->CallBackAnonym = [&] { log << "anonym"; };
        if (c.Mode) {
            item->FOperationMode = omCircle;
            item->FFilled = true;
        }
        item->ExecuteAction();
        const bool modeRan = cad.OperationMode() == omCircle;
        if (modeRan)
            log << "mode";
        EXPECT_EQ(log.join(','), QString::fromUtf8(c.Ran));
        EXPECT_EQ(cad.DefaultFillOptions.SolidFuellung, modeRan);
    }
    TQuickMenu2ElementList root(&cad, 0);
    TQuickMenu2ElementList *group = root.AddGroup(QStringLiteral("g"), u'G');
    group->FOperationMode = omCircle;
    cad.SetOperationMode(omSelecting);
    group->ExecuteAction();
    EXPECT_EQ(cad.OperationMode(), omSelecting) << "a group sets no mode";
}

// FindByName returns items only, FindByNameAll groups too (the outer first), FindList the
// list and index of an element.
TEST_F(TreeMenu, LookUpsByCaption)
{
    TQuickMenu2ElementList &root = menu->Elements();
    EXPECT_EQ(root.FindByName(QStringLiteral("Kreis")), nullptr);
    EXPECT_EQ(root.FindByName(QStringLiteral("Objekt")), nullptr);
    EXPECT_EQ(root.FindByName(QStringLiteral("Nichts")), nullptr);
    for (const char *caption : { "Bogen", "Fluchtwege", "Löschwasser" }) {
        SCOPED_TRACE(caption);
        const QString text = QString::fromUtf8(caption);
        TQuickMenu2ElementBase *all = root.FindByNameAll(text);
        ASSERT_TRUE(all && all->AsList());
        TQuickMenu2ElementBase *item = root.FindByName(text);
        if (item) {
            EXPECT_EQ(item->AsList(), nullptr);
            EXPECT_EQ(item->FParent, all->AsList());
        }
    }
    // "Fluchtwege" holds only groups, its inner group of that name too.
    EXPECT_EQ(root.FindByName(QStringLiteral("Fluchtwege")), nullptr);
    EXPECT_EQ(root.FindByName(QStringLiteral("Fluchtbereich"))->FParent->FText,
        QStringLiteral("Fluchtwege"));

    int index = -1;
    TQuickMenu2ElementList *list = nullptr;
    TQuickMenu2ElementBase *zaun = root.FindByName(QStringLiteral("Zaun"));
    root.FindList(zaun, index, list);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(list, zaun->FParent);
    index = -1;
    TQuickMenu2ElementList other(&cad, 0);
    root.FindList(other.Add(QStringLiteral("x"), 0), index, list);
    EXPECT_EQ(index, -1);
}

TEST_F(TreeMenu, LocalizeTurnsGermanIntoEnglishOnce)
{
    const QStringList german = captions(menu->Elements());
    menu->Localize();
    EXPECT_EQ(captions(menu->Elements()), german) << "German stays German";

    cad.SetLanguage(lgEnglish);
    menu->Localize();
    const QStringList english = captions(menu->Elements());
    ASSERT_EQ(english.size(), german.size());
    const struct
    {
        const char *German;
        const char *English;
        int Count;
    } expected[] = { { "Bogen", "Arc", 2 }, { "Rechteck", "Rectangle", 2 },
        { "Fluchtwege", "Escape routes", 2 }, { "Löschwasser", "Water for fire fighting", 2 },
        { "Ellipse", "Ellipse", 2 }, { "Kreis", "Circle", 1 }, { "Plan", "Plan", 1 },
        { "Orthogonal", "Orthogonal", 1 }, { "Rahmen Laufkarte", "Route map Frame", 1 },
        { "Maßlinie", "Dimension line", 1 } };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.German);
        for (int i = 0; i < german.size(); ++i)
            if (german[i] == QString::fromUtf8(e.German)) {
                EXPECT_EQ(english[i], QString::fromUtf8(e.English)) << i;
            }
        EXPECT_EQ(german.count(QString::fromUtf8(e.German)), e.Count);
    }
    // Only the five captions without a pair and those spelled alike remain.
    int same = 0;
    for (int i = 0; i < german.size(); ++i)
        same += german[i] == english[i] ? 1 : 0;
    EXPECT_EQ(same, 7); // Plan, Ellipse twice, Polygon, Spline, Text, Orthogonal

    menu->Localize();
    EXPECT_EQ(captions(menu->Elements()), english) << "a second time changes nothing";
}

// With the mouse over a row of an open group's column that also lies on the group's own
// row, the group is the hot node and is drawn as the focused row.
TEST_F(TreeMenu, HotGroupOutranksItsHotChild)
{
    TQuickMenu2ElementList &root = menu->Elements();
    open({ "Objekt" });
    layout(QPoint(30, 40));
    TQuickMenu2ElementBase *objekt = root.GetItem(1);
    TQuickMenu2ElementBase *linie = objekt->AsList()->GetItem(0);
    linie->FArea = objekt->FArea;
    const QPoint mouse(objekt->FArea.Left + 5, objekt->FArea.Top + 5);
    root.SetHotState(mouse.x(), mouse.y());
    EXPECT_TRUE(objekt->FHot);
    EXPECT_TRUE(linie->FHot);
    TQuickMenu2ElementBase *hot = nullptr;
    root.GetHotNode(hot);
    EXPECT_EQ(hot, objekt);

    // A child row alone gives the child.
    layout(QPoint(30, 40));
    root.SetHotState(linie->FArea.Left + 5, linie->FArea.Top + 5);
    hot = nullptr;
    root.GetHotNode(hot);
    EXPECT_EQ(hot, linie);

    // Drawing with the mouse makes the hot node the focus.
    menu->FSETHOTBYMOUSE = true;
    menu->MousePosX = objekt->FArea.Left + 5;
    menu->MousePosY = objekt->FArea.Top + 5;
    QImage surface(800, 600, QImage::Format_RGB32);
    TCanvas c(&surface);
    menu->Draw(c);
    EXPECT_EQ(menu->FocusedNode, objekt);
    EXPECT_EQ(c.Pixel(objekt->FArea.Left + 1, objekt->FArea.Bottom - 1), TColor(0x143C0D));
}

TEST_F(TreeMenu, ClickRunsTheItemUnderTheMouseInOpenColumns)
{
    TQuickMenu2ElementList &root = menu->Elements();
    open({ "Objekt", "Kreis" });
    layout(QPoint(30, 40));
    const auto *kreis = root.FindByNameAll(QStringLiteral("Kreis"))->AsList();
    const auto &r = kreis->GetItem(1)->FArea;
    bool handled = false;
    menu->HandleClick(r.Left + 3, r.Top + 3, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(ran, QStringList { QStringLiteral("Kreis durch 2 Punkte") });
    // The gap below a row and the rows of closed groups take no click.
    menu->HandleClick(r.Left + 3, r.Bottom, handled);
    EXPECT_FALSE(handled);
    root.CollapseAll();
    menu->HandleClick(r.Left + 3, r.Top + 3, handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(ran.size(), 1);
}

} // namespace
