// The project and list-design trees as the start page loads them from the program's
// database: structure rows with any bytes in any column (the input's edits, see
// ChecklistFile.h), parents that point anywhere, themselves included.
#include "../ChecklistFile.h"

#include "checklists/model/StruktureNode.h"
#include "checklists/model/StruktureTree.h"

using namespace checklists;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto &tables = fuzzsupport::OpenChecklistFile();
    fuzzsupport::InputReader input { data, size };
    db::TDatabaseHandler &database = *ChecklistDatabase;
    database.BeginTransaction();
    fuzzsupport::ApplyEdits(database, input, tables, { QStringLiteral("Strukture") }, 24);
    try {
        TTreeList listTree;
        TTreeList projectTree;
        TStruktureItemNode *listRoot = AddStruktureChild(listTree.Root(), false);
        listRoot->Load(stListTree);
        TStruktureItemNode *projectRoot = AddStruktureChild(projectTree.Root(), false);
        projectRoot->Load(stProjTree);
        qint64 seen = 0;
        LoadStruktureTrees(database, projectRoot, listRoot, [&](TStruktureItemNode *) { ++seen; });
        // no row is shown twice, however the rows point at each other
        const qint64 rows
            = database.CalcInt64(QStringLiteral("SELECT COUNT(*) FROM [Strukture]"), 0);
        FUZZ_CHECK(seen <= rows);
    } catch (const platform::rtl::Exception &) {
    }
    database.RollbackTransaction();
    return 0;
}
