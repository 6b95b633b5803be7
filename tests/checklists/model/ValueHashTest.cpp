/*
 * Exercises a store of values by column: they are loaded from records, edited, reverted, applied
 * and copied. On loading, the column type decides how the text is read, and a value belonging to a
 * fill wins over the list's. Edits go through SetValue, after which HasChanged tells whether they
 * count as a change. Each test works on hashes of its own, so nothing carries over between them.
 */
#include "checklists/model/ValueHash.h"

#include "db/DatabaseTypes.h"

#include "platform/rtl/DateTime.h"

#include <gtest/gtest.h>

using namespace checklists;
using platform::rtl::EncodeDateTime;

namespace {

const QUuid Column = QUuid(QStringLiteral("{21111111-2222-4333-8444-555555555555}"));

// A FillID of 0 marks a value of the list itself, another number a value of that fill. The column
// is stored as text without braces, yet found again by its QUuid.
TValueRecord valueRecord(int64_t id, const QString &data, int64_t fillID)
{
    TValueRecord record;
    record.ID = id;
    record.Data = data;
    record.FillID = fillID;
    record.ValueIDText = Column.toString(QUuid::WithoutBraces);
    return record;
}

} // namespace

TEST(ValueHashTest, AFillsOwnValueWinsOverItsListsValue)
{
    TValueHash hash(nullptr);
    hash.LoadItem(valueRecord(1, QStringLiteral("Liste"), 0), lctEdit, Column);
    EXPECT_EQ(hash.GetValue(Column).toString(), QStringLiteral("Liste"));
    hash.LoadItem(valueRecord(2, QStringLiteral("Ausfuellung"), 9), lctEdit, Column);
    EXPECT_EQ(hash.GetValue(Column).toString(), QStringLiteral("Ausfuellung"));
    EXPECT_EQ(hash.Find(Column)->ID(), 2);
    EXPECT_EQ(hash.Find(Column)->OwnerFillID(), 9);
    // A further value of the list after the fill's is ignored.
    hash.LoadItem(valueRecord(3, QStringLiteral("noch eine"), 0), lctEdit, Column);
    EXPECT_EQ(hash.GetValue(Column).toString(), QStringLiteral("Ausfuellung"));
    EXPECT_EQ(hash.Find(Column)->ID(), 2);
    // Replacing the list's value by the fill's while loading is no edit.
    EXPECT_FALSE(hash.HasChanged(false));
}

TEST(ValueHashTest, DatesAreReadFromTheirUtcTextAsLocalTimeWithoutMilliseconds)
{
    // Europe/Berlin: summer time, two hours ahead of UTC.
    const QString stored = QStringLiteral("2024-06-03 08:00:00.456Z");
    struct Case
    {
        TListColumnType type;
        QVariant expected;
    };
    // 08:00:00.456 UTC becomes 10:00:00.000, provided the process runs in that zone. lctTime keeps
    // the date part too, and both text types return the stored string with its milliseconds and Z.
    const Case cases[] = {
        { lctDate, db::VarFromDateTime(EncodeDateTime(2024, 6, 3, 10, 0, 0, 0)) },
        { lctTime, db::VarFromDateTime(EncodeDateTime(2024, 6, 3, 10, 0, 0, 0)) },
        { lctText, QVariant(stored) },
        { lctEdit, QVariant(stored) },
    };
    for (const Case &c : cases) {
        TValueHash hash(nullptr);
        hash.LoadItem(valueRecord(1, stored, 0), c.type, Column);
        EXPECT_EQ(hash.GetValue(Column), c.expected) << int(c.type);
    }
}

TEST(ValueHashTest, AMalformedDateReadsAsEmpty)
{
    TValueHash hash(nullptr);
    hash.LoadItem(valueRecord(4, QStringLiteral("2024-13-45 99:00:00.000Z"), 0), lctDate, Column);
    // Month 13 and hour 99 cannot be read, but the item stays and keeps its ID. Without an item
    // the test ends here, before the pointer is used.
    ASSERT_NE(hash.Find(Column), nullptr);
    EXPECT_TRUE(db::VarIsEmptyOrNull(hash.GetValue(Column)));
    EXPECT_EQ(hash.Find(Column)->ID(), 4);
    EXPECT_FALSE(hash.HasChanged(false));
}

TEST(ValueHashTest, SetValueChangesOnlyWhatDiffers)
{
    TValueHash hash(nullptr);
    hash.LoadItem(valueRecord(1, QStringLiteral("a"), 0), lctText, Column);
    hash.SetValue(Column, QStringLiteral("a"));
    EXPECT_FALSE(hash.HasChanged(false));
    hash.SetValue(Column, QStringLiteral("b"));
    EXPECT_TRUE(hash.HasChanged(false));
    hash.RevertChanges();
    EXPECT_EQ(hash.GetValue(Column).toString(), QStringLiteral("a"));

    // A column without item gets a new one, which is a change even when empty.
    const QUuid other = QUuid::createUuid();
    EXPECT_TRUE(db::VarIsNull(hash.GetValue(other)));
    hash.SetValue(other, QString());
    EXPECT_TRUE(hash.Find(other)->IsChanged());
    EXPECT_EQ(hash.Find(other)->EditState(), eaInsert);
}

TEST(ValueHashTest, TheRowsOwnEntryCountsByValueOnly)
{
    TValueHash hash(nullptr);
    hash.SetValue(QUuid(), QStringLiteral("Notiz"));
    // Applying makes "Notiz" the text to compare with. The entry still has ID 0, which alone does
    // not make it count as changed.
    hash.ApplyChanges();
    EXPECT_EQ(hash.Find(QUuid())->ID(), 0);
    EXPECT_FALSE(hash.HasChanged(true));
    EXPECT_FALSE(hash.HasChanged(false));
    hash.SetValue(QUuid(), QStringLiteral("Notiz"));
    EXPECT_FALSE(hash.HasChanged(true));
    hash.SetValue(QUuid(), QStringLiteral("andere Notiz"));
    EXPECT_TRUE(hash.HasChanged(true));
    // Going back to the applied text clears the change: values are compared, not calls to
    // SetValue.
    hash.SetValue(QUuid(), QStringLiteral("Notiz"));
    EXPECT_FALSE(hash.HasChanged(true));
    // NULL and the empty text are the same for the editor.
    hash.SetValue(QUuid(), QString());
    hash.ApplyChanges();
    hash.SetValue(QUuid(), db::VarNull());
    EXPECT_FALSE(hash.HasChanged(true));
}

TEST(ValueHashTest, CopyFromMakesNewItemsAndReplaces)
{
    TValueHash source(nullptr);
    source.LoadItem(valueRecord(1, QStringLiteral("x"), 0), lctText, Column);
    TValueHash copy(nullptr);
    copy.LoadItem(valueRecord(2, QStringLiteral("alt"), 0), lctText, Column);
    copy.CopyFrom(source);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.GetValue(Column).toString(), QStringLiteral("x"));
    // Neither the source's ID 1 nor the replaced item's ID 2 survives; ID 0 with eaInsert marks
    // the copy as new.
    EXPECT_EQ(copy.Find(Column)->ID(), 0);
    EXPECT_EQ(copy.Find(Column)->EditState(), eaInsert);
}
