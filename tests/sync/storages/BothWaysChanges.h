#pragma once

#include "PellixComparison.h"
#include "PellixTestDatabases.h"

#include <QString>
#include <QStringList>

// Changes on both sides of two alike checklist and app databases for a run in both
// directions, and what both sides hold after it. Each side gets lists, fills, rows, values
// and pictures the other lacks and rows changed on it alone; the app moves a row below
// another heading, and one row is changed on both sides, a conflict that no run overwrites.
namespace pellixtest {

// Rows below Row that hold more than one group row of the same fixed type ("Layouts",
// "Sonstiges"), as "<parent guid> <type> <count>".
QStringList DoubledGroupRows(const synchronisation::TSyncTreeData *Row);

inline const QString NewListGuID = QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c61");
inline const QString NewFillGuID = QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c62");
inline const QString NewFillRowGuID = QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c63");
inline const QString NewHostValueGuID = QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c64");
inline const QString NewAppValueGuID = QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c65");

struct BothWaysChanges
{
    // Makes the changes on databases that PellixComparison::CreateAlike made alike (the app
    // database open); fails the test when the copied fill has too few rows.
    void Make(PellixTestDatabases &data);

    // The conflict row as the status pass of the loaded comparison lists it.
    QString ConflictLine(PellixComparison &comparison) const;
    // Nothing of either side's own data is gone: every new or changed item is still on the
    // side it was made on. Leaves the app database open.
    void CheckNothingLost(PellixTestDatabases &data) const;
    // Loads both sides: the status pass finds only the conflict row; frees the tree again.
    void CheckComparison(PellixComparison &comparison) const;
    void CheckTables(PellixTestDatabases &data, bool ExchangeStamps = true) const;

    // The rows of the copied fill: 0 changed on the host, 1 on the app, 2 on both, 3 moved
    // on the app, 4 given a value and a picture on the host.
    QStringList rows;
    // The heading the app moved row 3 below.
    QString movedTo;
    QString hostPicture, appPicture;

private:
    void hostChanges(PellixTestDatabases &data);
    void appChanges(PellixTestDatabases &data);
};

} // namespace pellixtest
