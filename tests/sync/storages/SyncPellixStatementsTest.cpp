/*
 * Pins the SQL that PellixStatementText returns for a statement ID, an action, a side (host or
 * device) and the switch that makes host updates write the references too. Two tables hold the
 * full texts and are compared character by character; the longest updates are checked by their
 * endings, and combinations without a statement must give an empty text. The last test reuses the
 * IDs of both tables and lets SQLite prepare the device texts on real tables. A statement added to
 * a table is therefore covered by both kinds of check.
 */
#include "sync/storages/SyncPellixStatements.h"
#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "checklists/model/ChecklistSchema.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"

#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

using namespace synchronisation;

namespace {

// One statement in its two forms. The forms usually differ only in the marker style, :p1 for the
// host and ?1 for the device, but pictures differ in columns as well: the host stores [File] and
// [Icon], the device [DeviceFileName]. In insert 3102 that column comes before [UniqueID], which
// is therefore marker 18 on the host and 19 on the device. Code that binds values by position has
// to follow this shift.
struct Expected
{
    // The ID alone does not identify a statement: 3301 is a select on the device and, in the
    // update tests, an update on the host.
    std::int32_t ID;
    // Second part of the key. The same ID asked for with another action gives an empty text, as
    // with 1000 and dbaInsert.
    db::TDatabaseAction Action;
    // Null means the host has no such statement, as for select 3301, which reads a column kept by
    // the device. Spaces count, also the double ones inside the texts.
    const char16_t *Host;
    // Null for the statements that move picture bytes, 3001 and 3101. Where both forms exist,
    // columns may still differ: 9001 reads 13 columns on the host and 16 on the device, with the
    // three server stamps added at the end so that the first 13 keep their positions.
    const char16_t *Device;
};

// The selects, inserts and the remove as the app and the host program expect them.
const Expected FixedTexts[] = {
    { 1000, db::dbaSelect, u"SELECT [ID] FROM [Strukture] WHERE [UniqueID] = :p1",
        u"SELECT [ID] FROM [Strukture] WHERE [UniqueID] = ?1" },
    { 1001, db::dbaSelect, u"SELECT [UniqueID]  FROM [Strukture] WHERE [ID] = :p1",
        u"SELECT [UniqueID]  FROM [Strukture] WHERE [ID] = ?1" },
    { 1002, db::dbaSelect,
        u"SELECT itm.[ID], itm.[UniqueID], prj.[UniqueID], itm.[ListGuID], prt.[UniqueID], "
        u"itm.[State], itm.[Type], itm.[Text], itm.[Meta], itm.[ChangedItem], "
        u"itm.[ChangedItemServer], itm.[ChangedData], itm.[ChangedDataServer], itm.[ChangedMeta], "
        u"itm.[ChangedMetaServer], itm.[Created], itm.[ListID] FROM [Strukture] AS itm LEFT OUTER "
        u"JOIN [Strukture] AS prj  ON prj.[ID] = itm.[ProjID] LEFT OUTER JOIN [Strukture] AS prt  "
        u"ON prt.[ID] = itm.[ParentID] WHERE itm.[UniqueID] = :p1",
        u"SELECT itm.[ID], itm.[UniqueID], prj.[UniqueID], itm.[ListGuID], prt.[UniqueID], "
        u"itm.[State], itm.[Type], itm.[Text], itm.[Meta], itm.[ChangedItem], "
        u"itm.[ChangedItemServer], itm.[ChangedData], itm.[ChangedDataServer], itm.[ChangedMeta], "
        u"itm.[ChangedMetaServer], itm.[Created], itm.[ListID] FROM [Strukture] AS itm LEFT OUTER "
        u"JOIN [Strukture] AS prj  ON prj.[ID] = itm.[ProjID] LEFT OUTER JOIN [Strukture] AS prt  "
        u"ON prt.[ID] = itm.[ParentID] WHERE itm.[UniqueID] = ?1" },
    { 2000, db::dbaSelect, u"SELECT [ID] FROM [Checklists] WHERE [UniqueID] = :p1",
        u"SELECT [ID] FROM [Checklists] WHERE [UniqueID] = ?1" },
    { 2001, db::dbaSelect,
        u"SELECT [ID], [UniqueID] FROM [Checklists] WHERE [FillID] = :p1 AND [ItemID] = :p2",
        u"SELECT [ID], [UniqueID] FROM [Checklists] WHERE [FillID] = ?1 AND [ItemID] = ?2" },
    { 2002, db::dbaSelect,
        u"SELECT itm.[ID], itm.[UniqueID], prt.[UniqueID], lay.[UniqueID], tmp.[UniqueID], "
        u"lst.[UniqueID], fil.[UniqueID], itm.[State], itm.[CopyState], itm.[Type], itm.[Sort], "
        u"itm.[ChangedItem], itm.[ChangedItemServer], itm.[ChangedData], itm.[ChangedDataServer], "
        u"itm.[ChangedSort], itm.[ChangedSortServer], itm.[Created], itm.[Bool], itm.[Note], "
        u"itm.[Text], itm.[Base], itm.[Meta], itm.[HighlightBackColor],  itm.[ListID], "
        u"itm.[FillID] FROM [Checklists] as itm LEFT OUTER JOIN [Strukture] AS lst  ON lst.[ID] = "
        u"itm.[ListID] LEFT OUTER JOIN [Strukture] AS fil  ON fil.[ID] = itm.[FillID] LEFT OUTER "
        u"JOIN [Checklists] AS tmp  ON tmp.[ID] = itm.[ItemID] LEFT OUTER JOIN [Checklists] AS prt "
        u" ON prt.[ID] = itm.[ParentID] LEFT OUTER JOIN [Checklists] AS lay  ON lay.[ID] = "
        u"itm.[LayoutID] WHERE itm.[UniqueID] = :p1",
        u"SELECT itm.[ID], itm.[UniqueID], prt.[UniqueID], lay.[UniqueID], tmp.[UniqueID], "
        u"lst.[UniqueID], fil.[UniqueID], itm.[State], itm.[CopyState], itm.[Type], itm.[Sort], "
        u"itm.[ChangedItem], itm.[ChangedItemServer], itm.[ChangedData], itm.[ChangedDataServer], "
        u"itm.[ChangedSort], itm.[ChangedSortServer], itm.[Created], itm.[Bool], itm.[Note], "
        u"itm.[Text], itm.[Base], itm.[Meta], itm.[HighlightBackColor],  itm.[ListID], "
        u"itm.[FillID] FROM [Checklists] as itm LEFT OUTER JOIN [Strukture] AS lst  ON lst.[ID] = "
        u"itm.[ListID] LEFT OUTER JOIN [Strukture] AS fil  ON fil.[ID] = itm.[FillID] LEFT OUTER "
        u"JOIN [Checklists] AS tmp  ON tmp.[ID] = itm.[ItemID] LEFT OUTER JOIN [Checklists] AS prt "
        u" ON prt.[ID] = itm.[ParentID] LEFT OUTER JOIN [Checklists] AS lay  ON lay.[ID] = "
        u"itm.[LayoutID] WHERE itm.[UniqueID] = ?1" },
    { 2500, db::dbaSelect, u"SELECT [ID], [UniqueID] FROM [Values] WHERE [ItemID] = :p1",
        u"SELECT [ID], [UniqueID] FROM [Values] WHERE [ItemID] = ?1" },
    { 2501, db::dbaSelect,
        u"SELECT [ID], [UniqueID], [ValueID], [State], [CopyState], [Sort], [Type], [Data], [Meta] "
        u"FROM [Values] WHERE [ItemID] = :p1",
        u"SELECT [ID], [UniqueID], [ValueID], [State], [CopyState], [Sort], [Type], [Data], [Meta] "
        u"FROM [Values] WHERE [ItemID] = ?1" },
    { 3000, db::dbaSelect, u"SELECT [ID] FROM [Images] WHERE [UniqueID] = :p1",
        u"SELECT [ID] FROM [Images] WHERE [UniqueID] = ?1" },
    { 3001, db::dbaSelect,
        u"SELECT itm.[ID], itm.[UniqueID], prt.[UniqueID], lst.[UniqueID], fil.[UniqueID], "
        u"itm.[State], itm.[CopyState], itm.[Sort],  itm.[ChangedFile], itm.[ChangedFileServer], "
        u"itm.[ChangedData], itm.[ChangedDataServer], itm.[ChangedSort], itm.[ChangedSortServer], "
        u"itm.[CreatedFile], itm.[CreatedData],  itm.[Name], itm.[Text],  itm.[HighlightBackColor] "
        u", itm.[File] FROM [Images] AS itm LEFT OUTER JOIN [Strukture] AS lst  ON lst.[ID] = "
        u"itm.[ListID] LEFT OUTER JOIN [Strukture] AS fil  ON fil.[ID] = itm.[FillID] LEFT OUTER "
        u"JOIN [Checklists] AS prt  ON prt.[ID] = itm.[ParentID] WHERE itm.[UniqueID] = :p1",
        nullptr },
    { 3002, db::dbaSelect,
        u"SELECT itm.[ID], itm.[UniqueID], prt.[UniqueID], lst.[UniqueID], fil.[UniqueID], "
        u"itm.[State], itm.[CopyState], itm.[Sort],  itm.[ChangedFile], itm.[ChangedFileServer], "
        u"itm.[ChangedData], itm.[ChangedDataServer], itm.[ChangedSort], itm.[ChangedSortServer], "
        u"itm.[CreatedFile], itm.[CreatedData],  itm.[Name], itm.[Text],  itm.[HighlightBackColor] "
        u"FROM [Images] AS itm LEFT OUTER JOIN [Strukture] AS lst  ON lst.[ID] = itm.[ListID] LEFT "
        u"OUTER JOIN [Strukture] AS fil  ON fil.[ID] = itm.[FillID] LEFT OUTER JOIN [Checklists] "
        u"AS prt  ON prt.[ID] = itm.[ParentID] WHERE itm.[UniqueID] = :p1",
        u"SELECT itm.[ID], itm.[UniqueID], prt.[UniqueID], lst.[UniqueID], fil.[UniqueID], "
        u"itm.[State], itm.[CopyState], itm.[Sort],  itm.[ChangedFile], itm.[ChangedFileServer], "
        u"itm.[ChangedData], itm.[ChangedDataServer], itm.[ChangedSort], itm.[ChangedSortServer], "
        u"itm.[CreatedFile], itm.[CreatedData],  itm.[Name], itm.[Text],  itm.[HighlightBackColor] "
        u", itm.[DeviceFileName] FROM [Images] AS itm LEFT OUTER JOIN [Strukture] AS lst  ON "
        u"lst.[ID] = itm.[ListID] LEFT OUTER JOIN [Strukture] AS fil  ON fil.[ID] = itm.[FillID] "
        u"LEFT OUTER JOIN [Checklists] AS prt  ON prt.[ID] = itm.[ParentID] WHERE itm.[UniqueID] = "
        u"?1" },
    { 3301, db::dbaSelect, nullptr,
        u"SELECT [DeviceFileName] FROM [Images] WHERE [UniqueID] = ?1" },
    { 9001, db::dbaSelect,
        u"SELECT a.[ID], a.[ParentID], a.[UniqueID], a.[Type], a.[State], a.[Created], "
        u"a.[ChangedItem], a.[ChangedData], a.[ChangedMeta], a.[Text], a.[ListID], a.[ProjID], "
        u"b.[UniqueID] FROM [Strukture] AS a LEFT OUTER JOIN [Strukture] AS b ON b.[ID] = "
        u"a.[ListID] WHERE a.[ParentID] = :p1 ORDER BY a.[Text]",
        u"SELECT a.[ID], a.[ParentID], a.[UniqueID], a.[Type], a.[State], a.[Created], "
        u"a.[ChangedItem], a.[ChangedData], a.[ChangedMeta], a.[Text], a.[ListID], a.[ProjID], "
        u"b.[UniqueID], a.[ChangedItemServer], a.[ChangedDataServer], a.[ChangedMetaServer] FROM "
        u"[Strukture] AS a LEFT OUTER JOIN [Strukture] AS b ON b.[ID] = a.[ListID] WHERE "
        u"a.[ParentID] = ?1 ORDER BY a.[Text]" },
    { 9201, db::dbaSelect,
        u"SELECT a.[ID], a.[UniqueID], a.[Sort], case a.[Type] WHEN 5 THEN a.[Note]  ELSE a.[Text] "
        u"END AS 'Text', a.[ChangedItem], a.[ChangedItemServer], a.[ChangedData], "
        u"a.[ChangedDataServer], a.[ChangedSort], a.[ChangedSortServer], a.[ParentID], a.[State], "
        u"a.[Type], a.[CopyState], NULL FROM [Checklists] AS a  WHERE a.[CopyState] = 0 AND "
        u"a.[Type] != 1 AND a.[ListID] = :p1 AND a.[ParentID] = :p2 ORDER BY a.[Sort]",
        u"SELECT a.[ID], a.[UniqueID], a.[Sort], case a.[Type] WHEN 5 THEN a.[Note]  ELSE a.[Text] "
        u"END AS 'Text', a.[ChangedItem], a.[ChangedItemServer], a.[ChangedData], "
        u"a.[ChangedDataServer], a.[ChangedSort], a.[ChangedSortServer], a.[ParentID], a.[State], "
        u"a.[Type], a.[CopyState], NULL FROM [Checklists] AS a  WHERE a.[CopyState] = 0 AND "
        u"a.[Type] != 1 AND a.[ListID] = ?1 AND a.[ParentID] = ?2 ORDER BY a.[Sort]" },
    { 9202, db::dbaSelect,
        u"SELECT a.[ID], a.[UniqueID], a.[Sort], case a.[Type] WHEN 5 THEN a.[Note]  ELSE a.[Text] "
        u"END AS 'Text', a.[ChangedItem], a.[ChangedItemServer], a.[ChangedData], "
        u"a.[ChangedDataServer], a.[ChangedSort], a.[ChangedSortServer], a.[ParentID], a.[State], "
        u"a.[Type], a.[CopyState], NULL FROM [Checklists] AS a  WHERE a.[CopyState] = 0 AND "
        u"a.[Type] != 1 AND a.[ListID] = :p1",
        u"SELECT a.[ID], a.[UniqueID], a.[Sort], case a.[Type] WHEN 5 THEN a.[Note]  ELSE a.[Text] "
        u"END AS 'Text', a.[ChangedItem], a.[ChangedItemServer], a.[ChangedData], "
        u"a.[ChangedDataServer], a.[ChangedSort], a.[ChangedSortServer], a.[ParentID], a.[State], "
        u"a.[Type], a.[CopyState], NULL FROM [Checklists] AS a  WHERE a.[CopyState] = 0 AND "
        u"a.[Type] != 1 AND a.[ListID] = ?1" },
    { 9401, db::dbaSelect,
        u"SELECT a.[ID], a.[UniqueID], a.[Sort], case a.[Type] WHEN 5 THEN a.[Note]  ELSE a.[Text] "
        u"END AS 'Text', a.[ChangedItem], a.[ChangedItemServer], a.[ChangedData], "
        u"a.[ChangedDataServer], a.[ChangedSort], a.[ChangedSortServer], a.[ParentID], a.[State], "
        u"a.[Type], a.[CopyState], i.[UniqueID] FROM [Checklists] AS a LEFT OUTER JOIN "
        u"[Checklists] AS i ON i.[ID] = a.[ItemID] WHERE a.[Type] in (3, 5) AND a.[FillID] = :p1",
        u"SELECT a.[ID], a.[UniqueID], a.[Sort], case a.[Type] WHEN 5 THEN a.[Note]  ELSE a.[Text] "
        u"END AS 'Text', a.[ChangedItem], a.[ChangedItemServer], a.[ChangedData], "
        u"a.[ChangedDataServer], a.[ChangedSort], a.[ChangedSortServer], a.[ParentID], a.[State], "
        u"a.[Type], a.[CopyState], i.[UniqueID] FROM [Checklists] AS a LEFT OUTER JOIN "
        u"[Checklists] AS i ON i.[ID] = a.[ItemID] WHERE a.[Type] in (3, 5) AND a.[FillID] = ?1" },
    { 9601, db::dbaSelect,
        u"SELECT a.[ID], a.[UniqueID], a.[Sort], case a.[Type] WHEN 5 THEN a.[Note]  ELSE a.[Text] "
        u"END AS 'Text', a.[ChangedItem], a.[ChangedItemServer], a.[ChangedData], "
        u"a.[ChangedDataServer], a.[ChangedSort], a.[ChangedSortServer], a.[ParentID], a.[State], "
        u"a.[Type], a.[CopyState], NULL FROM [Checklists] AS a WHERE a.[Type] != 1 AND a.[FillID] "
        u"= :p1 AND a.[ParentID] = :p2 ORDER BY a.[Sort]",
        u"SELECT a.[ID], a.[UniqueID], a.[Sort], case a.[Type] WHEN 5 THEN a.[Note]  ELSE a.[Text] "
        u"END AS 'Text', a.[ChangedItem], a.[ChangedItemServer], a.[ChangedData], "
        u"a.[ChangedDataServer], a.[ChangedSort], a.[ChangedSortServer], a.[ParentID], a.[State], "
        u"a.[Type], a.[CopyState], NULL FROM [Checklists] AS a WHERE a.[Type] != 1 AND a.[FillID] "
        u"= ?1 AND a.[ParentID] = ?2 ORDER BY a.[Sort]" },
    { 9602, db::dbaSelect,
        u"SELECT a.[ID], a.[UniqueID], a.[Sort], case a.[Type] WHEN 5 THEN a.[Note]  ELSE a.[Text] "
        u"END AS 'Text', a.[ChangedItem], a.[ChangedItemServer], a.[ChangedData], "
        u"a.[ChangedDataServer], a.[ChangedSort], a.[ChangedSortServer], a.[ParentID], a.[State], "
        u"a.[Type], a.[CopyState], NULL FROM [Checklists] AS a WHERE a.[Type] != 1 AND a.[FillID] "
        u"= :p1",
        u"SELECT a.[ID], a.[UniqueID], a.[Sort], case a.[Type] WHEN 5 THEN a.[Note]  ELSE a.[Text] "
        u"END AS 'Text', a.[ChangedItem], a.[ChangedItemServer], a.[ChangedData], "
        u"a.[ChangedDataServer], a.[ChangedSort], a.[ChangedSortServer], a.[ParentID], a.[State], "
        u"a.[Type], a.[CopyState], NULL FROM [Checklists] AS a WHERE a.[Type] != 1 AND a.[FillID] "
        u"= ?1" },
    { 9801, db::dbaSelect,
        u"SELECT [ID], [UniqueID], [Sort], [Name], [ChangedFile], [ChangedFileServer], "
        u"[ChangedData], [ChangedDataServer], [ChangedSort], [ChangedSortServer], [ParentID], "
        u"[State], 4 AS 'Type', [CopyState] , '' FROM [Images] WHERE [FillID] = :p1",
        u"SELECT [ID], [UniqueID], [Sort], [Name], [ChangedFile], [ChangedFileServer], "
        u"[ChangedData], [ChangedDataServer], [ChangedSort], [ChangedSortServer], [ParentID], "
        u"[State], 4 AS 'Type', [CopyState] , [DeviceFileName] FROM [Images] WHERE [FillID] = ?1" },
    { 9802, db::dbaSelect,
        u"SELECT [ID], [UniqueID], [Sort], [Name], [ChangedFile], [ChangedFileServer], "
        u"[ChangedData], [ChangedDataServer], [ChangedSort], [ChangedSortServer], [ParentID], "
        u"[State], 4 AS 'Type', [CopyState] , '' FROM [Images] WHERE [ParentID] = :p1",
        u"SELECT [ID], [UniqueID], [Sort], [Name], [ChangedFile], [ChangedFileServer], "
        u"[ChangedData], [ChangedDataServer], [ChangedSort], [ChangedSortServer], [ParentID], "
        u"[State], 4 AS 'Type', [CopyState] , [DeviceFileName] FROM [Images] WHERE [ParentID] = "
        u"?1" },
    { 9805, db::dbaSelect,
        u"SELECT img.[ID], img.[UniqueID], img.[Sort], img.[Name], img.[ChangedFile], "
        u"img.[ChangedFileServer], img.[ChangedData], img.[ChangedDataServer], img.[ChangedSort], "
        u"img.[ChangedSortServer], img.[ParentID], img.[State], 4 AS 'Type', img.[CopyState] , '' "
        u"FROM [Images] AS img INNER JOIN [Checklists] AS prt ON prt.[ID] = img.[ParentID] WHERE "
        u"prt.[FillID] = :p1 ORDER BY img.[ID]",
        u"SELECT img.[ID], img.[UniqueID], img.[Sort], img.[Name], img.[ChangedFile], "
        u"img.[ChangedFileServer], img.[ChangedData], img.[ChangedDataServer], img.[ChangedSort], "
        u"img.[ChangedSortServer], img.[ParentID], img.[State], 4 AS 'Type', img.[CopyState] , "
        u"img.[DeviceFileName] FROM [Images] AS img INNER JOIN [Checklists] AS prt ON prt.[ID] = "
        u"img.[ParentID] WHERE prt.[FillID] = ?1 ORDER BY img.[ID]" },
    { 9803, db::dbaSelect,
        u"SELECT a.[ID], a.[UniqueID], a.[Sort], case a.[Type] WHEN 5 THEN a.[Note]  ELSE a.[Text] "
        u"END AS 'Text', a.[ChangedItem], a.[ChangedItemServer], a.[ChangedData], "
        u"a.[ChangedDataServer], a.[ChangedSort], a.[ChangedSortServer], a.[ParentID], a.[State], "
        u"a.[Type], a.[CopyState], NULL FROM [Checklists] AS a WHERE a.[CopyState] = 0 AND "
        u"a.[Type] = 1 AND a.[ParentID] = 0 AND a.[ListID] = :p1",
        u"SELECT a.[ID], a.[UniqueID], a.[Sort], case a.[Type] WHEN 5 THEN a.[Note]  ELSE a.[Text] "
        u"END AS 'Text', a.[ChangedItem], a.[ChangedItemServer], a.[ChangedData], "
        u"a.[ChangedDataServer], a.[ChangedSort], a.[ChangedSortServer], a.[ParentID], a.[State], "
        u"a.[Type], a.[CopyState], NULL FROM [Checklists] AS a WHERE a.[CopyState] = 0 AND "
        u"a.[Type] = 1 AND a.[ParentID] = 0 AND a.[ListID] = ?1" },
    { 9804, db::dbaSelect,
        u"SELECT a.[ID], a.[UniqueID], a.[Sort], case a.[Type] WHEN 5 THEN a.[Note]  ELSE a.[Text] "
        u"END AS 'Text', a.[ChangedItem], a.[ChangedItemServer], a.[ChangedData], "
        u"a.[ChangedDataServer], a.[ChangedSort], a.[ChangedSortServer], a.[ParentID], a.[State], "
        u"a.[Type], a.[CopyState], NULL FROM [Checklists] AS a  WHERE a.[Type] = 1 AND "
        u"a.[ParentID] = 0 AND a.[FillID] = :p1",
        u"SELECT a.[ID], a.[UniqueID], a.[Sort], case a.[Type] WHEN 5 THEN a.[Note]  ELSE a.[Text] "
        u"END AS 'Text', a.[ChangedItem], a.[ChangedItemServer], a.[ChangedData], "
        u"a.[ChangedDataServer], a.[ChangedSort], a.[ChangedSortServer], a.[ParentID], a.[State], "
        u"a.[Type], a.[CopyState], NULL FROM [Checklists] AS a  WHERE a.[Type] = 1 AND "
        u"a.[ParentID] = 0 AND a.[FillID] = ?1" },
    { 1101, db::dbaInsert,
        u"INSERT INTO [Strukture] ( [ChangedItem], [ChangedItemServer],  [ChangedData], "
        u"[ChangedDataServer],  [ChangedMeta], [ChangedMetaServer],  [State], [Text], [Meta], "
        u"[Type], [ParentID], [Created], [ProjID], [ListID], [ListGuID], [UniqueID]) VALUES (:p1, "
        u":p2, :p3, :p4, :p5, :p6, :p7, :p8, :p9, :p10, :p11, :p12, :p13, :p14, :p15, :p16)",
        u"INSERT INTO [Strukture] ( [ChangedItem], [ChangedItemServer],  [ChangedData], "
        u"[ChangedDataServer],  [ChangedMeta], [ChangedMetaServer],  [State], [Text], [Meta], "
        u"[Type], [ParentID], [Created], [ProjID], [ListID], [ListGuID], [UniqueID]) VALUES (?1, "
        u"?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)" },
    { 2601, db::dbaInsert,
        u"INSERT INTO [Values] ( [UniqueID], [ValueID], [ItemID], [ListID], [FillID], [State], "
        u"[CopyState],  [Type], [Sort], [Data], [Meta]) VALUES (:p1, :p2, :p3, :p4, :p5, :p6, :p7, "
        u":p8, :p9, :p10, :p11)",
        u"INSERT INTO [Values] ( [UniqueID], [ValueID], [ItemID], [ListID], [FillID], [State], "
        u"[CopyState],  [Type], [Sort], [Data], [Meta]) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
        u"?9, ?10, ?11)" },
    { 2101, db::dbaInsert,
        u"INSERT INTO [Checklists] ( [ChangedItem], [ChangedItemServer],  [ChangedData], "
        u"[ChangedDataServer],  [ChangedSort], [ChangedSortServer],  [HighlightBackColor], "
        u"[CopyState],  [State], [Bool], [Note], [Text], [Base],  [Meta], [Type], [Sort], "
        u"[ParentID], [LayoutID], [Created], [ItemID], [ListID], [FillID], [UniqueID]) VALUES "
        u"(:p1, :p2, :p3, :p4, :p5, :p6, :p7, :p8, :p9, :p10, :p11, :p12, :p13, :p14, :p15, :p16, "
        u":p17, :p18, :p19, :p20, :p21, :p22, :p23)",
        u"INSERT INTO [Checklists] ( [ChangedItem], [ChangedItemServer],  [ChangedData], "
        u"[ChangedDataServer],  [ChangedSort], [ChangedSortServer],  [HighlightBackColor], "
        u"[CopyState],  [State], [Bool], [Note], [Text], [Base],  [Meta], [Type], [Sort], "
        u"[ParentID], [LayoutID], [Created], [ItemID], [ListID], [FillID], [UniqueID]) VALUES (?1, "
        u"?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15,  ?16, ?17, ?18, ?19, ?20, "
        u"?21, ?22, ?23)" },
    { 3101, db::dbaInsert,
        u"INSERT INTO [Images] ( [ChangedFile], [ChangedFileServer],  [ChangedData], "
        u"[ChangedDataServer],  [ChangedSort], [ChangedSortServer],  [HighlightBackColor], "
        u"[CopyState],  [State], [Name], [Text], [Sort],  [ParentID], [CreatedFile], "
        u"[CreatedData], [ListID], [FillID], [File], [Icon],  [UniqueID]) VALUES (:p1, :p2, :p3, "
        u":p4, :p5, :p6, :p7, :p8, :p9, :p10, :p11, :p12, :p13, :p14, :p15, :p16, :p17, :p18, "
        u":p19, :p20)",
        nullptr },
    { 3102, db::dbaInsert,
        u"INSERT INTO [Images] ( [ChangedFile], [ChangedFileServer],  [ChangedData], "
        u"[ChangedDataServer],  [ChangedSort], [ChangedSortServer],  [HighlightBackColor], "
        u"[CopyState],  [State], [Name], [Text], [Sort],  [ParentID], [CreatedFile], "
        u"[CreatedData], [ListID], [FillID], [UniqueID]) VALUES (:p1, :p2, :p3, :p4, :p5, :p6, "
        u":p7, :p8, :p9, :p10, :p11, :p12, :p13, :p14, :p15, :p16, :p17, :p18)",
        u"INSERT INTO [Images] ( [ChangedFile], [ChangedFileServer],  [ChangedData], "
        u"[ChangedDataServer],  [ChangedSort], [ChangedSortServer],  [HighlightBackColor], "
        u"[CopyState],  [State], [Name], [Text], [Sort],  [ParentID], [CreatedFile], "
        u"[CreatedData], [ListID], [FillID], [DeviceFileName], [UniqueID]) VALUES (?1, ?2, ?3, ?4, "
        u"?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)" },
    { 2802, db::dbaRemove, u"DELETE FROM [Values] WHERE [State]=1 AND [ItemID] = :p1",
        u"DELETE FROM [Values] WHERE [State]=1 AND [ItemID] = ?1" },
};

// The updates, host form with the switch off, host form with it on, device form.
struct ExpectedUpdate
{
    // The action is not stored because every entry is asked for with dbaUpdate. The values follow
    // a pattern of shapes: 1201 writes stamps and parent, 1202 the stamps, 1203 the parent, and
    // the 22xx and 32xx entries repeat this for the other two tables.
    std::int32_t ID;
    // The form with the switch off. An empty text, as for 2204, says that the host has no such
    // update; unlike in the other table, null is not used for this.
    const char *HostShort;
    // Null means that the switch makes no difference and the short form is expected again. Among
    // these entries only 1301 has a long form: the short one sets 11 columns and takes the row ID
    // as :p12, the long one adds [Created], [ProjID], [ListID] and [ListGuID] and takes it as
    // :p16.
    const char *HostFull;
    // Set for every entry. For 1301 it matches the long host form apart from the markers, so the
    // device writes the references whatever the switch says on the host.
    const char *Device;
};

// The six stamps come first and take markers 1 to 6, so whatever follows starts at ?7: with a
// parent the row ID is ?8, without one it is ?7. The ?N markers are right for the host as well,
// since these partial updates use the same text on both sides.
#define STRUK_STAMPS_Q                                                                             \
    "[ChangedItem]=?1, [ChangedItemServer]=?2,  [ChangedData]=?3, [ChangedDataServer]=?4,  "       \
    "[ChangedMeta]=?5, [ChangedMetaServer]=?6"
// Rows of [Checklists] keep stamps for their sort position where [Strukture] has them for [Meta].
// The marker positions are the same, so the partial updates of both tables number alike.
#define CHECK_STAMPS_Q                                                                             \
    "[ChangedItem]=?1, [ChangedItemServer]=?2,  [ChangedData]=?3, [ChangedDataServer]=?4,  "       \
    "[ChangedSort]=?5, [ChangedSortServer]=?6"
// Pictures stamp the file in the place of the item. The double spaces belong to the expected text
// here too, as the comparison is exact.
#define IMAGE_STAMPS_Q                                                                             \
    "[ChangedFile]=?1, [ChangedFileServer]=?2,  [ChangedData]=?3, [ChangedDataServer]=?4,  "       \
    "[ChangedSort]=?5, [ChangedSortServer]=?6"

// Two marker styles meet on the host: the partial updates use ?1, while 1301, 2701 and 2801 use
// :p1. Statement 2801 sets [State]=1 on all values of an item, and 2802 in the table above deletes
// the values of that item that still have [State]=1. A value that 2701 rewrites in between with
// another state therefore survives the delete. The two have to agree on the number 1 and on
// [ItemID].
const ExpectedUpdate UpdateTexts[] = {
    { 1201, "UPDATE [Strukture] SET " STRUK_STAMPS_Q ",  [ParentID]=?7 WHERE [ID] = ?8", nullptr,
        "UPDATE [Strukture] SET " STRUK_STAMPS_Q ",  [ParentID]=?7 WHERE [ID] = ?8" },
    { 1202, "UPDATE [Strukture] SET " STRUK_STAMPS_Q " WHERE [ID] = ?7", nullptr,
        "UPDATE [Strukture] SET " STRUK_STAMPS_Q " WHERE [ID] = ?7" },
    { 1203, "UPDATE [Strukture] SET [ParentID]=?1 WHERE [ID] = ?2", nullptr,
        "UPDATE [Strukture] SET [ParentID]=?1 WHERE [ID] = ?2" },
    { 2201, "UPDATE [Checklists] SET " CHECK_STAMPS_Q ",  [ParentID]=?7 WHERE [ID] = ?8", nullptr,
        "UPDATE [Checklists] SET " CHECK_STAMPS_Q ",  [ParentID]=?7 WHERE [ID] = ?8" },
    { 2202, "UPDATE [Checklists] SET " CHECK_STAMPS_Q " WHERE [ID] = ?7", nullptr,
        "UPDATE [Checklists] SET " CHECK_STAMPS_Q " WHERE [ID] = ?7" },
    { 2203, "UPDATE [Checklists] SET [ParentID]=?1 WHERE [ID] = ?2", nullptr,
        "UPDATE [Checklists] SET [ParentID]=?1 WHERE [ID] = ?2" },
    { 2204, "", "", "UPDATE [Checklists] SET " CHECK_STAMPS_Q ",  [UniqueID]=?7 WHERE [ID] = ?8" },
    { 3201, "UPDATE [Images] SET " IMAGE_STAMPS_Q ",  [ParentID]=?7 WHERE [ID] = ?8", nullptr,
        "UPDATE [Images] SET " IMAGE_STAMPS_Q ",  [ParentID]=?7 WHERE [ID] = ?8" },
    { 3202, "UPDATE [Images] SET " IMAGE_STAMPS_Q " WHERE [ID] = ?7", nullptr,
        "UPDATE [Images] SET " IMAGE_STAMPS_Q " WHERE [ID] = ?7" },
    { 3203, "UPDATE [Images] SET [ParentID]=?1 WHERE [ID] = ?2", nullptr,
        "UPDATE [Images] SET [ParentID]=?1 WHERE [ID] = ?2" },
    { 1301,
        "UPDATE [Strukture] SET [ChangedItem]=:p1, [ChangedItemServer]=:p2,  [ChangedData]=:p3, "
        "[ChangedDataServer]=:p4,  [ChangedMeta]=:p5, [ChangedMetaServer]=:p6,  [State]=:p7, "
        "[Text]=:p8, [Meta]=:p9,  [Type]=:p10, [ParentID]=:p11 WHERE [ID] = :p12",
        "UPDATE [Strukture] SET [ChangedItem]=:p1, [ChangedItemServer]=:p2,  [ChangedData]=:p3, "
        "[ChangedDataServer]=:p4,  [ChangedMeta]=:p5, [ChangedMetaServer]=:p6,  [State]=:p7, "
        "[Text]=:p8, [Meta]=:p9,  [Type]=:p10, [ParentID]=:p11, [Created]=:p12, [ProjID]=:p13, "
        "[ListID]=:p14, [ListGuID]=:p15 WHERE [ID] = :p16",
        "UPDATE [Strukture] SET [ChangedItem]=?1, [ChangedItemServer]=?2,  [ChangedData]=?3, "
        "[ChangedDataServer]=?4,  [ChangedMeta]=?5, [ChangedMetaServer]=?6,  [State]=?7, "
        "[Text]=?8, [Meta]=?9,  [Type]=?10, [ParentID]=?11, [Created]=?12, [ProjID]=?13, "
        "[ListID]=?14, [ListGuID]=?15 WHERE [ID] = ?16" },
    { 2701,
        "UPDATE [Values] SET [UniqueID]=:p1, [ValueID]=:p2, [ItemID]=:p3,  [ListID]=:p4, "
        "[FillID]=:p5, [State]=:p6,  [CopyState]=:p7, [Type]=:p8, [Sort]=:p9,  [Data]=:p10, "
        "[Meta]=:p11 WHERE [ID] = :p12",
        nullptr,
        "UPDATE [Values] SET [UniqueID]=?1, [ValueID]=?2, [ItemID]=?3,  [ListID]=?4, [FillID]=?5, "
        "[State]=?6,  [CopyState]=?7, [Type]=?8, [Sort]=?9,  [Data]=?10, [Meta]=?11 WHERE [ID] = "
        "?12" },
    { 2801, "UPDATE [Values] SET [State]=1 WHERE [ItemID] = :p1", nullptr,
        "UPDATE [Values] SET [State]=1 WHERE [ItemID] = ?1" },
};

// Compares selects, inserts and the delete in full. A statement missing on one side is expected as
// an empty text, so the test also notices when a side gains a statement it should not have.
TEST(PellixStatementsTest, FixedTextsOnBothSides)
{
    for (const Expected &e : FixedTexts) {
        // Adds the statement ID to each failure of this round; the texts alone are long and much
        // alike.
        SCOPED_TRACE(e.ID);
        // A null pointer becomes a null QString, which Qt treats as equal to an empty one, so it
        // does not matter which of the two the function returns.
        const QString host = e.Host ? QString::fromUtf16(e.Host) : QString();
        const QString device = e.Device ? QString::fromUtf16(e.Device) : QString();
        // The switch concerns updates only. Asking with both values shows that it leaves the
        // host's other statements alone.
        for (bool applyParent : { false, true })
            EXPECT_EQ(PellixStatementText(e.ID, e.Action, false, applyParent), host);
        EXPECT_EQ(PellixStatementText(e.ID, e.Action, true, false), device);
    }
}

// Compares each update in its three forms. Here, unlike in the test above, the two host forms may
// differ, so each value of the switch has its own expected text.
TEST(PellixStatementsTest, UpdateTexts)
{
    for (const ExpectedUpdate &e : UpdateTexts) {
        SCOPED_TRACE(e.ID);
        const QString hostShort = QString::fromUtf8(e.HostShort);
        // Falls back to the short text when no long one is given. For 1203 both calls have to
        // return "UPDATE [Strukture] SET [ParentID]=?1 WHERE [ID] = ?2", while 1301 is compared
        // with two different texts.
        const QString hostFull = e.HostFull ? QString::fromUtf8(e.HostFull) : hostShort;
        // With the switch off the long updates leave out the references, which the save test for
        // host records observes as an untouched [ProjID].
        EXPECT_EQ(PellixStatementText(e.ID, db::dbaUpdate, false, false), hostShort);
        EXPECT_EQ(PellixStatementText(e.ID, db::dbaUpdate, false, true), hostFull);
        // The device is asked with the switch off and still has to return the reference columns.
        EXPECT_EQ(
            PellixStatementText(e.ID, db::dbaUpdate, true, false), QString::fromUtf8(e.Device));
    }
}

// Checks the widest updates by their endings. The last marker number gives away how many columns
// come before it, so a column added or dropped anywhere shifts it and fails the test, although the
// middle of the text is not compared.
TEST(PellixStatementsTest, FullUpdatesShortAndLong)
{
    struct Case
    {
        std::int32_t ID;
        // In the long form the row ID moves on by four, from 19 to 23, 16 to 20 and 14 to 18,
        // because four more columns are set. For 2301 and 3302 they follow the last short column,
        // so the text ends in [FillID]. For 3301 they come before the picture columns, so [Icon]
        // stays last and moves from :p15 to :p19. The device form has the long numbering; null
        // means that the device has no such update.
        const char *lastShort, *lastFull, *lastDevice;
    };
    // The last column and the ID marker of each form.
    const Case cases[] = {
        { 2301, "[LayoutID]=:p18 WHERE [ID] = :p19", "[FillID]=:p22 WHERE [ID] = :p23",
            "[FillID]=?22 WHERE [ID] = ?23" },
        { 3301, "[Icon]=:p15 WHERE [ID] = :p16", "[Icon]=:p19 WHERE [ID] = :p20", nullptr },
        { 3302, "[ParentID]=:p13 WHERE [ID] = :p14", "[FillID]=:p17 WHERE [ID] = :p18",
            "[FillID]=?17 WHERE [ID] = ?18" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ID);
        // The last set column and the row ID are checked together. Both have to be right, since
        // the row ID is bound at the position after the last column.
        EXPECT_TRUE(PellixStatementText(c.ID, db::dbaUpdate, false, false).endsWith(c.lastShort));
        EXPECT_TRUE(PellixStatementText(c.ID, db::dbaUpdate, false, true).endsWith(c.lastFull));
        const QString device = PellixStatementText(c.ID, db::dbaUpdate, true, false);
        // The update 3301 writes [Icon], which the device texts do not use, so its device form has
        // to be empty rather than a cut-down version.
        if (c.lastDevice)
            EXPECT_TRUE(device.endsWith(c.lastDevice)) << device.toStdString();
        else
            EXPECT_TRUE(device.isEmpty());
    }
    // Both forms of 3301 end in [Icon], so the ending shows only that the numbers moved. This pair
    // names one of the columns that the long form adds.
    EXPECT_FALSE(PellixStatementText(3301, db::dbaUpdate, false, false).contains("[CreatedFile]"));
    EXPECT_TRUE(PellixStatementText(3301, db::dbaUpdate, false, true).contains("[CreatedFile]"));
}

// An unknown combination gives an empty text, not an exception, so callers can test for it. The
// cases differ in what is wrong with the request.
TEST(PellixStatementsTest, UnknownStatementsAreEmpty)
{
    // A known ID with an action it does not have.
    EXPECT_TRUE(PellixStatementText(1000, db::dbaInsert, false, false).isEmpty());
    // An ID that belongs to no statement.
    EXPECT_TRUE(PellixStatementText(4711, db::dbaSelect, true, false).isEmpty());
    // 2802 exists as dbaRemove, so it must not be handed out as a select, which would run a delete
    // where a read was asked for.
    EXPECT_TRUE(PellixStatementText(2802, db::dbaSelect, false, false).isEmpty());
    // This update exists for the device only, and turning the switch on does not create a host
    // form of it.
    EXPECT_TRUE(PellixStatementText(2204, db::dbaUpdate, false, true).isEmpty());
}

// Every device text prepares on an app database of the checklist tables (plus the column
// where the app keeps a picture's file name), so no text names a column the app lacks.
TEST(PellixStatementsTest, DeviceTextsPrepareOnTheAppTables)
{
    // The directory and the database in it are removed when the test ends. It is declared before
    // the database object, which is therefore destroyed first.
    QTemporaryDir dir;
    // Without a directory neither of the two connections below could open its file, so the test
    // stops here.
    ASSERT_TRUE(dir.isValid());
    {
        // The inner block keeps the handler to the building of the tables. The statements are then
        // prepared through the app's own database class on the same file.
        auto host = db::TDatabaseHandler::FromFile(db::dftSqlite, dir.filePath("AppData.db3"));
        checklists::CreateChecklistTables(*host, false);
        // The tables made above serve the host program too and lack this column. Statements 3002,
        // 3102, 3301 and 9801, 9802 and 9805 name it in their device form and could not be
        // prepared without it.
        host->ExecSQL(QStringLiteral("ALTER TABLE [Images] ADD [DeviceFileName] TEXT"));
    }
    TSQLite3Database app;
    app.Open(dir.filePath("AppData.db3"));
    // Keeps the action beside the ID because 3301 and others are valid for one action only.
    std::vector<std::pair<std::int32_t, db::TDatabaseAction>> all;
    for (const Expected &e : FixedTexts)
        all.emplace_back(e.ID, e.Action);
    for (const ExpectedUpdate &e : UpdateTexts)
        all.emplace_back(e.ID, db::dbaUpdate);
    // These two updates are in neither table, as their texts are checked by the ending alone. The
    // update 3301 is left out because it has no device text.
    for (std::int32_t id : { 2301, 3302 })
        all.emplace_back(id, db::dbaUpdate);
    for (const auto &[id, action] : all) {
        // The real text is fetched again instead of the expected one, so this test does not depend
        // on the tables being correct, only on their IDs.
        const QString sql = PellixStatementText(id, action, true, false);
        // Skips the host-only statements such as 3001 and 3101. It also means that a device text
        // lost by mistake is not noticed here but in the comparison tests.
        if (sql.isEmpty())
            continue;
        // Preparing is enough: SQLite resolves table and column names at that point, so an unknown
        // name throws without any value being bound or any row being read. The temporary
        // unique_ptr releases each statement at once, before the next is prepared and before the
        // database closes.
        EXPECT_NO_THROW(std::unique_ptr<TSQLite3Statement>(app.Prepare(sql)))
            << id << ": " << sql.toStdString();
    }
}

} // namespace
