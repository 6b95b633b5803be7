/*
 * Turns a statement ID and an action into the SQL text for the host or the device.
 * PellixStatementText is the way in: selects, inserts and deletes are looked up in the Fixed
 * table, where both forms stand side by side, while updates are put together by updateText and
 * buildUpdate from column lists. The full column lists keep the order of the matching insert, so
 * the values they share have the same marker numbers in both. A text that does not exist comes
 * back as an empty string. The tables are constant and nothing is kept between calls, so calls may
 * come in any order.
 */
#include "sync/storages/SyncPellixStatements.h"

#include <QStringList>

namespace synchronisation {

namespace {

// An entry is found by ID and Action together, because one number can serve two actions: 3301 is a
// device select in this table and a host update in updateText. The search takes the first hit, so
// a second entry with the same pair would never be reached. No entry has dbaUpdate, and one added
// here would not be found, since updates branch off before the table is searched.
struct FixedStatement
{
    // The number shows the main table: the 1000s work on [Strukture], 2000 to 2301 on
    // [Checklists], 2500 to 2802 on [Values] and the 3000s on [Images]. The 9000s read the entries
    // under a parent, a list or a fill. Entries need no sorting by ID, as the search is linear.
    std::int32_t ID;
    db::TDatabaseAction Action;
    // The selects 9201 to 9805 share one layout of 15 result columns: a picture's [Name] takes the
    // slot of a row's text, [ChangedFile] that of [ChangedItem], and the constant 4 that of
    // [Type]. Keep the order when changing one of them. The left outer joins that fetch a
    // [UniqueID] for a numeric reference give NULL when no row has that ID, so the record itself
    // is still returned.
    const char16_t *Host; // nullptr: device only
    // Not always the host text with other markers. On the device 9001 returns three more columns
    // at the end, 3002 adds [DeviceFileName] as its last column, and 9801, 9802 and 9805 return it
    // where the host has an empty text. The insert 3102 has 19 values here against 18 on the host,
    // which moves [UniqueID] from marker 18 to 19.
    const char16_t *Device; // nullptr: host only
};

// The statements whose texts stand as they are, each in its host and device form.
const FixedStatement Fixed[] = {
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
    // The rows of a list design under every parent, as 9602 for a fill (9201 per parent).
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
    // The rows of a fill under every parent, so that a fill's meta tree needs one query for
    // its rows instead of one per group row (9601). Unordered: the reader orders each parent's
    // rows by [Sort], then [ID], which costs far less than the engine sorting the whole fill.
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
    // The pictures of all rows of a fill, so that a fill's meta tree needs one query for its
    // pictures instead of one per row (9802).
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

// A column list of an update; "|" after a column puts the extra blank of a group's end.
struct UpdateShape
{
    // Goes into the text as it stands, so the brackets are part of the value.
    const char *Table;
    // Names are parted by exactly one blank, since buildUpdate splits at every blank and two in a
    // row would give an empty column. Where the list runs over several literals, the blank at the
    // end of each literal is therefore needed. The position in the list is the marker number: the
    // third name is bound as 3.
    const char *Columns;
};

// Markers count from 1, so callers pass a zero-based index plus one: marker(3, true) gives "?3"
// and marker(3, false) gives ":p3".
QString marker(int n, bool question)
{
    return (question ? QStringLiteral("?") : QStringLiteral(":p")) + QString::number(n);
}

// "UPDATE <table> SET [a]=<1>, [b]=<2>,  [c]=<3> WHERE [ID] = <n+1>" over the first Count
// columns (all when Count is negative).
QString buildUpdate(const UpdateShape &Shape, int Count, bool Question)
{
    // The "|" signs stay attached to their columns here and are taken off one by one in the loop.
    const QStringList columns = QString::fromLatin1(Shape.Columns).split(QLatin1Char(' '));
    // Count cuts the list from the end only, so optional columns have to stand last in a shape. It
    // must not exceed the length of the list, because the loop indexes the list without a check.
    const int n = Count < 0 ? int(columns.size()) : Count;
    QString sql
        = QStringLiteral("UPDATE ") + QString::fromLatin1(Shape.Table) + QStringLiteral(" SET ");
    for (int i = 0; i < n; ++i) {
        // A copy, so taking off the "|" leaves the list itself unchanged.
        QString column = columns[i];
        // For StruktureStamps the second entry is "[ChangedItemServer]|": the sign is cut off, and
        // the text goes on as "[ChangedItemServer]=?2,  [ChangedData]=?3" with two blanks after
        // the comma.
        const bool groupEnd = column.endsWith(QLatin1Char('|'));
        if (groupEnd)
            column.chop(1);
        sql += column + QLatin1Char('=') + marker(i + 1, Question);
        // No comma follows the last column used, even if it ends a group. With Count 6 the stamp
        // lists stop at such a column, and its "|" is then dropped without leaving a trace.
        if (i + 1 < n)
            sql += groupEnd ? QStringLiteral(",  ") : QStringLiteral(", ");
    }
    // The ID takes the number after the last column, so its position moves with Count: 7 columns
    // put it at 8, 6 columns put it at 7. Whoever binds the values has to use the same count.
    return sql + QStringLiteral(" WHERE [ID] = ") + marker(n + 1, Question);
}

// [ParentID] stands last so that 1202 can leave it out with a count of 6, while 1201 writes all 7.
const UpdateShape StruktureStamps { "[Strukture]",
    "[ChangedItem] [ChangedItemServer]| [ChangedData] [ChangedDataServer]| [ChangedMeta] "
    "[ChangedMetaServer]| [ParentID]" };
// The same scheme for 2201 and 2202, with the sort stamps in the place where [Strukture] has its
// meta stamps.
const UpdateShape ChecklistsStamps { "[Checklists]",
    "[ChangedItem] [ChangedItemServer]| [ChangedData] [ChangedDataServer]| [ChangedSort] "
    "[ChangedSortServer]| [ParentID]" };
// Differs from ChecklistsStamps in the seventh column alone: [UniqueID] is written instead of
// [ParentID]. The row is still found by its numeric [ID], so 2204 can give an existing row another
// [UniqueID].
const UpdateShape ChecklistsStampsGuID { "[Checklists]",
    "[ChangedItem] [ChangedItemServer]| [ChangedData] [ChangedDataServer]| [ChangedSort] "
    "[ChangedSortServer]| [UniqueID]" };
// Pictures have file stamps in the first pair where the other two tables have item stamps; the
// count of 6 or 7 works as there.
const UpdateShape ImagesStamps { "[Images]",
    "[ChangedFile] [ChangedFileServer]| [ChangedData] [ChangedDataServer]| [ChangedSort] "
    "[ChangedSortServer]| [ParentID]" };
// The 15 columns of insert 1101 in the same order, without its closing [UniqueID]. Marker 16 is
// thus the [UniqueID] in the insert and the [ID] in the full update. Everything after [ParentID],
// the eleventh column, is dropped in the short host update.
const UpdateShape StruktureFull { "[Strukture]",
    "[ChangedItem] [ChangedItemServer]| [ChangedData] [ChangedDataServer]| [ChangedMeta] "
    "[ChangedMetaServer]| [State] [Text] [Meta]| [Type] [ParentID] [Created] [ProjID] [ListID] "
    "[ListGuID]" };
// The 22 columns of insert 2101 before its [UniqueID], in the same order. [LayoutID] is the
// eighteenth, and the four after it, [Created], [ItemID], [ListID] and [FillID], are the ones a
// short host update leaves as stored.
const UpdateShape ChecklistsFull { "[Checklists]",
    "[ChangedItem] [ChangedItemServer]| [ChangedData] [ChangedDataServer]| [ChangedSort] "
    "[ChangedSortServer]| [HighlightBackColor] [CopyState]| [State] [Bool] [Note] [Text] [Base]| "
    "[Meta] [Type] [Sort] [ParentID] [LayoutID] [Created] [ItemID] [ListID] [FillID]" };
// Follows insert 3101 up to [Icon], its nineteenth column. [File] and [Icon] stand at the end,
// behind the creation times and references.
const UpdateShape ImagesFileFull { "[Images]",
    "[ChangedFile] [ChangedFileServer]| [ChangedData] [ChangedDataServer]| [ChangedSort] "
    "[ChangedSortServer]| [HighlightBackColor] [CopyState]| [State] [Name] [Text] [Sort]| "
    "[ParentID] [CreatedFile] [CreatedData] [ListID] [FillID] [File] [Icon]" };
// A list of its own, because the four columns it lacks, [CreatedFile], [CreatedData], [ListID] and
// [FillID], lie in the middle of ImagesFileFull, and a count can only cut at the end. A column
// added to one of the two lists usually belongs in the other as well.
const UpdateShape ImagesFileShort { "[Images]",
    "[ChangedFile] [ChangedFileServer]| [ChangedData] [ChangedDataServer]| [ChangedSort] "
    "[ChangedSortServer]| [HighlightBackColor] [CopyState]| [State] [Name] [Text] [Sort]| "
    "[ParentID] [File] [Icon]" };
// The picture's data without its content: [File] and [Icon] are absent, so 3302 leaves them as
// stored. [DeviceFileName], which the device insert 3102 sets, is not written either. Here the
// optional columns do stand last, so one list with two counts is enough.
const UpdateShape ImagesFull { "[Images]",
    "[ChangedFile] [ChangedFileServer]| [ChangedData] [ChangedDataServer]| [ChangedSort] "
    "[ChangedSortServer]| [HighlightBackColor] [CopyState]| [State] [Name] [Text] [Sort]| "
    "[ParentID] [CreatedFile] [CreatedData] [ListID] [FillID]" };

// Chooses a column list, a count and a marker form for each update ID. Device and
// AlwaysApplyParent change which columns a full update writes, and with them the marker numbers,
// so the values must be bound with the same two flags in mind.
QString updateText(std::int32_t ID, bool Device, bool AlwaysApplyParent)
{
    // The device writes the complete list whatever AlwaysApplyParent says; the flag makes a
    // difference on the host alone.
    const bool full = Device || AlwaysApplyParent;
    switch (ID) {
    // The partial updates carry numbered markers on both sides.
    case 1201:
        // Gives "... [ParentID]=?7 WHERE [ID] = ?8". The two flags play no part in the partial
        // updates, so host and device get the same text here.
        return buildUpdate(StruktureStamps, 7, true);
    case 1202:
        // Sets the six stamps and leaves the parent as it is; the ID is then bound as 7.
        return buildUpdate(StruktureStamps, 6, true);
    case 1203:
        // The counterpart of 1202: it moves the row under another parent without touching a stamp.
        // The new parent is bound first and the row's ID second.
        return QStringLiteral("UPDATE [Strukture] SET [ParentID]=?1 WHERE [ID] = ?2");
    case 2201:
        // Marker 7 is the parent and marker 8 the row's ID, as in 1201.
        return buildUpdate(ChecklistsStamps, 7, true);
    case 2202:
        return buildUpdate(ChecklistsStamps, 6, true);
    case 2203:
        return QStringLiteral("UPDATE [Checklists] SET [ParentID]=?1 WHERE [ID] = ?2");
    case 2204:
        // The host has no such statement and gets an empty text. On the device the new [UniqueID]
        // is bound as 7 and the numeric [ID] as 8.
        return Device ? buildUpdate(ChecklistsStampsGuID, 7, true) : QString();
    case 3201:
        // The same numbers as 1201 and 2201: six stamps, the parent as 7 and the ID as 8.
        return buildUpdate(ImagesStamps, 7, true);
    case 3202:
        return buildUpdate(ImagesStamps, 6, true);
    case 3203:
        return QStringLiteral("UPDATE [Images] SET [ParentID]=?1 WHERE [ID] = ?2");
    case 1301:
        // The short form ends with "[ParentID]=:p11 WHERE [ID] = :p12", the full one with
        // [ListGuID] as 15 and the ID as 16. The parent is written in both forms; what the short
        // one spares are [Created], [ProjID], [ListID] and [ListGuID].
        return buildUpdate(StruktureFull, full ? -1 : 11, Device);
    case 2301:
        // The short form stops after [LayoutID] and binds the ID as 19; the full one goes on to
        // [FillID] and binds it as 23. Parent and layout are written either way.
        return buildUpdate(ChecklistsFull, full ? -1 : 18, Device);
    case 3301:
        // This update writes the picture's content into [File] and [Icon], and the device has no
        // form of it, just as it has none of insert 3101.
        if (Device)
            return QString();
        // The flag shifts the numbers of the content: the full form has [File] as 18, [Icon] as 19
        // and the ID as 20, the short one has them as 14, 15 and 16.
        return AlwaysApplyParent ? buildUpdate(ImagesFileFull, -1, false)
                                 : buildUpdate(ImagesFileShort, -1, false);
    case 3302:
        // The short form stops at [ParentID] and binds the ID as 14; the full one adds both
        // creation times, [ListID] and [FillID] and binds it as 18.
        return buildUpdate(ImagesFull, full ? -1 : 13, Device);
    case 2701: {
        // Written out in full, since its double blanks stand at other places than in insert 2601.
        // The eleven columns have the order of that insert, with [UniqueID] first, so the ID
        // follows as marker 12.
        const QString sql = QStringLiteral(
            "UPDATE [Values] SET [UniqueID]=:p1, [ValueID]=:p2, [ItemID]=:p3,  [ListID]=:p4, "
            "[FillID]=:p5, [State]=:p6,  [CopyState]=:p7, [Type]=:p8, [Sort]=:p9,  [Data]=:p10, "
            "[Meta]=:p11 WHERE [ID] = :p12");
        // Markers with two digits survive the change: ":p12" becomes "?12".
        return Device ? ToDeviceMarkers(sql) : sql;
    }
    case 2801:
        // Marks all values of one item with state 1. The delete 2802 removes just those rows of
        // the item that have state 1, so a value whose state is written anew between the two
        // statements with something other than 1 is kept.
        return Device ? QStringLiteral("UPDATE [Values] SET [State]=1 WHERE [ItemID] = ?1")
                      : QStringLiteral("UPDATE [Values] SET [State]=1 WHERE [ItemID] = :p1");
    default:
        // An unknown ID gives an empty text, not an error, so a new update needs its case here
        // before it can be used.
        return QString();
    }
}

} // namespace

// Copies the text character by character and drops the "p" of each marker, turning ":" into "?".
// For "[ID] = :p1" the result is "[ID] = ?1". The numbers stay as they are, so the binding order
// stays too. Quotes are not looked at: a ":p" followed by a digit inside a quoted text would be
// changed as well.
QString ToDeviceMarkers(const QString &HostSql)
{
    QString out;
    // The result cannot be longer than the input, as each marker loses one character, so one
    // allocation is enough.
    out.reserve(HostSql.size());
    for (qsizetype i = 0; i < HostSql.size(); ++i) {
        // Three characters are needed for a marker, and the length is tested before the next two
        // are read. A ":p" at the very end, or one followed by something other than a digit, is
        // copied unchanged.
        if (HostSql[i] == QLatin1Char(':') && i + 2 < HostSql.size()
            && HostSql[i + 1] == QLatin1Char('p') && HostSql[i + 2].isDigit()) {
            out += QLatin1Char('?');
            // Steps over the "p"; the loop's own step then lands on the first digit, which is
            // copied like any other character.
            ++i;
        } else {
            out += HostSql[i];
        }
    }
    return out;
}

// An empty result has three possible causes that cannot be told apart: the ID is unknown, it
// exists under another action, or this side has no form of it. AlwaysApplyParent has no effect on
// anything but updates.
QString PellixStatementText(
    std::int32_t ID, db::TDatabaseAction Action, bool Device, bool AlwaysApplyParent)
{
    // Must come before the search, because the texts of updates are not in the table.
    if (Action == db::dbaUpdate)
        return updateText(ID, Device, AlwaysApplyParent);
    for (const FixedStatement &s : Fixed) {
        if (s.ID == ID && s.Action == Action) {
            // A null pointer marks the missing side: 3101 has no device form and the select 3301
            // no host form. The search ends at this entry all the same and does not look for
            // another.
            const char16_t *text = Device ? s.Device : s.Host;
            // Without a length, fromUtf16 reads up to the closing zero, which the u"" literals
            // have.
            return text ? QString::fromUtf16(text) : QString();
        }
    }
    return QString();
}

} // namespace synchronisation
