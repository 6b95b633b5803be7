// The backup assistant's restore page over an archive whose folders nest one in the other,
// at two depths 4x apart: from the click that opens the archive until the tree is shown.
// The ratio of the two times shows whether building the page grows linearly with the depth
// (the goal is at most 4.5x for 4x the folders).
#include "db/DatabaseHandler.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/StruktureNode.h"
#include "checklists/print/ArchiveRun.h"
#include "checklists/texts/Language.h"
#include "checklists/ui/ArchForm.h"
#include "tests/checklists/ui/DeepFolderArchive.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace checklists;

namespace {

struct Program
{
    QTemporaryDir dir;
    TTreeList projects, lists;
    TStruktureItemNode *projectRoot = nullptr;
    TStruktureItemNode *listRoot = nullptr;

    Program()
    {
        SetLanguages(LanguageGerman, LanguageGerman);
        ProgramPath = dir.filePath(QStringLiteral("Program")) + QLatin1Char('/');
        DataPath = dir.filePath(QStringLiteral("Daten"));
        QDir().mkpath(DataPath + QStringLiteral("/Temp"));
        OpenDatabase();
        TempPath = DataPath + QStringLiteral("/Temp");
        projectRoot = AddStruktureChild(projects.Root(), false);
        projectRoot->Load(stProjTree);
        listRoot = AddStruktureChild(lists.Root(), false);
        listRoot->Load(stListTree);
    }
    ~Program() { FinalizeChecklistDatabase(); }
};

void BM_RestorePageOverDeepFolders(benchmark::State &state)
{
    const int depth = int(state.range(0));
    Program program;
    const QString path = program.dir.filePath(QStringLiteral("tief.pxa"));
    WriteDeepFolderArchive(path, depth);
    TArchForm form;
    form.resize(600, 500);
    form.show();
    for (auto _ : state) {
        form.Prepare(program.projectRoot, program.listRoot);
        form.LoadPathEdit->setText(path);
        form.ButtonStartLoadClick();
        while (form.IsWorking()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(1);
        }
        // the page as the user sees it: the view laid out and painted
        form.LoadDataTree->viewport()->repaint();
    }
    state.counters["folders"] = depth;
}

} // namespace

BENCHMARK(BM_RestorePageOverDeepFolders)
    ->Arg(25000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
