// The start page's last-used list read from the settings file: the input is the file, read
// against a few known nodes, so that entries can match, miss or be damaged.
#include "../FuzzSupport.h"

#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/StruktureNode.h"
#include "checklists/ui/LastUses.h"

#include <QTreeWidget>

using namespace checklists;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::StartApplication();
    static TTreeList tree;
    static QHash<int64_t, TStruktureItemNode *> nodes;
    if (nodes.isEmpty()) {
        TStruktureItemNode *root = AddStruktureChild(tree.Root(), false);
        root->Load(stProjTree);
        for (int64_t id = 1; id <= 4; ++id) {
            TStruktureItemNode *node = AddStruktureChild(root, false);
            const TStruktureType kind = id % 2 ? stkList : stkFill;
            node->Load(stProjTree, kind, kind == stkFill ? csLink : csItem, 0, 0, 0,
                QStringLiteral("Liste %1").arg(id), QStringLiteral("guid-%1").arg(id), QString(),
                id, 0, 0, 0);
            nodes.insert(id, node);
        }
    }
    ConfigFile
        = fuzzsupport::WriteWorkFile(QStringLiteral("Configs.ini"), fuzzsupport::Bytes(data, size));
    QTreeWidget list;
    list.setColumnCount(3);
    LoadLastUsed(&list, nodes);
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        FUZZ_CHECK(nodes.contains(LastUsedID(&list, row)));
    return 0;
}
