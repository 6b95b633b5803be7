#pragma once

#include "PellixComparison.h"
#include "PellixTestDatabases.h"

#include "sync/core/SyncTreeData.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// A checklist database and an app database compared in one tree. The app gets a copy of the
// host; then both databases are edited so that the copied fill holds one row of each kind of
// difference, and the comparison is loaded afresh.
//
// The copied fill's rows in tree order: ..., Item, Rubric { R1 .. R6, Sub { S1, S2 } }, ...
// Item changed on the host; R1 changed on the app; R2 changed on both sides (a conflict);
// R3 deleted on the app; R4 deleted on the host; Sub and S1 deleted on the app; R5, R6 and S2
// untouched; they are named "Eintrag", "Zeile 1" .. "Zeile 8" on both sides. The host has a
// new list design and has deleted the linked fill and its first row; the app has a new fill.
namespace findtest {

using synchronisation::TSyncTreeData;

class ComparedData : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void MakeDifferences();
    // Loads both sides afresh: every row of an earlier load is freed.
    void Reload() { comparison.Load(); }

    TSyncTreeData *Row(std::int32_t Type, const QString &GuID) const;
    // A row of the copied fill by its GUID.
    TSyncTreeData *FillRow(const QString &GuID) const;
    TSyncTreeData *Fill() const;
    TSyncTreeData *TopRow(int Index) const;

    // States the checklist data cannot produce, set on a row as a status pass would, with the
    // counters of its ancestors.
    static void SetIgnored(TSyncTreeData *Row);
    static void SetUnsupported(
        TSyncTreeData *Row, synchronisation::TSyncUnsupport Reason, const QString &Note);
    // Adds a report file row, whose file is missing, under Parent and gives it its status.
    static TSyncTreeData *AddMissingFileRow(TSyncTreeData *Parent, const QString &Caption);
    // Selects the row (and what the automatic choice takes below it) without messages.
    static void Select(TSyncTreeData *Row);

    // The whole tree, one line a row, for messages of failing tests.
    QStringList Dump() const;

    pellixtest::PellixTestDatabases data;
    pellixtest::PellixComparison comparison { data };

    QString Item, Rubric, R1, R2, R3, R4, R5, R6, Sub, S1, S2, Closing;
    // The design row that the linked fill's first row fills.
    QString LinkedRow;
    QString NewDesign, NewFill;
};

} // namespace findtest
