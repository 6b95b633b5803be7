// The rows of a list as the list page loads them from the program's database: rows, values
// and pictures that devices synchronised, with any bytes in any column (the input's edits,
// see ChecklistFile.h), read into a tree by the row store as a design or as a fill.
#include "../ChecklistFile.h"

#include "checklists/model/CheckListNode.h"
#include "checklists/model/ListInfos.h"
#include "checklists/model/RowStore.h"
#include "checklists/model/StruktureTree.h"

using namespace checklists;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto &tables = fuzzsupport::OpenChecklistFile();
    fuzzsupport::InputReader input { data, size };
    const uint8_t listChoice = input.Byte();
    const uint8_t mode = input.Byte();
    db::TDatabaseHandler &database = *ChecklistDatabase;
    database.BeginTransaction();
    fuzzsupport::ApplyEdits(database, input, tables,
        { QStringLiteral("Checklists"), QStringLiteral("Values"), QStringLiteral("Images") }, 24);
    try {
        const qint64 designs = database.CalcInt64(
            QStringLiteral("SELECT COUNT(*) FROM [Strukture] WHERE [Type] = 4"), 0);
        const qint64 listID = designs <= 0
            ? 1
            : database.CalcInt64(QStringLiteral("SELECT [ID] FROM [Strukture] "
                                                "WHERE [Type] = 4 ORDER BY [ID] "
                                                "LIMIT 1 OFFSET :p1"),
                0, { QVariant(qlonglong(listChoice % designs)) });
        TListInfos infos;
        infos.ListID = listID;
        if (mode & 1) {
            infos.StruktureType = 5;
            infos.FillID = mode >> 3;
            infos.CopyState = TCopyState((mode >> 1) % 4);
        }
        TTreeList tree;
        TRowStore store(tree, infos);
        store.Load();
        const QList<TCheckListNode *> rows = store.Rows();
        // Every row hangs below the tree's root.
        for (TCheckListNode *row : rows) {
            int depth = 0;
            const TTreeListNode *node = row;
            while (node && node != tree.Root() && depth <= rows.size()) {
                node = node->Parent();
                ++depth;
            }
            FUZZ_CHECK(node == tree.Root());
        }
    } catch (const platform::rtl::Exception &) {
        // the database layer's own errors for values it cannot take
    }
    database.RollbackTransaction();
    return 0;
}
