#include "sync/utils/RunCommand.h"
#include "sync/utils/SyncDatabase.h"

#include "db/DatabaseConfig.h"
#include "db/DatabaseHandler.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace synchronisation;

namespace {

TEST(RunCommandTest, RunsWithoutShellAndDecodesOnce)
{
    // Shell syntax reaches the program as plain text.
    EXPECT_EQ(RunCommand("printf", { "%s|", "a;b", "$(id)", "x > y" }), "a;b|$(id)|x > y|");
    // Standard error is part of the output.
    EXPECT_EQ(RunCommand("sh", { "-c", "printf out; printf err >&2" }).size(), 6);
    // Many multi-byte characters arrive whole, however the pipe splits them.
    const QString umlauts(5000, u'ä');
    EXPECT_EQ(RunCommand("printf", { "%s", umlauts }), umlauts);
    // More than a pipe holds arrives in several reads; the odd byte in front puts the borders
    // of the writer's blocks inside characters.
    const QString block(30000, u'ä');
    EXPECT_EQ(
        RunCommand("printf", { "%s", "x", block, block, block }), "x" + block + block + block);
    // Standard input is closed: a reader ends at once.
    EXPECT_EQ(RunCommand("cat", {}), "");
    EXPECT_EQ(RunCommand("/nonexistent/program", { "x" }), "");
}

TEST(CreateDatabaseHandlerTest, FromServerdbIni)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("serverdb.ini");
    EXPECT_EQ(
        CreateDatabaseHandler(dir.path(), "PX2022", db::dtfString, db::guiString, {}, db::llNormal),
        nullptr); // no file

    const db::TDatabaseConfig config
        = db::TDatabaseConfig::FromFile(db::dftSqlite, dir.filePath("Data.db3"));
    ASSERT_TRUE(config.Save(ini, "PX2022", 0));
    EXPECT_EQ(
        CreateDatabaseHandler(dir.path(), "KQ2022", db::dtfString, db::guiString, {}, db::llNormal),
        nullptr); // no such section

    const auto handler = CreateDatabaseHandler(
        dir.path(), "PX2022", db::dtfDateTime, db::guiBinary, {}, db::llNormal);
    ASSERT_NE(handler, nullptr);
    const db::TDatabaseConfig used = handler->GetConfig();
    EXPECT_EQ(used.DatabaseType, db::dctSqlite);
    EXPECT_EQ(used.Options.SqliteDateTimeFormat, db::dtfDateTime);
    EXPECT_EQ(used.Options.SqliteGuidFormat, db::guiBinary);
}

} // namespace
