// A generated list design with 100 pictures, opened from the database as the list page does,
// to PDF: the print document built, laid out and exported; beside it the rich-text engine
// laying out and exporting the same built document. Each case reports the process's peak
// resident memory so far (run one case per process to see its own peak).
#include "db/DatabaseHandler.h"
#include "checklists/model/CheckListBildNode.h"
#include "checklists/model/CheckListItemNode.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ListColumn.h"
#include "checklists/model/ListInfos.h"
#include "checklists/model/ListLayout.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/model/OptionHash.h"
#include "checklists/model/RowStore.h"
#include "checklists/model/StruktureNode.h"
#include "checklists/print/PrintContext.h"
#include "checklists/texts/Language.h"
#include "checklists/ui/CheckListEditPage.h"
#include "checklists/ui/Tovarin.h"
#include "platform/richtext/Paginator.h"
#include "platform/richtext/PdfExport.h"
#include "platform/rtl/DateTime.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

using namespace checklists;

namespace {

constexpr int Categories = 10;
constexpr int RowsPerCategory = 10;
constexpr int Pictures = 100;

const QUuid YesID(QStringLiteral("{0d000000-0000-4000-8000-000000000001}"));
const QUuid NoID(QStringLiteral("{0d000000-0000-4000-8000-000000000002}"));
const QUuid RatingID(QStringLiteral("{0d000000-0000-4000-8000-000000000003}"));

void addColumn(
    TListLayout *Layout, const QUuid &ValueID, TListColumnType Type, int Size, const QString &Title)
{
    TListColumnValues values;
    values.ColumnType = Type;
    values.SizeUnit = Size > 0 ? lcsMillimeter : lcsAutomatic;
    values.Size = Size;
    values.Index = Layout->ColumnCount();
    values.Title = Title;
    TListColumn::Create(Layout, ValueID, values, true);
}

// A photo-like picture (gradients and noise, so it compresses like one) as a JPEG file.
QString writePhoto(const QString &Path, int Index)
{
    QImage image(320, 240, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 320, 240);
    gradient.setColorAt(0, QColor::fromHsv((Index * 37) % 360, 120, 220));
    gradient.setColorAt(1, QColor::fromHsv((Index * 91) % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    quint32 seed = 12345u + quint32(Index);
    for (int y = 0; y < image.height(); y += 2) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 28) - 8;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + n, 255), qBound(0, qGreen(p) + n, 255),
                qBound(0, qBlue(p) + n, 255));
        }
    }
    image.save(Path, "JPEG", 85);
    return Path;
}

// A checklist database with one design: a table head, 10 categories of 10 rows (two check
// columns, a rating of three options, a remark), each with a picture (a 320 x 240 photo): about
// 50 pages.
struct Fixture
{
    QTemporaryDir dir;
    TTreeList structure;
    TStruktureItemNode *node = nullptr;
    int64_t listID = 0;

    Fixture()
    {
        SetLanguages(LanguageGerman, LanguageGerman);
        ProgramPath = dir.filePath(QStringLiteral("Program")) + QLatin1Char('/');
        DataPath = dir.filePath(QStringLiteral("Daten"));
        QDir().mkpath(DataPath + QStringLiteral("/Temp"));
        TempPath = DataPath + QStringLiteral("/Temp");
        OpenDatabase();
        listID = ChecklistDatabase->ExecSQL(QStringLiteral("INSERT INTO [Strukture] ([Type], "
                                                           "[Text], [ParentID]) VALUES (4, "
                                                           "'Bench', -1)"),
            db::erInsertedID);
        generate();
        node = static_cast<TStruktureItemNode *>(
            structure.Root()->AddChild(std::make_unique<TStruktureItemNode>()));
        node->Load(stListTree, stkList, csItem, 0, 0, 0, QStringLiteral("Bench"), QString(),
            QString(), listID, -1, 0, 0);
    }

    void generate()
    {
        TListInfos infos;
        infos.ListID = listID;
        auto owned = std::make_unique<TListLayout>(&infos, QString(), QStringLiteral("Standard"));
        TListLayout *layout = owned.get();
        addColumn(layout, QUuid(), lctNumbers, 10, QStringLiteral("Nr"));
        addColumn(layout, QUuid(), lctMain, 70, QStringLiteral("Kriterium"));
        addColumn(layout, NoID, lctBool, 12, QStringLiteral("Nein"));
        addColumn(layout, YesID, lctBool, 12, QStringLiteral("Ja"));
        addColumn(layout, RatingID, lctRadioList, 30, QStringLiteral("Bewertung"));
        addColumn(layout, QUuid(), lctEdit, 0, QStringLiteral("Bemerkung"));
        layout->Init();
        infos.LayoutList()->Insert(std::move(owned));

        TTreeList tree;
        auto add = [&](TTreeListNode *Parent, TCheckItemType Type, TListLayout *Layout) {
            auto *row = static_cast<TCheckListItemNode *>(
                Parent->AddChild(std::make_unique<TCheckListItemNode>()));
            row->Init(&infos, Type, 0, Layout);
            return row;
        };
        add(tree.Root(), citTableHeader, layout);
        int picture = 0;
        for (int c = 0; c < Categories; ++c) {
            auto *category = add(tree.Root(), citCategory, infos.LayoutList()->HeaderLayout());
            category->SetText(QStringLiteral("Rubrik %1").arg(c + 1));
            for (int r = 0; r < RowsPerCategory; ++r) {
                auto *row = add(category, citEntry, layout);
                row->SetText(QStringLiteral("Pr\u00FCfpunkt %1.%2 mit einer Beschreibung, die "
                                            "auch einmal zwei Zeilen braucht")
                                 .arg(c + 1)
                                 .arg(r + 1));
                TOptionList *rating = row->GetList(RatingID, lctRadioList);
                rating->SetListType(btRadio);
                for (const char *text : { "gut", "mittel", "schlecht" })
                    rating->Add(std::make_unique<TOptionItem>(rating, QString::fromLatin1(text), 0,
                        rating->Count(), QUuid::createUuid()));
                if (picture < Pictures) {
                    const QString file = writePhoto(
                        TempPath + QStringLiteral("/photo%1.jpg").arg(picture), picture);
                    const QString icon = TempPath + QStringLiteral("/photo%1_ico.png").arg(picture);
                    QImage(file).scaled(150, 112).save(icon, "PNG");
                    auto *bild = static_cast<TCheckListBildNode *>(
                        row->AddChild(std::make_unique<TCheckListBildNode>()));
                    bild->Init(&infos, file, icon, QStringLiteral("photo%1.jpg").arg(picture),
                        infos.LayoutList()->ImagesLayout());
                    bild->SetText(QStringLiteral("Foto %1").arg(picture + 1));
                    ++picture;
                }
            }
        }
        TRowStore(tree, infos).Save(platform::rtl::EncodeDateTime(2024, 5, 1, 8, 0, 0, 0));
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

double peakRssMB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The peak after the database was generated, before any case ran.
double SetupPeakMB = 0;

void reportPeak(benchmark::State &state)
{
    state.counters["peak_rss_MB"] = peakRssMB();
    state.counters["setup_peak_MB"] = SetupPeakMB;
}

// The list page opened from the database and its print document built, as the print window
// has them before an export.
struct BuiltList
{
    std::unique_ptr<TCheckListEditPage> page;
    platform::richtext::RichDocument document;
    platform::richtext::Paginator paginator { document };

    BuiltList()
    {
        Fixture &f = fixture();
        page = std::make_unique<TCheckListEditPage>(96, nullptr, f.node, false, f.listID, 0);
        paginator.setRowHeightsHonoured(false);
        TPrintContext context(document, &page->ListInfos());
        context.UpdateOutput(PrintSourceOf(*page), false, false);
    }
};

// The page opened from the database, the document built, laid out and written as PDF.
void BM_ListToPdf(benchmark::State &state)
{
    const QString file = fixture().dir.filePath(QStringLiteral("list.pdf"));
    int pages = 0;
    for (auto _ : state) {
        BuiltList list;
        platform::richtext::PdfExport::ExportPdf(list.paginator, file, {});
        pages = list.paginator.PageCount();
    }
    state.counters["pages"] = pages;
    reportPeak(state);
}

// The engine alone: the same built document laid out and written as PDF.
void BM_EngineToPdf(benchmark::State &state)
{
    const QString file = fixture().dir.filePath(QStringLiteral("engine.pdf"));
    BuiltList list;
    for (auto _ : state)
        platform::richtext::PdfExport::ExportPdf(list.paginator, file, {});
    state.counters["pages"] = list.paginator.PageCount();
    reportPeak(state);
}

BENCHMARK(BM_ListToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EngineToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    SetupPeakMB = peakRssMB();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FinalizeChecklistDatabase();
    return 0;
}
