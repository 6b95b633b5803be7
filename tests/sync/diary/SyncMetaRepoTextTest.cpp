// A report's display text: seeded reports with and without number, date, start and end, with
// start and end alike, under the German settings and under settings of other separators and
// patterns, against the text made plainly from the formatted parts.
#include "VarnokTestDatabases.h"

#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/RegionalSettings.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncVarnokType.h"

#include <gtest/gtest.h>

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
