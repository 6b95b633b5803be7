// A report's display text: seeded reports with and without number, date, start and end, with
// start and end alike, under the German settings and under settings of other separators and
// patterns, against the text made plainly from the formatted parts; the date and time texts
// themselves against the date formatter.
#include "VarnokTestDatabases.h"

#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/RegionalSettings.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncVarnokType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

using namespace synchronisation;
using namespace varnoktest;

namespace {

using platform::rtl::TDateTime;
using platform::rtl::TFormatSettings;

// "<number> (<date>, <from> - <till>)", leaving out what is missing, each part formatted on
// its own by the settings' short patterns.
QString referenceText(
    const QString &Name, TDateTime Date, TDateTime From, TDateTime Till, const TFormatSettings &Fs)
{
    if (From == 0 && Till == 0 && Date == 0)
        return Name;
    const auto time = [&Fs](TDateTime Value) {
        return platform::rtl::FormatDateTime(Fs.ShortTimeFormat, Value, Fs);
    };
    QString span;
    if (From == 0 || Till == 0) {
        if (From != 0)
            span = time(From);
        else if (Till != 0)
            span = time(Till);
    } else if (From != Till) {
        span = time(From) + QStringLiteral(" - ") + time(Till);
    } else {
        span = time(From);
    }
    QString text = span;
    if (Date != 0) {
        const QString date = platform::rtl::FormatDateTime(Fs.ShortDateFormat, Date, Fs);
        text = span.isEmpty() ? date : date + QStringLiteral(", ") + span;
    }
    return text.isEmpty() ? Name : Name + QStringLiteral(" (") + text + QLatin1Char(')');
}

// The item's own text, without the type's name that stands in for an empty one.
QString displayed(const TSyncMetaRepo &Repo)
{
    const QString text = Repo.DisplayText();
    return text == Repo.DataInfo()->DisplayText() ? QString() : text;
}

class Settings
{
public:
    explicit Settings(const TFormatSettings &Value)
        : FOld(platform::rtl::RegionalSettings())
    {
        platform::rtl::SetRegionalSettings(Value);
    }
    ~Settings() { platform::rtl::SetRegionalSettings(FOld); }

private:
    TFormatSettings FOld;
};

} // namespace

TEST(SyncMetaRepoText, RandomReportsAreNamedByTheirNumberDateAndTimes)
{
    RegisterVarnokDataInfos();
    YearScope year(2022);
    TFormatSettings other = platform::rtl::RegionalSettings();
    other.DateSeparator = QLatin1Char('-');
    other.TimeSeparator = QLatin1Char('.');
    other.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    other.ShortTimeFormat = QStringLiteral("h:nn:ss");
    TFormatSettings names = other;
    names.ShortDateFormat = QStringLiteral("d. mmm yy");
    TFormatSettings german = platform::rtl::RegionalSettings();
    std::mt19937 random(4711);
    const auto pick = [&random](int Low, int High) {
        return std::uniform_int_distribution<int>(Low, High)(random);
    };
    const QString numbers[] = { QString(), QStringLiteral(""), QStringLiteral("B 12"),
        QStringLiteral("Bericht (1)"), QStringLiteral("\u00C4nderung") };
    int checked = 0;
    for (TFormatSettings *fs : { &german, &other, &names }) {
        Settings scope(*fs);
        for (int i = 0; i < 300; ++i, ++checked) {
            // Dates over a few years (some before the base), times at whole minutes and odd
            // seconds; a few reports share their parts with the previous one.
            const TDateTime date = pick(0, 3) == 0 ? 0 : pick(-400, 50000);
            const TDateTime from = pick(0, 3) == 0 ? 0 : pick(1, 86399) / 86400.0;
            const TDateTime till = pick(0, 3) == 0 ? 0
                : pick(0, 2) == 0                  ? from
                                                   : pick(1, 86399) / 86400.0;
            const QString &name = numbers[pick(0, int(std::size(numbers)) - 1)];
            std::unique_ptr<TSyncMetaRepo> repo(
                new TSyncMetaRepo(nullptr, i + 1, i, 0, 0, QUuid(), name, date, from, till, 0, 0));
            EXPECT_EQ(displayed(*repo), referenceText(name, date, from, till, *fs))
                << "report " << i << " date " << date << " from " << from << " till " << till;
            // Renamed, the report keeps its date and times.
            repo->Rename({ QStringLiteral("N %1").arg(i) });
            EXPECT_EQ(displayed(*repo),
                referenceText(QStringLiteral("N %1").arg(i), date, from, till, *fs));
        }
    }
    EXPECT_EQ(checked, 900);
}

// Dates and times written straight from their parts give FormatDateTime's text: seeded stamps
// over the whole range of years and just beyond it, at and around midnight, whole seconds and
// milliseconds (rounding up to the next second or day), negative, NaN and infinite, under
// several settings and patterns of numbers, names, literals and nested forms.
TEST(SyncMetaRepoText, RegionalDateTimeTextsAreTheFormattersTexts)
{
    using platform::rtl::FormatDateTime;
    TFormatSettings german = TFormatSettings::German();
    TFormatSettings english = TFormatSettings::English();
    TFormatSettings odd = german;
    odd.DateSeparator = QLatin1Char('-');
    odd.TimeSeparator = QChar(0x2236);
    odd.ShortDateFormat = QStringLiteral("yyyy/m/d");
    odd.ShortTimeFormat = QStringLiteral("h:n:s.z");
    odd.LongTimeFormat = QStringLiteral("hh:nn:ss,zzz");
    const QString patterns[] = { QString(), QStringLiteral("dd/mm/yyyy"), QStringLiteral("d/m/yy"),
        QStringLiteral("mm/dd/yyyy"), QStringLiteral("DD.MM.YY"), QStringLiteral("hh:nn"),
        QStringLiteral("HH:NN"), QStringLiteral("h:nn:ss"), QStringLiteral("hh:mm"),
        QStringLiteral("h m"), QStringLiteral("h-m, d"), QStringLiteral("hh:mm:ss.zzz"),
        QStringLiteral("h:m:s.z"), QStringLiteral("zz"), QStringLiteral("m"), QStringLiteral("y"),
        QStringLiteral("yyy"), QStringLiteral("yyyyy"), QStringLiteral("dd/mm/yy hh:nn:ss"),
        QStringLiteral("ddd d mmm"), QStringLiteral("dddd, d. mmmm yyyy"),
        QStringLiteral("'um' hh:nn"), QStringLiteral("\"T\"hh"), QStringLiteral("c"),
        QStringLiteral("t"), QStringLiteral("tt"), QStringLiteral("ddddd"),
        QStringLiteral("hh:nn am/pm"), QStringLiteral("h:nn a/p"), QStringLiteral("dd_mm"),
        QStringLiteral("hh\u2236nn") };
    std::mt19937 random(20261220);
    std::uniform_real_distribution<double> days(-700000.0, 3000000.0);
    std::uniform_int_distribution<int> day(-1000, 60000);
    std::uniform_int_distribution<int> second(0, 86399);
    std::uniform_int_distribution<int> kind(0, 9);
    const double awkward[] = { 0.0, -0.0, 0.5, -0.5, -1.0, 1.0 - 1e-12, 1.0 - 0.4 / 86400000.0,
        -1.0 + 1e-12, 2958465.0, 2958465.99999999, 2958466.0, -693593.0, -693594.0, -693594.5,
        std::nan(""), INFINITY, -INFINITY, 45000.0 + 59.9996 / 86400.0 };
    int checked = 0;
    for (const TFormatSettings *fs : { &german, &english, &odd }) {
        Settings scope(*fs);
        for (int i = 0; i < 1500; ++i) {
            double value = 0;
            switch (kind(random)) {
            case 0:
                value = awkward[std::size_t(i) % std::size(awkward)];
                break;
            case 1:
                value = days(random);
                break;
            case 2: // a whole second, a hair before or after
                value = day(random) + (second(random) + (kind(random) - 5) * 1e-7) / 86400.0;
                break;
            case 3: // half a millisecond either side
                value = day(random) + (second(random) * 1000 + 0.5 + (kind(random) - 5) * 1e-4)
                        / 86400000.0;
                break;
            case 4:
                value = -(day(random) + second(random) / 86400.0);
                break;
            default: // a report's date or time of day
                value = kind(random) < 5 ? double(day(random)) : second(random) / 86400.0;
                break;
            }
            // Values no date can stand for raise the formatter's error on both ways.
            const auto outcome = [](const auto &Format) {
                try {
                    return Format();
                } catch (const std::exception &e) {
                    return QStringLiteral("error: ") + QString::fromUtf8(e.what());
                }
            };
            for (const QString &pattern : patterns) {
                ASSERT_EQ(outcome([&] { return FormatRegionalDateTime(pattern, value); }),
                    outcome([&] { return FormatDateTime(pattern, value, *fs); }))
                    << "pattern " << pattern.toStdString() << " value " << value;
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 3 * 1500 * int(std::size(patterns)));
}
