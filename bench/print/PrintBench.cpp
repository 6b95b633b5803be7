// A generated list design with 100 pictures, opened from the database as the list page does,
// to PDF through the print window: the document the window builds and shows (its page setup
// and layout) exported as the window's save does; beside it the rich-text engine laying out
// and exporting the same built document, and a list with two 48-megapixel photos. Each case
// reports the window's page count and the written file's, and the process's peak resident
// memory so far (run one case per process to see its own peak).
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

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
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
QString writePhoto(const QString &Path, int Index, int Width = 320, int Height = 240)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, Width, Height);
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

// A large photo made by a child process, so its pixels never count to this process's peak.
QString writeLargePhoto(const QString &Path, int Index)
{
    QProcess::execute(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--write-photo"), Path, QString::number(Index) });
    return Path;
}

// A checklist database with one design: a table head, 10 categories of 10 rows (two check
// columns, a rating of three options, a remark), each with a picture (a 320 x 240 photo): about
// 50 pages. Beside it, made on first use, a design of one row with two 8000 x 6000 photos.
struct Fixture
{
    QTemporaryDir dir;
    TTreeList structure;
    TStruktureItemNode *node = nullptr;
    int64_t listID = 0;
    TStruktureItemNode *photoNode = nullptr;
    int64_t photoListID = 0;

    Fixture()
    {
        SetLanguages(LanguageGerman, LanguageGerman);
        ProgramPath = dir.filePath(QStringLiteral("Program")) + QLatin1Char('/');
        DataPath = dir.filePath(QStringLiteral("Daten"));
        QDir().mkpath(DataPath + QStringLiteral("/Temp"));
        TempPath = DataPath + QStringLiteral("/Temp");
        OpenDatabase();
        node = addList(QStringLiteral("Bench"), listID);
        generate(listID, Categories, RowsPerCategory, Pictures, false);
    }

    TStruktureItemNode *addList(const QString &Name, int64_t &ID)
    {
        ID = ChecklistDatabase->ExecSQL(QStringLiteral("INSERT INTO [Strukture] ([Type], "
                                                       "[Text], [ParentID]) VALUES (4, :p1, -1)"),
            { QVariant(Name) }, db::erInsertedID);
        auto *item = static_cast<TStruktureItemNode *>(
            structure.Root()->AddChild(std::make_unique<TStruktureItemNode>()));
        item->Load(stListTree, stkList, csItem, 0, 0, 0, Name, QString(), QString(), ID, -1, 0, 0);
        return item;
    }

    void addPhotoList()
    {
        if (photoNode)
            return;
        photoNode = addList(QStringLiteral("Fotos"), photoListID);
        generate(photoListID, 1, 2, 2, true);
    }

    void generate(int64_t ID, int CategoryCount, int RowCount, int PictureCount, bool Large)
    {
        TListInfos infos;
        infos.ListID = ID;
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
        const QString prefix = Large ? QStringLiteral("large") : QStringLiteral("photo");
        for (int c = 0; c < CategoryCount; ++c) {
            auto *category = add(tree.Root(), citCategory, infos.LayoutList()->HeaderLayout());
            category->SetText(QStringLiteral("Rubrik %1").arg(c + 1));
            for (int r = 0; r < RowCount; ++r) {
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
                if (picture < PictureCount) {
                    const QString path
                        = TempPath + QStringLiteral("/%1%2.jpg").arg(prefix).arg(picture);
                    const QString file
                        = Large ? writeLargePhoto(path, picture) : writePhoto(path, picture);
                    const QString icon
                        = TempPath + QStringLiteral("/%1%2_ico.png").arg(prefix).arg(picture);
                    if (Large)
                        SaveThumbnail(file, icon, 150);
                    else
                        QImage(file).scaled(150, 112).save(icon, "PNG");
                    auto *bild = static_cast<TCheckListBildNode *>(
                        row->AddChild(std::make_unique<TCheckListBildNode>()));
                    bild->Init(&infos, file, icon, QStringLiteral("%1%2.jpg").arg(prefix).arg(picture),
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

// Pages of a PDF file.
int pdfPages(const QString &File)
{
    QPDF pdf;
    pdf.processFile(File.toLocal8Bit().constData());
    return int(QPDFPageDocumentHelper(pdf).getAllPages().size());
}

// The list page opened from the database and shown in the print window, which builds and
// lays out its document with its own page setup when it is shown.
struct WindowList
{
    std::unique_ptr<TCheckListEditPage> page;
    std::unique_ptr<TTovarin> window;

    WindowList(TStruktureItemNode *Node, int64_t ListID)
    {
        page = std::make_unique<TCheckListEditPage>(96, nullptr, Node, false, ListID, 0);
        window = std::make_unique<TTovarin>();
        window->SetSource(page.get());
        window->show();
    }

    // What the window's PDF save writes.
    void exportPdf(const QString &File)
    {
        platform::richtext::PdfExport::ExportDocument(window->Layout(), File,
            platform::richtext::ExportFormat::Pdf, page->ListInfos().DisplayName());
    }
};

void reportPages(benchmark::State &state, TTovarin &Window, const QString &File)
{
    state.counters["window_pages"] = Window.Layout().PageCount();
    state.counters["pdf_pages"] = pdfPages(File);
    state.counters["pdf_MB"] = double(QFileInfo(File).size()) / (1024.0 * 1024.0);
}

// Per iteration: the page opened from the database, the window's document built, laid out
// and written as PDF.
void windowToPdf(benchmark::State &state, TStruktureItemNode *Node, int64_t ListID,
    const QString &File)
{
    std::unique_ptr<WindowList> list;
    for (auto _ : state) {
        list.reset();
        list = std::make_unique<WindowList>(Node, ListID);
        list->exportPdf(File);
    }
    reportPages(state, *list->window, File);
    reportPeak(state);
}

void BM_ListToPdf(benchmark::State &state)
{
    Fixture &f = fixture();
    windowToPdf(state, f.node, f.listID, f.dir.filePath(QStringLiteral("list.pdf")));
}

// The engine alone: the window's built document laid out and written as PDF.
void BM_EngineToPdf(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString file = f.dir.filePath(QStringLiteral("engine.pdf"));
    WindowList list(f.node, f.listID);
    for (auto _ : state)
        list.exportPdf(file);
    reportPages(state, *list.window, file);
    reportPeak(state);
}

// Two 48-megapixel photos (8000 x 6000 JPEG) in a list: the page opened, the window's
// document built and written as PDF. Run it alone to see its own peak.
void BM_PhotosToPdf(benchmark::State &state)
{
    Fixture &f = fixture();
    f.addPhotoList();
    SetupPeakMB = peakRssMB();
    windowToPdf(state, f.photoNode, f.photoListID, f.dir.filePath(QStringLiteral("photos.pdf")));
}

BENCHMARK(BM_ListToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EngineToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PhotosToPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--write-photo") == 0) {
        QCoreApplication app(argc, argv);
        writePhoto(QString::fromLocal8Bit(argv[2]), atoi(argv[3]), 8000, 6000);
        return 0;
    }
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
