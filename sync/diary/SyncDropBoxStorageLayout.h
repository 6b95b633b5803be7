#pragma once

#include <QString>

#include <cstdint>

// The layout of a diary's Dropbox folder: every path the Dropbox storage reads or writes,
// made only from GUID texts (lower case, 36 characters, without braces) and fixed names. A
// piece that is no such GUID text raises ERefsException, so no folder or file name is ever
// taken from other text.
namespace synchronisation {

// The index of all books, in the folder's root.
inline constexpr char16_t DropBoxIndexPath[] = u"books.meta";

// True for a GUID text as the folder's names use it.
bool IsDropBoxGuIDText(const QString &Text);

// The number of a rubric data file by the type of a record or of its rubric group: "0001" to
// "0013", "0018" for the other project participants, "????" for every other type.
QString DropBoxRubricNumber(std::int32_t TypeID);

// /{book}/{book}.data, .adds and .mvpl.
QString DropBoxBookPath(const QString &Book);
QString DropBoxContactsPath(const QString &Book);
QString DropBoxPlansPath(const QString &Book);
// /{book}/{item}.data: a form report and its content rows.
QString DropBoxFormReportPath(const QString &Book, const QString &Item);
// /{book}/{item}/item.data: a report, 2014 minutes or a tracked defect.
QString DropBoxItemPath(const QString &Book, const QString &Item);
// /{book}/{item}/2017.data: 2017 minutes.
QString DropBoxTalk2017Path(const QString &Book, const QString &Item);
// /{book}/{item}/{number}.data (GetDataFilePath).
QString DropBoxDataFilePath(const QString &Book, const QString &Item, std::int32_t TypeID);
// The content of a file record (GetFilePath): 10107 /{book}/{item}/{record}.file; 10108,
// 10203, 10212, 10313 /{book}/{item}/{record}.bild; 10310 /{book}/{record}.plan; any other
// type an empty text.
QString DropBoxFilePath(
    std::int32_t TypeID, const QString &Book, const QString &Item, const QString &Record);

} // namespace synchronisation
