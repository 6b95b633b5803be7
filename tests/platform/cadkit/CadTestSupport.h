#pragma once

#include "platform/cadkit/CadDrawing.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace cadtest {

// The folder holding the ezdxf drawings and their dumps, written once per test program.
QString fixtureDir();

// A DXF text from lines: each entry is one line; joined with the given line end.
QByteArray dxf(const QStringList &lines, const char *lineEnd = "\n");

// A small R2000-style drawing with the given layer table entries and entities sections
// (each a list of group lines).
QByteArray drawing(const QStringList &tables, const QStringList &blocks,
    const QStringList &entities, const QString &version = QStringLiteral("AC1015"));

std::unique_ptr<platform::cadkit::TCadDrawing> load(const QByteArray &bytes);

// The entities the model layout hands out, with the walk state at each.
struct Handed
{
    const platform::cadkit::TCadEntity *Entity;
    platform::cadkit::TFMatrix Matrix;
    std::vector<const platform::cadkit::TCadEntity *> Inserts;
};
std::vector<Handed> walk(const platform::cadkit::TCadDrawing &d, int layout = 0,
    platform::cadkit::TCadIterate *params = nullptr);

} // namespace cadtest
