/*
 * Builds the folder's paths out of checked GUID texts and fixed endings. Every path passes through
 * inBook, which checks the book and sets the leading slash; paths inside an item's folder add
 * inItem on top, and a record's text is checked where its file name is made.
 */
#include "sync/diary/SyncDropBoxStorageLayout.h"

#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncVarnokType.h"

namespace synchronisation {

namespace {

// Hands the same text back so that the check can stand inside a concatenation; What becomes the
// exception's text.
const QString &checked(const QString &Text, const char *What)
{
    if (!IsDropBoxGuIDText(Text))
        throw ERefsException(QLatin1String(What));
    return Text;
}

QString inBook(const QString &Book, const QString &Name)
{
    return u'/' + checked(Book, "BookGuID") + u'/' + Name;
}

QString inItem(const QString &Book, const QString &Item, const QString &Name)
{
    return inBook(Book, checked(Item, "PrntGuID") + u'/' + Name);
}

} // namespace

bool IsDropBoxGuIDText(const QString &Text)
{
    if (Text.size() != 36)
        return false;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = Text.at(i).unicode();
        // Hyphens stand after 8, 12, 16 and 20 digits. Upper-case digits fail, so one GUID cannot
        // name two folders.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) {
            return false;
        }
    }
    return true;
}

QString DropBoxRubricNumber(std::int32_t TypeID)
{
    if (TypeID >= vkWitterung && TypeID <= vkSonstige)
        return QStringLiteral("%1").arg(TypeID - vkWitterung + 1, 4, 10, QLatin1Char('0'));
    // Rows and their rubric groups share a number: 10155 gives 5, padded to "0005".
    if (TypeID >= 10151 && TypeID <= 10163)
        return QStringLiteral("%1").arg(TypeID - 10150, 4, 10, QLatin1Char('0'));
    if (TypeID == vkRepoBtlg || TypeID == 10165)
        return QStringLiteral("0018");
    return QStringLiteral("????");
}

QString DropBoxBookPath(const QString &Book)
{
    // The name is joined before inBook checks Book, yet a bad text still raises before a path is
    // returned.
    return inBook(Book, Book + QStringLiteral(".data"));
}

QString DropBoxContactsPath(const QString &Book)
{
    return inBook(Book, Book + QStringLiteral(".adds"));
}

QString DropBoxPlansPath(const QString &Book)
{
    return inBook(Book, Book + QStringLiteral(".mvpl"));
}

QString DropBoxFormReportPath(const QString &Book, const QString &Item)
{
    return inBook(Book, checked(Item, "PrntGuID") + QStringLiteral(".data"));
}

QString DropBoxItemPath(const QString &Book, const QString &Item)
{
    return inItem(Book, Item, QStringLiteral("item.data"));
}

QString DropBoxTalk2017Path(const QString &Book, const QString &Item)
{
    return inItem(Book, Item, QStringLiteral("2017.data"));
}

QString DropBoxDataFilePath(const QString &Book, const QString &Item, std::int32_t TypeID)
{
    return inItem(Book, Item, DropBoxRubricNumber(TypeID) + QStringLiteral(".data"));
}

QString DropBoxFilePath(
    std::int32_t TypeID, const QString &Book, const QString &Item, const QString &Record)
{
    switch (TypeID) {
    case vkRepoFile:
        return inItem(Book, Item, checked(Record, "GuID") + QStringLiteral(".file"));
    case vkBild:
    case vkTalkBild:
    case vkTalkBild2017:
    case vkMVBild:
        return inItem(Book, Item, checked(Record, "GuID") + QStringLiteral(".bild"));
    case vkMVPlan:
        return inBook(Book, checked(Record, "GuID") + QStringLiteral(".plan"));
    default:
        return QString();
    }
}

} // namespace synchronisation
