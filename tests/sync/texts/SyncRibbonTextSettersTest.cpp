/*
 * Checks that texts put on ribbon tabs, groups, buttons and screen tips replace the design-time
 * captions, and that empty texts leave them alone. The tests share one fixture type that builds a
 * small ribbon, and they read the captions back from its widgets. The last test joins the setters
 * to the language unit through a translate handler that copies table rows onto the ribbon. The
 * language unit is global state, so that test resets it at its start and at its end.
 */
#include "sync/texts/SyncLanguage.h"
#include "sync/texts/SyncTextSetters.h"

#include "platform/widgets/Ribbon.h"
#include "platform/widgets/RibbonItem.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace platform::widgets;
using namespace Qt::StringLiterals;

namespace {

// A ribbon as a window builds it, with design-time captions.
struct RibbonFixture
{
    RibbonFixture()
    {
        tab = ribbon.AddTab(u"tabSync"_s);
        tab->SetCaption(u"Tab"_s);
        group = tab->AddGroup(u"barActions"_s);
        group->SetCaption(u"Group"_s);
        start = group->AddButton(u"btnStartSync"_s, 1, RibbonItem::Large);
        start->SetCaption(u"Button"_s);
        start->SetHint(u"Hint"_s);
        // All seven design texts differ, so a text that lands in the wrong place shows up in the
        // comparison.
        start->SetScreenTip({ u"Header"_s, u"Description"_s, u"Footer"_s });
    }

    Ribbon ribbon;
    // These pointers come from the Add calls and are never deleted here; use them only while the
    // ribbon above is alive.
    RibbonTab *tab;
    RibbonGroup *group;
    RibbonButton *start;
};

} // namespace

TEST(SyncRibbonTextSetters, EmptyTextsKeepTheDesignCaptions)
{
    RibbonFixture f;
    SetControlText(f.tab, QString());
    SetControlText(f.group, QString());
    SetControlText(f.start, QString());
    SetScreenTipTexts(f.start, QString(), QString(), QString());
    EXPECT_EQ(f.tab->Caption(), u"Tab");
    EXPECT_EQ(f.group->Caption(), u"Group");
    EXPECT_EQ(f.start->Caption(), u"Button");
    EXPECT_EQ(f.start->Hint(), u"Hint");
    EXPECT_EQ(f.start->ScreenTip().header, u"Header");
    EXPECT_EQ(f.start->ScreenTip().description, u"Description");
    EXPECT_EQ(f.start->ScreenTip().footer, u"Footer");
}

TEST(SyncRibbonTextSetters, TextsGoOnTabsGroupsItemsAndScreenTips)
{
    RibbonFixture f;
    SetControlText(f.tab, u"Synchronisation"_s);
    SetControlText(f.group, u"Varnoks"_s);
    SetControlText(f.start, u"Synchronisation starten"_s);
    EXPECT_EQ(f.tab->Caption(), u"Synchronisation");
    EXPECT_EQ(f.group->Caption(), u"Varnoks");
    EXPECT_EQ(f.start->Caption(), u"Synchronisation starten");
    EXPECT_EQ(f.start->Hint(), u"Synchronisation starten"); // caption and hint alike

    // No footer: the footer band stays as it was, the other two change.
    SetScreenTipTexts(f.start, u"Vergleichen"_s,
        u"Stellt den lokalen und den externen Datensatz\rfür einen Vergleich gegenüber."_s,
        QString());
    const RibbonScreenTip tip = f.start->ScreenTip();
    EXPECT_EQ(tip.header, u"Vergleichen");
    // The setter turns the carriage return into a line feed: "Datensatz\rfür" reads back as
    // "Datensatz\nfür".
    EXPECT_EQ(tip.description,
        u"Stellt den lokalen und den externen Datensatz\nfür einen Vergleich gegenüber.");
    EXPECT_EQ(tip.footer, u"Footer");

    // The cast picks the ribbon item overload, since a bare nullptr would fit several. Both calls
    // have to return without touching the missing item.
    SetControlText(static_cast<RibbonItem *>(nullptr), u"x"_s);
    SetScreenTipTexts(nullptr, u"x"_s, u"x"_s, u"x"_s);
}

TEST(SyncRibbonTextSetters, ARibbonFollowsTheLanguage)
{
    InitializeLanguageUnit();
    TSyncAppData::SetDataType(syncVarnokData);
    RibbonFixture f;
    const auto translate = MakeTranslateHandler([&] {
        SetControlText(f.tab, SyncText(sSynchronisation));
        SetControlText(f.group, SyncText(sBooks));
        SetControlText(f.start, SyncText(sStartSync));
        SetScreenTipTexts(f.start, SyncText(sStartSync), SyncText(sStartSyncTip), QString());
    });
    RegisterTranslateHandler(translate);
    // Registering has already run the handler once, but no language is loaded yet, so its rows are
    // empty and the design caption stays.
    EXPECT_EQ(f.start->Caption(), u"Button");

    SetLanguage(1031);
    f.ribbon.resize(420, 130);
    f.ribbon.show();
    EXPECT_EQ(f.start->Caption(), u"Synchronisation starten");
    f.ribbon.grab().save(testsupport::artifactsDir(u"sync"_s) + u"/texts_ribbon_de.png"_s);

    SetLanguage(1033);
    EXPECT_EQ(f.tab->Caption(), u"Synchronization");
    EXPECT_EQ(f.start->Caption(), u"Start syncing");
    EXPECT_EQ(f.start->ScreenTip().description,
        u"To start the equaliztion of the selected local and external data.");
    f.ribbon.grab().save(testsupport::artifactsDir(u"sync"_s) + u"/texts_ribbon_en.png"_s);

    // The handler refers to f by reference, so it leaves the list before f is destroyed.
    UnregisterTranslateHandler(translate);
    InitializeLanguageUnit();
}
