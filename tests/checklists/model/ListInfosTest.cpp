/*
 * Checks the plain data side of the checklist model: the number converters and type sets of the
 * column types, then the state of a TListInfos object. The converter tests walk ordinals in both
 * directions and then step just outside the valid range. The TListInfos tests each build a fresh
 * object, set public fields directly and read back what its methods derive from them. No database
 * is opened here, so the tests share no state and can run in any order.
 */
#include "checklists/model/ListInfos.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/model/ListTypes.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <functional>

using namespace checklists;

TEST(ListTypesTest, ConvertersMapOrdinalsToStoredNumbersAndBack)
{
    // The stored number is the ordinal plus one: ordinal 0 is stored as 1, and lctTime, ordinal 9,
    // as 10. Each loop is bounded by an enumerator, so it also checks the way back for the same
    // pair.
    for (int i = 0; i <= lctTime; ++i) {
        EXPECT_EQ(ListColumnTypeToInt(TListColumnType(i)), i + 1);
        EXPECT_EQ(IntToListColumnType(i + 1), TListColumnType(i));
    }
    for (int i = 0; i <= lcsMillimeter; ++i) {
        EXPECT_EQ(ListColumnSizeToInt(TListColumnSize(i)), i + 1);
        EXPECT_EQ(IntToListColumnSize(i + 1), TListColumnSize(i));
    }
    for (int i = 0; i <= taCenter; ++i) {
        EXPECT_EQ(TextAlignmentToInt(TAlignment(i)), i + 1);
        EXPECT_EQ(IntToTextAlignment(i + 1), TAlignment(i));
    }
    // The loops take their bounds from the enums, so they would still pass if an enumerator were
    // inserted before the last one. These fixed numbers catch that, because it would shift values
    // that are already stored.
    EXPECT_EQ(ListColumnTypeToInt(lctTime), 10);
    EXPECT_EQ(TextAlignmentToInt(taCenter), 3);
}

TEST(ListTypesTest, ValuesOutsideTheTablesRaiseWithTheConvertersMessage)
{
    struct Case
    {
        std::function<void()> call;
        const char *message;
    };
    // The cases sit at the edges of the ranges. Column types are stored as 1 to 10, so 0 and 11
    // must raise; their ordinals run from 0 to 9, so TListColumnType(10) is the first bad one. The
    // message carries the rejected value as a decimal number.
    const Case cases[] = {
        { [] { IntToListColumnType(0); }, "IntToListColumnType > Unimplemented Value: 0" },
        { [] { IntToListColumnType(11); }, "IntToListColumnType > Unimplemented Value: 11" },
        { [] { IntToListColumnSize(4); }, "IntToListColumnSize > Unimplemented Value: 4" },
        { [] { IntToListColumnSize(-1); }, "IntToListColumnSize > Unimplemented Value: -1" },
        { [] { IntToTextAlignment(0); }, "IntToTextAlignment > Unimplemented Value: 0" },
        { [] { ListColumnTypeToInt(TListColumnType(10)); },
            "ListColumnTypeToInt > Unimplemented Value: 10" },
        { [] { ListColumnSizeToInt(TListColumnSize(3)); },
            "ListColumnSizeToInt > Unimplemented Value: 3" },
        { [] { TextAlignmentToInt(TAlignment(7)); },
            "TextAlignmentToInt > Unimplemented Value: 7" },
    };
    for (const Case &c : cases) {
        try {
            c.call();
            // Reached when the call returns normally. It records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "no exception: " << c.message;
        } catch (const platform::rtl::Exception &e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.message));
        }
    }
}

TEST(ListTypesTest, ColumnTypeSets)
{
    struct Case
    {
        TListColumnType type;
        bool isBool, isList, isEdit, isText;
        TListBoolType boolType;
    };
    // The sets overlap: the three list types of boolean kind count as both bool and list, while
    // lctBool is bool only. btCheck is also the answer for types that are not boolean at all, so
    // it must not be read as a sign of a boolean column.
    const Case cases[] = {
        { lctNumbers, false, false, false, false, btCheck },
        { lctBoolsList, true, true, false, false, btCheck },
        { lctCheckList, true, true, false, false, btCheck },
        { lctRadioList, true, true, false, false, btRadio },
        { lctMain, false, false, false, true, btCheck },
        { lctText, false, false, false, true, btCheck },
        { lctBool, true, false, false, false, btCheck },
        { lctEdit, false, false, true, false, btCheck },
        { lctDate, false, false, true, false, btCheck },
        { lctTime, false, false, true, false, btCheck },
    };
    for (const Case &c : cases) {
        // The streamed ordinal tells which table row failed, since the expectation text is the
        // same for each row.
        EXPECT_EQ(IsBoolColumnType(c.type), c.isBool) << int(c.type);
        EXPECT_EQ(IsListColumnType(c.type), c.isList) << int(c.type);
        EXPECT_EQ(IsEditColumnType(c.type), c.isEdit) << int(c.type);
        EXPECT_EQ(IsTextColumnType(c.type), c.isText) << int(c.type);
        EXPECT_EQ(ColumnTypeToBoolType(c.type), c.boolType) << int(c.type);
    }
}

TEST(ListInfosTest, StartsAsAListDesignWithDefaultColoursAndBuiltInLayouts)
{
    // Taken before the constructor runs, so that a FillDate set from the clock during construction
    // cannot be earlier.
    const platform::rtl::TDateTime before = platform::rtl::Now();
    TListInfos infos;
    // StruktureType 4 makes the object a list design; the display name test below switches to 5 to
    // get a filled-in list.
    EXPECT_EQ(infos.StruktureType, 4);
    EXPECT_EQ(infos.CopyState, csItem);
    EXPECT_EQ(infos.ListID, 0);
    EXPECT_EQ(infos.FillID, 0);
    EXPECT_EQ(infos.Header0BackColor, 0xC4D9DB);
    EXPECT_EQ(infos.Header1BackColor, 0xC4D9DB);
    EXPECT_EQ(infos.Header2BackColor, 0xE1ECEE);
    EXPECT_EQ(infos.Header0TextColor, 0);
    EXPECT_EQ(infos.Header1TextColor, 0);
    EXPECT_EQ(infos.Header2TextColor, 0);
    EXPECT_GE(infos.FillDate, before);
    EXPECT_FALSE(infos.PageInfos().WasSet());
    EXPECT_FALSE(infos.IsPageInfosChanged());

    ASSERT_NE(infos.LayoutList(), nullptr);
    // The layout list points back to the very object that owns it, not to a copy.
    EXPECT_EQ(infos.LayoutList()->ListInfo(), &infos);
    EXPECT_EQ(infos.LayoutList()->Count(), 0);
    // The built-in layouts below exist from the start but are neither counted nor used as the
    // default.
    EXPECT_EQ(infos.LayoutList()->DefaultLayout(), nullptr);
    EXPECT_TRUE(infos.LayoutList()->ImagesLayout()->IsImageRow());
    EXPECT_EQ(infos.LayoutList()->ExtrasLayout()->ColumnCount(), 2);
    EXPECT_EQ(infos.LayoutList()->HeaderLayout()->ColumnCount(), 1);
}

TEST(ListInfosTest, DisplayNameAndDateFollowTheKindOfList)
{
    TListInfos infos;
    infos.ListName = QStringLiteral("Brandschutz");
    infos.FillName = QStringLiteral("Begehung 1");
    infos.FillDate = platform::rtl::EncodeDate(2021, 3, 4);
    EXPECT_EQ(infos.DisplayName(), QStringLiteral("Brandschutz"));
    // A list design's date follows the clock.
    const platform::rtl::TDateTime before = platform::rtl::Now();
    // FillDate was set to 2021 above, so this passes only if the design ignores that field and
    // asks the clock.
    EXPECT_GE(infos.ListDate(), before);

    // Changing this one field is enough: name and date are chosen at the time of the call, from
    // fields that were filled in earlier.
    infos.StruktureType = 5;
    EXPECT_EQ(infos.DisplayName(), QStringLiteral("Begehung 1"));
    EXPECT_EQ(infos.ListDate(), platform::rtl::EncodeDate(2021, 3, 4));
}

TEST(ListInfosTest, HeaderTextColoursContrastWithTheirBackground)
{
    TListInfos infos;
    infos.Header0BackColor = 0x1FFFFFFF; // no colour
    infos.Header1BackColor = 0x000000;
    infos.Header2BackColor = 0x808080; // luminance about 0.502
    infos.ApplyTextColors();
    EXPECT_EQ(infos.Header0TextColor, 0x000000);
    // The text colour starts at 0, so white here shows that ApplyTextColors wrote it. The grey of
    // Header2 is 128 / 255, just over one half, and already gets black text.
    EXPECT_EQ(infos.Header1TextColor, 0xFFFFFF);
    EXPECT_EQ(infos.Header2TextColor, 0x000000);
}

TEST(ListInfosTest, EditedPageSettingsCountAsChangedUntilApplied)
{
    TListInfos infos;
    infos.PageInfos().Owner = ldoList;
    EXPECT_TRUE(infos.IsPageInfosChanged()); // set against unset
    infos.ApplyPageInfos();
    EXPECT_FALSE(infos.IsPageInfosChanged());
    EXPECT_EQ(infos.StoredPageInfos().Owner, ldoList);

    infos.PageInfos().Landscape = true;
    EXPECT_TRUE(infos.IsPageInfosChanged());
    // The check compares values and keeps no "edited" flag: going from false to true and back to
    // false equals the stored set again.
    infos.PageInfos().Landscape = false;
    EXPECT_FALSE(infos.IsPageInfosChanged());

    infos.ActivePageInfos().PageWidth = 1; // the active set is never compared
    EXPECT_FALSE(infos.IsPageInfosChanged());
}
