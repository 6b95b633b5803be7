// The path and file fields of texts, laid out anew at every level, and the switch of the
// dynamic group with and without selection events.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/TextObject.h"

#include <gtest/gtest.h>

using namespace plan;
using namespace plantest;

namespace {

// Checks on a live control that setting the path and file values lays out again the texts holding
// such fields, at the top, in a group and in a container, and that the dynamic group switch
// reports a selection change only while events are not held. The layout is judged by its number of
// points, since the stored text keeps the field names. Texts are made after the fixture has set
// the ratio, because they take it as their origin ratio.
struct AutoFields : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;

    void SetUp() override { cad.SetRatio(100); }
    TTextObject *text(const QString &AText)
    {
        auto *t = dynamic_cast<TTextObject *>(cad.NewShape(soText));
        t->FText = AText;
        t->FSizeinMM = 6;
        t->FOriginRatio = cad.Ratio();
        t->AddPoint(MyPoint(3, 4));
        t->ReBuild();
        return t;
    }
    // Five layout points per drawn character and the insertion point.
    static int drawnCharacters(const TTextObject *AText)
    {
        return int(AText->Points.size() - 1) / 5;
    }
};

TEST_F(AutoFields, PathAndFileReachTextsAtEveryLevel)
{
    TTextObject *top = text(QStringLiteral("<Datei>"));
    cad.AddShape(top);
    auto *group = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
    TTextObject *inGroup = text(QStringLiteral("<pfad><Datei>"));
    group->AddShape(inGroup);
    cad.AddShape(group);
    auto *container = dynamic_cast<TContainerObject *>(cad.NewShape(soContainer));
    TTextObject *inContainer = text(QStringLiteral("[<Pfad>]"));
    container->AddShape(inContainer);
    cad.AddShape(container);

    // The path has 7 characters and the file 2: the top text draws 2, the grouped one 7 + 2 = 9,
    // the one in the container 7 plus two brackets = 9. The field written in lower case must be
    // replaced like the capitalised one.
    cad.SetAutoFieldPathFileValues(QStringLiteral("/plans/"), QStringLiteral("B1"));
    EXPECT_EQ(cad.FBasePath, QStringLiteral("/plans/"));
    EXPECT_EQ(cad.FBaseFile, QStringLiteral("B1"));
    EXPECT_EQ(drawnCharacters(top), 2);
    EXPECT_EQ(drawnCharacters(inGroup), 9);
    EXPECT_EQ(drawnCharacters(inContainer), 9);
    // An empty path leaves the container's text just its two brackets. This second call passes
    // only if the fields are resolved from the stored text again, not from what was drawn before.
    cad.SetAutoFieldPathFileValues(QString(), QStringLiteral("Halle3.zokcad"));
    EXPECT_EQ(drawnCharacters(top), 13);
    EXPECT_EQ(drawnCharacters(inGroup), 13);
    EXPECT_EQ(drawnCharacters(inContainer), 2);
    EXPECT_EQ(top->FText, QStringLiteral("<Datei>")) << "the field itself stays in the text";
}

TEST_F(AutoFields, SwitchDynamicGroupModeInvertsAndReportsUnlessHeld)
{
    int events = 0;
    cad.OnSelectionChanged = [&](TObject *) { ++events; };
    struct Case
    {
        bool Start;
        bool Held;
        int Events;
    };
    for (const Case &k : { Case { false, false, 1 }, Case { true, false, 1 }, Case { false, true, 0 },
             Case { true, true, 0 } }) {
        SCOPED_TRACE(testing::Message() << "start " << k.Start << " held " << k.Held);
        // Each case expects its own count, so the sum of the earlier cases must not carry over.
        events = 0;
        cad.UseDynamicGroup = k.Start;
        cad.FSelectionEventMutex = k.Held;
        cad.SwitchDynamicGroupMode();
        EXPECT_EQ(cad.UseDynamicGroup, !k.Start);
        EXPECT_EQ(events, k.Events);
    }
}

} // namespace
