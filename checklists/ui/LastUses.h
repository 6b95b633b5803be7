#pragma once

#include <QHash>

#include <cstdint>

class QTreeWidget;

// The start page's list of the list designs and filled-in lists opened last, newest first,
// kept in section "LastUsed" of "Configs.ini" (key "Count" and "Item01" ... with the value
// "image|ID|GUID|text"). Rows hold the node ID in column 0, the GUID in column 1 (both
// hidden) and the text in column 2.
namespace checklists {

class TStruktureItemNode;

// The most rows the list keeps.
inline constexpr int LastUsedMax = 20;

// Rebuilds the list from the settings, keeping only entries whose ID is in Nodes with the
// same GUID (letter case counts). An entry with a damaged image or ID field is skipped with a
// log line; the entries after it still load. The file is not rewritten.
void LoadLastUsed(QTreeWidget *List, const QHash<int64_t, TStruktureItemNode *> &Nodes);
// Rewrites the section from the rows.
void SaveLastUsed(QTreeWidget *List);
// Puts the node (a list design or a filled-in list) on top and saves; nothing when it is
// already on top. A new row pushes rows beyond the 20th out.
void AddLastUsed(QTreeWidget *List, const TStruktureItemNode *Node);
// Drops every row of the node and saves; folders are ignored.
void RemoveLastUsed(QTreeWidget *List, const TStruktureItemNode *Node);

// The node's text in the list: its caption, for a filled-in list inside a project followed
// by " (" + the project's caption + ")".
QString LastUsedText(const TStruktureItemNode *Node);
// The node ID of a row.
int64_t LastUsedID(const QTreeWidget *List, int Row);

} // namespace checklists
