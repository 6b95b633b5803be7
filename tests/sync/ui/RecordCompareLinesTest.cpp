/*
 * Checks how the fields of two diary records reach the lines of a compare view and come back.
 * BuildCompareLines() makes the view's lines for a type number and has to come first;
 * FillCompareLines() then puts a local and an other record into them, and ReadCompareLines()
 * writes the value of each editable line's chosen side into a record. A second form of
 * ReadCompareLines() takes a list of values, one per line, with which the round-trip test fills
 * its records. View and lines are made anew for each test, while language and data type are global
 * and set in SetUp().
 */
#include "sync/ui/RecordCompareLines.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "sync/diary/SyncFullBild.h"
#include "sync/diary/SyncFullDataVK.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncFullRubrik.h"
#include "sync/diary/SyncFullTalk.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncAppDataType.h"
#include "sync/texts/SyncLanguage.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <memory>

using namespace synchronisation;

namespace {

// The type numbers the round trip runs over. 10100 is not among them because it has no compare
// lines, which the end of that test checks.
const std::int32_t ComparableTypes[] = { 10003, 10098, 10101, 10102, 10103, 10104, 10108, 10203,
    10212, 10313, 10111, 10112, 10113, 10114, 10115, 10116, 10117, 10118, 10119, 10120, 10121,
    10122, 10123, 10210, 10213, 10214, 10215, 10216, 10217 };

class RecordCompareLinesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TSyncAppData::SetDataType(syncVarnokData);
        InitializeLanguageUnit();
        SetLanguage(SyncLanguageGerman);
        RegisterVarnokDataInfos();
        view.resize(900, 700);
        view.show();
    }
    // The language is global and some tests switch it, so it is initialised again for whatever
    // runs next.
    void TearDown() override { InitializeLanguageUnit(); }

    static std::unique_ptr<TSyncFullDataVK> record(std::int32_t Type)
    {
        // Takes ownership of the new record. The round-trip test checks for null before it uses
        // one.
        return std::unique_ptr<TSyncFullDataVK>(CreateVarnokFullData(Type));
    }
    // A value of the line's kind that no other line or side has.
    static QVariant valueFor(TCompareType Kind, int Line, int Side)
    {
        switch (Kind) {
        case compDate:
            return QDate(2020 + Side, 1 + Line % 12, 1 + Line);
        case compTime:
            return QTime(1 + Line, 10 * Side + 5);
        case compNum:
            return 100 * Side + Line + 1;
        case compPic:
            return QVariant();
        default:
            return QStringLiteral("Wert %1/%2").arg(Side).arg(Line);
        }
    }
    QList<QVariant> valuesFor(int Side) const
    {
        // The position in the list is the line's number, so the lines of the type must have been
        // built before.
        QList<QVariant> values;
        for (int i = 0; i < view.LineCount(); ++i)
            values << valueFor(view.GetLine(i)->DataType(), i, Side);
        return values;
    }
    static bool sameLineValue(const QVariant &Shown, const QVariant &Put)
    {
        // A time line may hold a full date and time, so the time of day alone is compared. Dates
        // are likewise compared without a time.
        if (Put.typeId() == QMetaType::QTime)
            return Shown.toDateTime().time() == Put.toTime() || Shown.toTime() == Put.toTime();
        if (Put.typeId() == QMetaType::QDate)
            return Shown.toDate() == Put.toDate();
        return Shown == Put;
    }

    // Declared before lines, which keeps a pointer to it, and so destroyed after it.
    TCompareView view { nullptr, 96 };
    TRecordCompareLines lines { &view };
};

// Every field of every comparable type goes into its own line and back into its own field.
TEST_F(RecordCompareLinesTest, EveryTypesFieldsGoIntoTheirLinesAndBack)
{
    for (std::int32_t type : ComparableTypes) {
        ASSERT_TRUE(lines.BuildCompareLines(type)) << type;
        ASSERT_GT(view.LineCount(), 0) << type;
        std::unique_ptr<TSyncFullDataVK> local = record(type);
        std::unique_ptr<TSyncFullDataVK> other = record(type);
        ASSERT_TRUE(local && other) << type;
        // Writes the values straight into the record, bypassing the toggles. FillCompareLines()
        // then has to bring each one back to the line it was meant for.
        lines.ReadCompareLines(*local, valuesFor(1));
        lines.ReadCompareLines(*other, valuesFor(2));
        lines.FillCompareLines(*local, *other);
        for (int i = 0; i < view.LineCount(); ++i) {
            TCompareLine *line = view.GetLine(i);
            if (line->DataType() == compPic || line->IsReadOnly())
                continue;
            // Position 0 shows the local side and 1 the other side of an editable line.
            line->SetTogglePosition(0);
            EXPECT_TRUE(sameLineValue(line->Value(), valueFor(line->DataType(), i, 1)))
                << type << " line " << i << " " << line->Caption().toStdString();
            line->SetTogglePosition(1);
            EXPECT_TRUE(sameLineValue(line->Value(), valueFor(line->DataType(), i, 2)))
                << type << " line " << i << " " << line->Caption().toStdString();
            // Moving the toggle must not count as an edit by the user.
            EXPECT_FALSE(line->LocalChanged() || line->OtherChanged()) << type << " line " << i;
        }
        // The other side chosen everywhere: a fresh record takes the other record's fields.
        std::unique_ptr<TSyncFullDataVK> taken = record(type);
        lines.ReadCompareLines(*taken);
        lines.FillCompareLines(*taken, *other);
        for (int i = 0; i < view.LineCount(); ++i) {
            TCompareLine *line = view.GetLine(i);
            if (line->DataType() == compPic || line->IsReadOnly())
                continue;
            line->SetTogglePosition(0);
            EXPECT_TRUE(sameLineValue(line->Value(), valueFor(line->DataType(), i, 2)))
                << type << " line " << i;
        }
    }
    EXPECT_FALSE(TRecordCompareLines::IsComparable(10100));
    EXPECT_FALSE(lines.BuildCompareLines(10100));
}

TEST_F(RecordCompareLinesTest, LinesAreKeptForTheSameTypeAndCaptionedInTheLanguage)
{
    ASSERT_TRUE(lines.BuildCompareLines(10118));
    EXPECT_TRUE(lines.LinesRebuilt());
    EXPECT_EQ(lines.TypeCaption(), QStringLiteral("Mängel"));
    QStringList captions;
    for (int i = 0; i < view.LineCount(); ++i)
        captions << view.GetLine(i)->Caption();
    EXPECT_EQ(captions,
        QStringList({ "Nummer", "Mangel", "Firma", "Ansprechpartner", "E-Mail", "Telefon", "Fax",
            "Frist", "Behoben", "Kontrolliert am", "Kontrolliert von", "Bemerkung" }));
    EXPECT_EQ(view.GetLine(3)->LocalEdit()->x(), 20); // indented
    // Kept to show by its address that a second build for the same type leaves the line objects
    // alone.
    TCompareLine *first = view.GetLine(0);

    ASSERT_TRUE(lines.BuildCompareLines(10118));
    EXPECT_FALSE(lines.LinesRebuilt());
    EXPECT_EQ(view.GetLine(0), first);

    SetLanguage(SyncLanguageEnglish);
    ASSERT_TRUE(lines.BuildCompareLines(10119));
    EXPECT_TRUE(lines.LinesRebuilt());
    EXPECT_EQ(lines.TypeCaption(), QStringLiteral("Instructions"));
    EXPECT_EQ(view.GetLine(0)->Caption(), QStringLiteral("Instruction"));
    EXPECT_EQ(view.GetLine(5)->Caption(), QStringLiteral("Check"));
    SetLanguage(SyncLanguageGerman);
    // The caption follows the language at once, without another build.
    EXPECT_EQ(lines.TypeCaption(), QStringLiteral("Weisungen"));
}

TEST_F(RecordCompareLinesTest, TheMinutesNumberIsShownInTheMiddleAndNeverWritten)
{
    ASSERT_TRUE(lines.BuildCompareLines(vkTalk2017));
    auto local = record(vkTalk2017);
    auto other = record(vkTalk2017);
    auto *localTalk = dynamic_cast<TSyncFullTalk2017 *>(local.get());
    auto *otherTalk = dynamic_cast<TSyncFullTalk2017 *>(other.get());
    ASSERT_TRUE(localTalk && otherTalk);
    localTalk->Nummer = QStringLiteral("7");
    otherTalk->Nummer = QStringLiteral("8");
    otherTalk->Ort = QStringLiteral("Baustelle");
    lines.FillCompareLines(*local, *other);
    TCompareLine *number = view.GetLine(0);
    EXPECT_TRUE(number->IsReadOnly());
    // The read-only number does not follow to a side. Its toggle runs from 0 to 2 and stays at 1,
    // the middle, and SelectedSides() still reports the other side for all.
    view.ToggleAll(compAllOther);
    EXPECT_EQ(number->TogglePosition(), 1);
    EXPECT_EQ(number->Toggle()->maximum(), 2);
    EXPECT_EQ(view.SelectedSides(), compAllOther);

    auto merged = record(vkTalk2017);
    auto *mergedTalk = dynamic_cast<TSyncFullTalk2017 *>(merged.get());
    // A marker that differs from both records' numbers, so any write to the field would show.
    mergedTalk->Nummer = QStringLiteral("unverändert");
    lines.ReadCompareLines(*merged);
    EXPECT_EQ(mergedTalk->Nummer, QStringLiteral("unverändert"));
    EXPECT_EQ(mergedTalk->Ort, QStringLiteral("Baustelle"));
}

TEST_F(RecordCompareLinesTest, APictureCompareShowsTheFilesAndWritesOnlyNameAndText)
{
    ASSERT_TRUE(lines.BuildCompareLines(vkBild));
    auto local = record(vkBild);
    auto other = record(vkBild);
    // PNG keeps pixels exactly, so size and colour can be compared after the file has been decoded
    // for the line.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // Only the local record gets a file, so after the switch to the other side there is no picture
    // that could replace it.
    local->SetFileContent(std::make_unique<platform::rtl::TMemoryStream>(png));
    dynamic_cast<TSyncFullBild &>(*other).Name = QStringLiteral("Ansicht Nord");
    dynamic_cast<TSyncFullBild &>(*other).Text = QStringLiteral("Gerüst");
    lines.FillCompareLines(*local, *other);

    TCompareLine *shown = view.GetLine(2);
    ASSERT_EQ(shown->DataType(), compPic);
    EXPECT_EQ(shown->Caption(), QString());
    view.ToggleAll(compAllLocal);
    EXPECT_EQ(shown->Value().value<QImage>().size(), QSize(40, 30));
    EXPECT_EQ(shown->Value().value<QImage>().pixelColor(5, 5), QColor(Qt::red));

    view.ToggleAll(compAllOther);
    // Reads into the same record that holds the file: name and text are overwritten, the file has
    // to stay byte for byte.
    lines.ReadCompareLines(*local);
    EXPECT_EQ(dynamic_cast<TSyncFullBild &>(*local).Name, QStringLiteral("Ansicht Nord"));
    EXPECT_EQ(dynamic_cast<TSyncFullBild &>(*local).Text, QStringLiteral("Gerüst"));
    platform::rtl::TStream *content = local->FileContent();
    ASSERT_TRUE(content);
    QByteArray after(qsizetype(content->Size()), Qt::Uninitialized);
    // The stream may have been read for the display, so it is set back to its start first.
    content->Seek(0, platform::rtl::TSeekOrigin::soBeginning);
    content->Read(after.data(), after.size());
    EXPECT_EQ(after, png);
}

TEST_F(RecordCompareLinesTest, ATimeEditKeepsTheDayOfItsValue)
{
    ASSERT_TRUE(lines.BuildCompareLines(10101));
    auto local = record(10101);
    auto other = record(10101);
    auto &times = dynamic_cast<TSyncFullRepoTime &>(*local);
    // The whole part is the day and the fraction the time: 0.25 of 24 hours is 06:00.
    times.Von = TNullableDateTime(45000.25); // a day at 06:00
    times.Datum = TNullableDateTime(45000.0);
    lines.FillCompareLines(*local, *other);
    TCompareLine *from = view.GetLine(1);
    ASSERT_EQ(from->DataType(), compTime);
    auto *edit = qobject_cast<QLineEdit *>(from->LocalEdit());
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text(), QStringLiteral("06:00"));
    // Selected first, so that the typed time replaces the old one instead of being added to it.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("07:30"));
    view.ToggleAll(compAllLocal);
    auto taken = record(10101);
    lines.ReadCompareLines(*taken);
    const auto &read = dynamic_cast<TSyncFullRepoTime &>(*taken);
    // 07:30 is 7.5 / 24 = 0.3125 of a day, so 45000.3125 is expected. Losing the day would leave
    // 0.3125 alone.
    EXPECT_NEAR(read.Von.GetValue(), 45000.0 + 7.5 / 24, 1e-9);
    EXPECT_NEAR(read.Datum.GetValue(), 45000.0, 1e-9);
    // A time that was never set has to stay empty and not turn into midnight.
    EXPECT_TRUE(read.Bis.IsEmpty());
}

} // namespace
