/*
 * Keeps a tree widget's rows and a settings section in step as a short most-recent-first history.
 * LoadLastUsed parses the stored entries and drops those that no longer match a known node.
 * AddLastUsed and RemoveLastUsed change the rows and then call SaveLastUsed, which rewrites the
 * section as a whole. The rows themselves are the only state: ID, GUID, text and image number are
 * all read back from them when saving.
 */
#include "checklists/ui/LastUses.h"

#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/StruktureNode.h"
#include "checklists/ui/StruktureIcons.h"
#include "platform/ini/IniFile.h"

#include <QDebug>
#include <QTreeWidget>

#include <algorithm>

namespace checklists {

namespace {

const QString Section = QStringLiteral("LastUsed");
constexpr int ColumnID = 0;
constexpr int ColumnGuID = 1;
constexpr int ColumnText = 2;
constexpr int ImageRole = Qt::UserRole;

// Pads to two digits: 3 gives "Item03" and 12 gives "Item12". A number of three digits is not cut.
QString itemKey(int number)
{
    return QStringLiteral("Item%1").arg(number, 2, 10, QLatin1Char('0'));
}

// Captions can come from devices: line breaks and other control characters would break the
// settings line, so they are written as blanks.
QString settingsText(const QString &text)
{
    QString clean = text;
    for (QChar &c : clean) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return clean;
}

// The caller owns the row until it is inserted into a tree. The image number is stored beside the
// icon because SaveLastUsed cannot get it back from the icon.
QTreeWidgetItem *newRow(int image, int64_t id, const QString &guid, const QString &text)
{
    auto *row = new QTreeWidgetItem;
    row->setText(ColumnID, QString::number(id));
    row->setText(ColumnGuID, guid);
    row->setText(ColumnText, text);
    row->setData(ColumnText, ImageRole, image);
    row->setIcon(ColumnText, StruktureIcon(image));
    return row;
}

} // namespace

int64_t LastUsedID(const QTreeWidget *List, int Row)
{
    // A row index out of range gives a null item and therefore ID 0.
    const QTreeWidgetItem *row = List->topLevelItem(Row);
    return row ? row->text(ColumnID).toLongLong() : 0;
}

QString LastUsedText(const TStruktureItemNode *Node)
{
    QString text = Node->Text();
    // A filled-in list "Check" below the project "House 7" becomes "Check (House 7)"; without a
    // project above it the caption stands alone.
    if (Node->Kind() == stkFill) {
        if (const TStruktureItemNode *project = Node->GetParent(stkProject, false))
            text += QStringLiteral(" (") + project->Text() + QLatin1Char(')');
    }
    return text;
}

void LoadLastUsed(QTreeWidget *List, const QHash<int64_t, TStruktureItemNode *> &Nodes)
{
    const platform::ini::TIniFile ini(ConfigFile);
    // Only entries that are there can load: a damaged count beyond the last of them does not
    // keep the loop going.
    int last = 0;
    for (const QString &key : ini.ReadSection(Section)) {
        bool ok = false;
        const int number = key.startsWith(QLatin1String("Item"), Qt::CaseInsensitive)
            ? key.mid(4).toInt(&ok)
            : 0;
        if (ok)
            last = std::max(last, number);
    }
    // With Item01 to Item07 present, a stored count of 5000000 is cut to 7. A count of 0 or less
    // loads nothing.
    const int count = std::min(ini.ReadInteger(Section, QStringLiteral("Count"), 0), last);
    List->setUpdatesEnabled(false);
    List->clear();
    for (int i = 1; i <= count; ++i) {
        const QString entry = ini.ReadString(Section, itemKey(i), QString());
        // For "4|17|AB|Kitchen|2" the bars at 1 and 4 give image 4 and ID 17. A missing key reads
        // as an empty entry, has no bar and is skipped as damaged.
        const int first = entry.indexOf(QLatin1Char('|'));
        const int second = first < 0 ? -1 : entry.indexOf(QLatin1Char('|'), first + 1);
        bool imageOk = false;
        bool idOk = false;
        const int image = first < 0 ? 0 : entry.left(first).toInt(&imageOk);
        const qint64 id
            = second < 0 ? 0 : entry.mid(first + 1, second - first - 1).toLongLong(&idOk);
        if (!imageOk || !idOk) {
            qWarning().noquote() << "Last-used entry" << itemKey(i)
                                 << "is damaged and skipped:" << entry;
            continue;
        }
        const QString rest = entry.mid(second + 1);
        // Only the first bar of the rest separates, so the text "Kitchen|2" keeps its own bar.
        const int third = rest.indexOf(QLatin1Char('|'));
        const QString guid = third < 0 ? rest : rest.left(third);
        const QString text = third < 0 ? QString() : rest.mid(third + 1);
        // An ID alone is not enough, as it may now belong to another node; the GUID has to match
        // too.
        const TStruktureItemNode *node = Nodes.value(id);
        if (!node || node->GuID() != guid)
            continue;
        List->addTopLevelItem(newRow(image, id, guid, text));
    }
    List->setUpdatesEnabled(true);
}

void SaveLastUsed(QTreeWidget *List)
{
    platform::ini::TMemIniFile ini(ConfigFile);
    // Only the entries that are there go: a damaged count must not make the save walk
    // millions of keys.
    for (const QString &key : ini.ReadSection(Section)) {
        bool ok = false;
        if (key.startsWith(QLatin1String("Item"), Qt::CaseInsensitive))
            key.mid(4).toInt(&ok);
        if (ok)
            ini.DeleteKey(Section, key);
    }
    const int count = List->topLevelItemCount();
    ini.WriteInteger(Section, QStringLiteral("Count"), count);
    for (int i = 0; i < count; ++i) {
        const QTreeWidgetItem *row = List->topLevelItem(i);
        // The three strings go in with one arg call, so a caption containing "%3" is written as it
        // is and not treated as a marker.
        ini.WriteString(Section, itemKey(i + 1),
            QStringLiteral("%1|%2|%3|%4")
                .arg(row->data(ColumnText, ImageRole).toInt())
                .arg(row->text(ColumnID), settingsText(row->text(ColumnGuID)),
                    settingsText(row->text(ColumnText))));
    }
    ini.UpdateFile();
}

void AddLastUsed(QTreeWidget *List, const TStruktureItemNode *Node)
{
    if (!Node || (Node->Kind() != stkList && Node->Kind() != stkFill))
        return;
    for (int i = 0; i < List->topLevelItemCount(); ++i) {
        if (LastUsedID(List, i) != Node->ID())
            continue;
        if (i == 0)
            return;
        // Taking the row hands it over without deleting it, so the same item is put back at the
        // top with its stored text and image.
        List->insertTopLevelItem(0, List->takeTopLevelItem(i));
        SaveLastUsed(List);
        return;
    }
    List->setUpdatesEnabled(false);
    List->insertTopLevelItem(
        0, newRow(Node->ImageIndex(), Node->ID(), Node->GuID(), LastUsedText(Node)));
    // A loop, because LoadLastUsed does not apply the limit: 25 loaded rows plus a new one need
    // six removals. A taken row belongs to the caller and has to be deleted.
    while (List->topLevelItemCount() > LastUsedMax)
        delete List->takeTopLevelItem(List->topLevelItemCount() - 1);
    List->setUpdatesEnabled(true);
    SaveLastUsed(List);
}

void RemoveLastUsed(QTreeWidget *List, const TStruktureItemNode *Node)
{
    if (!Node || Node->Kind() == stkFolder)
        return;
    // Runs backwards so that a removal does not shift the rows still to be checked.
    for (int i = List->topLevelItemCount() - 1; i >= 0; --i) {
        if (LastUsedID(List, i) == Node->ID()) {
            delete List->takeTopLevelItem(i);
            SaveLastUsed(List);
        }
    }
}

} // namespace checklists
