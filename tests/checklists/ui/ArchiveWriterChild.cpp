// Writes every live structure node of a checklist database into an archive, pausing at each
// project and list: the archive test kills this program while it writes. Prints "writing"
// when it reaches the first of them.
// Arguments: database file, archive file, pause in milliseconds.
#include "db/DatabaseHandler.h"
#include "checklists/print/ArchiveRun.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>

#include <cstdio>
#include <functional>

using namespace checklists;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: archive_writer_child DATABASE ARCHIVE PAUSE_MS\n");
        return 2;
    }
    try {
        auto source
            = db::TDatabaseHandler::FromFile(db::dftSqlite, ArchiveFileOptions(), args.at(1));
        struct Row
        {
            int64_t ID;
            int32_t Type;
            QString Text;
        };
        QHash<int64_t, QList<Row>> children;
        db::TDatabaseQuery *q = source->OpenSQL(QStringLiteral(
            "SELECT [ID], [ParentID], [Type], [Text] FROM [Strukture] WHERE IFNULL([State], 0) "
            "<> 1 ORDER BY [ID]"));
        for (; !q->Eof(); q->Next())
            children[q->FieldAsInt64(1, 0)].append(
                { q->FieldAsInt64(0, 0), q->FieldAsInt32(2, 0), q->FieldAsString(3, QString()) });
        q->Close();
        std::function<void(TArchiveWalkNode &)> fill = [&](TArchiveWalkNode &node) {
            for (const Row &row : children.value(node.ID)) {
                TArchiveWalkNode child;
                child.ID = row.ID;
                TCopyState copy;
                SplitStruktureType(row.Type, child.Kind, copy);
                child.Text = row.Text;
                fill(child);
                node.Children.push_back(std::move(child));
            }
        };
        std::vector<TArchiveWalkNode> walk(2);
        walk[0].ID = -1;
        walk[1].ID = -2;
        for (auto &top : walk)
            fill(top);
        const unsigned long pause = args.at(3).toULong();
        // Tells the test once the archive is being written, then goes slowly.
        bool told = false;
        WriteArchive(*source, args.at(2), walk, [pause, &told](const QString &) {
            if (!told) {
                std::fputs("writing\n", stdout);
                std::fflush(stdout);
                told = true;
            }
            QThread::msleep(pause);
        });
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
