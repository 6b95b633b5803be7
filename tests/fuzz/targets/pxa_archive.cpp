// Archive files (".pxa") as the restore reads them: an archive of the sample lists, written
// once by the program itself, with the input's edits in its rows (see ChecklistFile.h), is
// checked and restored into the program's database; the restore is rolled back afterwards.
// Inputs whose first byte is odd are taken as the whole file instead.
#include "../ChecklistFile.h"

#include "checklists/model/StruktureNode.h"
#include "checklists/print/ArchiveRun.h"

#include <QFile>

using namespace checklists;

namespace {

struct Template
{
    QByteArray Bytes;
    std::vector<fuzzsupport::ChecklistTable> Tables;
    std::vector<TArchiveWalkNode> Walk;
};

const Template &archiveTemplate()
{
    static const Template made = [] {
        fuzzsupport::OpenChecklistFile();
        Template t;
        TArchiveWalkNode top { -2, stkNone, QString(), false, {} };
        db::TDatabaseQuery *designs = ChecklistDatabase->OpenSQL(
            QStringLiteral("SELECT [ID], [Text] FROM [Strukture] WHERE [Type] = 4 ORDER BY [ID]"));
        for (; !designs->Eof(); designs->Next())
            top.Children.push_back({ designs->FieldAsInt64(0, 0), stkList,
                designs->FieldAsString(1, QString()), false, {} });
        designs->Close();
        t.Walk.push_back(top);
        const QString path = fuzzsupport::WorkFolder() + QStringLiteral("/template.pxa");
        WriteArchive(*ChecklistDatabase, path, t.Walk, {});
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            fuzzsupport::Fail("cannot read the template archive");
        t.Bytes = file.readAll();
        file.close();
        auto archive = OpenArchive(path);
        t.Tables = fuzzsupport::TablesOf(*archive);
        return t;
    }();
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Template &made = archiveTemplate();
    fuzzsupport::InputReader input { data, size };
    const uint8_t mode = input.Byte();
    const uint8_t choice = input.Byte();
    const QString path = fuzzsupport::WorkFolder() + QStringLiteral("/input.pxa");
    if (mode & 1) {
        fuzzsupport::WriteWorkFile(QStringLiteral("input.pxa"), input.Bytes(size));
    } else {
        fuzzsupport::WriteWorkFile(QStringLiteral("input.pxa"), made.Bytes);
        auto archive = db::TDatabaseHandler::FromFile(db::dftSqlite, ArchiveFileOptions(), path);
        archive->BeginTransaction();
        fuzzsupport::ApplyEdits(*archive, input, made.Tables,
            { QStringLiteral("Strukture"), QStringLiteral("Checklists"), QStringLiteral("Values"),
                QStringLiteral("DatabaseMeta") },
            24);
        archive->CommitTransaction();
    }
    // One of the designs, as the restore page passes on what the user ticked.
    std::vector<TArchiveWalkNode> walk = made.Walk;
    std::vector<TArchiveWalkNode> &designs = walk.front().Children;
    if (!designs.empty()) {
        const TArchiveWalkNode chosen = designs[choice % designs.size()];
        designs = { chosen };
    }
    db::TDatabaseHandler &database = *ChecklistDatabase;
    database.BeginTransaction();
    try {
        RestoreArchive(database, path, walk, {});
    } catch (const platform::rtl::Exception &) {
        // not an archive, a newer one, or rows the restore refuses: its own errors
    }
    database.RollbackTransaction();
    return 0;
}
