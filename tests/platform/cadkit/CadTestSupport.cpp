/*
 * Turns short lists of DXF group lines into loaded drawings and records what a walk over a layout
 * hands out. drawing() wraps the given tables, blocks and entities in the sections of a complete
 * file, dxf() joins the lines into bytes, load() parses them, and walk() collects the result.
 * fixtureDir() stands apart: it runs a Python script into a temporary folder that lives until the
 * program ends.
 */
#include "tests/platform/cadkit/CadTestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The hostile drawings must fail fast, not by asking for gigabytes.
extern "C" const char *__asan_default_options()
{
    return "max_allocation_size_mb=256:allocator_may_return_null=0";
}

namespace cadtest {

using namespace platform::cadkit;

QString fixtureDir()
{
    static QTemporaryDir dir;
    static bool written = false;
    if (!written) {
        // Set before the script runs, so a failed run is reported once and not repeated by each
        // later caller.
        written = true;
        QProcess python;
        python.start(QStringLiteral(ZOK_FIXTURE_PYTHON),
            { QStringLiteral(ZOK_CAD_FIXTURE_SCRIPT), dir.path() });
        // False also when the script cannot start or is still running after 120 seconds.
        const bool ok = python.waitForFinished(120000)
            && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
        if (!ok)
            ADD_FAILURE() << "make_fixtures.py failed: "
                          << python.readAllStandardError().toStdString();
    }
    return dir.path();
}

QByteArray dxf(const QStringList &lines, const char *lineEnd)
{
    QByteArray out;
    for (const QString &l : lines) {
        out += l.toUtf8();
        out += lineEnd;
    }
    return out;
}

QByteArray drawing(const QStringList &tables, const QStringList &blocks,
    const QStringList &entities, const QString &version)
{
    QStringList l { "0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", version, "9", "$INSUNITS",
        "70", "4", "0", "ENDSEC" };
    l << QStringList { "0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LAYER" } << tables
      << QStringList { "0", "ENDTAB", "0", "ENDSEC" };
    l << QStringList { "0", "SECTION", "2", "BLOCKS" } << blocks << QStringList { "0", "ENDSEC" };
    l << QStringList { "0", "SECTION", "2", "ENTITIES" } << entities
      << QStringList { "0", "ENDSEC", "0", "EOF" };
    return dxf(l);
}

std::unique_ptr<TCadDrawing> load(const QByteArray &bytes)
{
    return LoadDxf(bytes, QDir::tempPath());
}

std::vector<Handed> walk(const TCadDrawing &d, int layout, TCadIterate *params)
{
    std::vector<Handed> out;
    TCadIterate local;
    TCadIterate &p = params ? *params : local;
    // Matrix and Inserts are copied at each entity because the walk goes on changing its state;
    // Entity still points into d, which must outlive the result.
    d.Iterate(*d.GetLayout(layout), p,
        [&](const TCadEntity &e, TCadIterate &state) {
            out.push_back({ &e, state.Matrix, state.Inserts });
            return 0;
        },
        {});
    return out;
}

} // namespace cadtest
