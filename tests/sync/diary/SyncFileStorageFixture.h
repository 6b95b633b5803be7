#pragma once

// Synchronisation files for the file storage's tests: an SQLite file with DatabaseMeta, Data and
// File as a third diary program would write it, each record written with the library's own
// record writer, and a tree dump that names every item by type, ID, GUID and text.
#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullDataVK.h"
#include "sync/diary/SyncFullKontakt.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>

namespace filestoragetest {

using namespace synchronisation;

// The record stream's version written by the third diary program.
inline constexpr float FileVersion = 2022.0f;

// A GUID that tells its number in the last group, so that failures name the row.
inline QUuid guidOf(int N)
{
    return QUuid(0x5e1f0000u + std::uint32_t(N), 0x1234, 0x4abc, 0x81, 0x02, 0x03, 0x04, 0x05,
        0x06, 0x07, std::uint8_t(N & 0xff));
}

// The record stream of a record, as the library writes it.
inline QByteArray streamOf(TSyncFullDataVK &Record, float Version = FileVersion)
{
    platform::rtl::TMemoryStream stream;
    Record.Write(GetVarnokDataContext(), stream, Version);
    return stream.Data();
}

// An empty record of a type with GUID, sort and both stamps.
inline std::unique_ptr<TSyncFullDataVK> recordOf(
    std::int32_t TypeID, int N, platform::rtl::TDateTime Stamp = 45000.5)
{
    std::unique_ptr<TSyncFullDataVK> record(CreateVarnokFullData(TypeID));
    // Records that carry their head in their contact block need one.
    if (auto *contact = dynamic_cast<TSyncFullDataAndKontakt *>(record.get())) {
        contact->HasKontakt = true;
        contact->Kontakt_Name = QStringLiteral("Kontakt %1").arg(N);
    }
    record->SetGuID(guidOf(N));
    record->SetSort(N);
    record->SetMyEdit(Stamp + N / 86400.0);
    record->SetPcEdit(TNullableDateTime(Stamp));
    return record;
}

class SyncFileWriter
{
public:
    // A new file with the three tables and "programm" = Programm (none when 0).
    explicit SyncFileWriter(const QString &Path, int Programm = 1)
    {
        FDb.Open(Path);
        FDb.Execute(QStringLiteral(
            "CREATE TABLE DatabaseMeta (name TEXT, value);"
            "CREATE TABLE Data (ID INTEGER PRIMARY KEY, VALUE BLOB, bintypID INTEGER, "
            "parentID INTEGER);"
            "CREATE TABLE File (ID INTEGER PRIMARY KEY, Value BLOB);"));
        FDb.Execute(QStringLiteral("INSERT INTO DatabaseMeta VALUES ('version', 3)"));
        if (Programm != 0)
            FDb.Execute(QStringLiteral("INSERT INTO DatabaseMeta VALUES ('programm', ?1)"),
                { Programm });
        FDb.BeginTransaction();
    }
    ~SyncFileWriter() { Close(); }

    void Close()
    {
        if (!FDb.IsOpen())
            return;
        if (FDb.InTransaction())
            FDb.Commit();
        FDb.Close();
    }

    // One row; its ID.
    qint64 Raw(int BinType, qint64 ParentID, const QVariant &Value)
    {
        std::unique_ptr<TSQLite3Statement> insert(FDb.Prepare(
            QStringLiteral("INSERT INTO Data (VALUE, bintypID, parentID) VALUES (?1, ?2, ?3)")));
        if (Value.typeId() == QMetaType::QByteArray)
            insert->BindBlob(1, Value.toByteArray());
        else
            insert->Bind(1, Value);
        insert->BindInt32(2, BinType);
        insert->BindInt64(3, ParentID);
        insert->StepAndReset();
        return FDb.LastInsertRowID();
    }
    qint64 Add(int BinType, qint64 ParentID, TSyncFullDataVK &Record)
    {
        return Raw(BinType, ParentID, streamOf(Record));
    }
    // A record of the type's binary type.
    qint64 Add(qint64 ParentID, TSyncFullDataVK &Record)
    {
        return Add(TypeIDToBinTypID(Record.DataInfo()->TypeID()), ParentID, Record);
    }
    // The number row of a report's rubric group: its ID is the group's.
    qint64 Rubrik(qint64 ReportID, int Number) { return Raw(99, ReportID, Number); }
    // A row with its own ID (the table may allow one ID twice).
    void Row(qint64 ID, int BinType, qint64 ParentID, const QByteArray &Value)
    {
        std::unique_ptr<TSQLite3Statement> insert(FDb.Prepare(QStringLiteral(
            "INSERT INTO Data (ID, VALUE, bintypID, parentID) VALUES (?1, ?2, ?3, ?4)")));
        insert->BindInt64(1, ID);
        insert->BindBlob(2, Value);
        insert->BindInt32(3, BinType);
        insert->BindInt64(4, ParentID);
        insert->StepAndReset();
    }
    void File(qint64 ID, const QByteArray &Content)
    {
        std::unique_ptr<TSQLite3Statement> insert(
            FDb.Prepare(QStringLiteral("INSERT INTO File (ID, Value) VALUES (?1, ?2)")));
        insert->BindInt64(1, ID);
        insert->BindBlob(2, Content);
        insert->StepAndReset();
    }
    TSQLite3Database &Db() { return FDb; }

private:
    TSQLite3Database FDb;
};

// The library's log lines while it lives: "<caption>|<text>".
class LogLines : public ISyncLogSink
{
public:
    bool DebugLogging() const override { return false; }
    void Log(TSyncLogLevel Level, const QString &Caption, const QString &Text) override
    {
        std::lock_guard lock(FLock);
        Lines << QStringLiteral("%1|%2|%3").arg(int(Level)).arg(Caption, Text);
    }
    void LogEx(TSyncLogLevel Level, const QString &Caption, const std::exception &Ex,
        const QString &) override
    {
        std::lock_guard lock(FLock);
        Lines << QStringLiteral("%1|%2|%3").arg(int(Level)).arg(Caption, QString::fromUtf8(Ex.what()));
    }
    QStringList Lines;

private:
    std::mutex FLock;
};

struct LogScope
{
    LogScope()
        : lines(std::make_shared<LogLines>())
    {
        SetSyncLogSink(lines);
    }
    ~LogScope() { SetSyncLogSink(nullptr); }
    std::shared_ptr<LogLines> lines;
};

// One line per item that holds a record: indented under its record parent, "<type> in <type of
// its parent item> g<GUID number> s<sort>", so that the lines say where each row went.
inline QStringList recordTree(const TSyncMetaItem *Root)
{
    QStringList lines;
    std::function<void(const TSyncMetaItem *, int)> walk = [&](const TSyncMetaItem *Item, int Depth) {
        for (int i = 0; i < Item->ItemCount(); ++i) {
            const TSyncMetaItem *child = Item->Items(i);
            int depth = Depth;
            if (child->DataItem()) {
                const QUuid guid = child->GuID();
                const int number = (guid.data1 & 0xffff0000u) == 0x5e1f0000u
                    ? int(guid.data1 & 0xffff)
                    : -1;
                const TSyncMetaItem *group = child->Parent();
                lines << QStringLiteral("%1%2 in %3 g%4 s%5")
                             .arg(QString(Depth, QLatin1Char(' ')))
                             .arg(child->TypeID())
                             .arg(group ? group->TypeID() : 0)
                             .arg(number)
                             .arg(child->Sort());
                depth = Depth + 1;
            }
            walk(child, depth);
        }
    };
    walk(Root, 0);
    return lines;
}

} // namespace filestoragetest
