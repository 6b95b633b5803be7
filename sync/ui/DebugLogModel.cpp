/*
 * Keeps the event log as a tree of heap-allocated rows and presents it to Qt views as a two-column
 * item model. Entries come in through AddEntry and AddExceptionEntry, which build their rows from
 * InsertTopRow and AddChild, the two places that announce insertions to the views. Each model
 * index carries the address of its row, and the way back up runs through the row's Parent pointer.
 * Rows are owned by unique pointers, so their addresses survive later insertions, but Clear ends
 * them all and makes every row pointer handed out before invalid.
 */
#include "sync/ui/DebugLogModel.h"

#include "platform/rtl/Exception.h"
#include "sync/utils/ProgramLog.h"

#include <QPainter>
#include <QPixmap>

namespace synchronisation {

namespace {

// Inner exceptions beyond this depth are left out: a chain that deep is a loop.
constexpr int MaxInnerDepth = 32;

// CR LF must be replaced first; the other way round each pair would become two line feeds. Lone
// CRs occur because addExceptionRows joins its texts with two of them.
QString shownText(const QString &Text)
{
    QString shown = Text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

} // namespace

TDebugLogModel::TDebugLogModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

TDebugLogModel::~TDebugLogModel() = default;

TDebugLogRow *TDebugLogModel::InsertTopRow(int ImageIndex, const QString &Time, const QString &Text)
{
    auto row = std::make_unique<TDebugLogRow>();
    row->ImageIndex = ImageIndex;
    row->Time = Time;
    row->Text = Text;
    // The address is taken before the move, which leaves row empty.
    TDebugLogRow *result = row.get();
    // Qt requires the change to the list to lie between the begin and end calls, so that views and
    // persistent indexes shift by one row in step with it.
    beginInsertRows(QModelIndex(), 0, 0);
    FRows.insert(FRows.begin(), std::move(row));
    endInsertRows();
    return result;
}

TDebugLogRow *TDebugLogModel::AddChild(
    TDebugLogRow *Parent, int ImageIndex, const QString &Time, const QString &Text)
{
    auto row = std::make_unique<TDebugLogRow>();
    row->ImageIndex = ImageIndex;
    row->Time = Time;
    row->Text = Text;
    row->Parent = Parent;
    TDebugLogRow *result = row.get();
    const int at = int(Parent->Children.size());
    // Parent must already be in the model: for a row that is not found IndexOf gives an invalid
    // index, which Qt takes for the root.
    beginInsertRows(IndexOf(Parent), at, at);
    Parent->Children.push_back(std::move(row));
    endInsertRows();
    return result;
}

void TDebugLogModel::SetRowImage(TDebugLogRow *Row, int ImageIndex)
{
    Row->ImageIndex = ImageIndex;
    const QModelIndex at = IndexOf(Row);
    // Only the decoration role is named, so views need not fetch the texts again.
    emit dataChanged(at, at, { Qt::DecorationRole });
}

void TDebugLogModel::Clear()
{
    beginResetModel();
    FRows.clear();
    endResetModel();
}

TDebugLogRow *TDebugLogModel::AddEntry(
    const QString &Caption, const QString &Text, int Level, const QString &Time)
{
    if (!Caption.isEmpty() && !Text.isEmpty()) {
        TDebugLogRow *row = InsertTopRow(Level, Time, Caption);
        // Detail rows carry no time; their label goes into the Time field and so appears in the
        // first column.
        AddChild(row, dliText, QStringLiteral("Text"), Text);
        row->Expanded = true;
        return row;
    }
    if (Caption.isEmpty())
        return InsertTopRow(
            Level, Time, Text.isEmpty() ? QStringLiteral("< keine Beschreibung >") : Text);
    return InsertTopRow(Level, Time, Caption);
}

TDebugLogRow *TDebugLogModel::AddExceptionEntry(const QString &Caption, const std::exception &Ex,
    int Level, const QString &ExtraText, const QString &Time)
{
    // The top row repeats the exception's message when there is no caption, so it is not left
    // blank.
    TDebugLogRow *row
        = InsertTopRow(Level, Time, Caption.isEmpty() ? ExceptionMessage(Ex) : Caption);
    return addExceptionRows(row, Ex, Level, ExtraText, 0);
}

// Puts type, message and, if there is one, stack below Row, then a row for the inner exception
// that holds the same set again. For one inner exception with a stack the result is that inner
// stack row. ExtraText is added to the message at each level.
TDebugLogRow *TDebugLogModel::addExceptionRows(
    TDebugLogRow *Row, const std::exception &Ex, int Level, const QString &ExtraText, int Depth)
{
    AddChild(Row, dliType, QStringLiteral("Typ"), ExceptionClassName(Ex));
    QString message = ExceptionMessage(Ex);
    if (!ExtraText.isEmpty())
        message += QStringLiteral("\r\r") + ExtraText;
    TDebugLogRow *last = AddChild(Row, dliText, QStringLiteral("Text"), message);
    // Stack and inner exception are known only to the platform's own exception class; another
    // std::exception ends with its type and text rows.
    const auto *own = dynamic_cast<const platform::rtl::Exception *>(&Ex);
    if (own && !own->StackTrace().isEmpty())
        last = AddChild(Row, dliStack, QStringLiteral("Stack"), own->StackTrace());
    // The outer exception has Depth 0, so with a limit of 32 at most 32 inner exceptions are shown
    // below it.
    if (!own || !own->InnerException() || Depth >= MaxInnerDepth)
        return last;
    try {
        // Rethrowing is the way to reach the object behind an exception_ptr. The recursion stays
        // inside the handler, where the reference to inner is valid.
        std::rethrow_exception(own->InnerException());
    } catch (const std::exception &inner) {
        TDebugLogRow *nested = AddChild(Row, Level, QString(), ExceptionMessage(inner));
        return addExceptionRows(nested, inner, Level, ExtraText, Depth + 1);
    } catch (...) {
        // An inner exception of no known kind has nothing to show.
    }
    return last;
}

// Searches the siblings by address, so the cost grows with their number; -1 means the row is not
// in the list.
int TDebugLogModel::rowIndex(const TDebugLogRow *Row) const
{
    const auto &list = Row->Parent ? Row->Parent->Children : FRows;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == Row)
            return int(i);
    return -1;
}

QModelIndex TDebugLogModel::IndexOf(const TDebugLogRow *Row, int Column) const
{
    if (!Row)
        return QModelIndex();
    const int at = rowIndex(Row);
    if (at < 0)
        return QModelIndex();
    return createIndex(at, Column, const_cast<TDebugLogRow *>(Row));
}

int TDebugLogModel::columnCount(const QModelIndex &) const
{
    return 2;
}

int TDebugLogModel::rowCount(const QModelIndex &parent) const
{
    // Children hang below column 0 only, as Qt expects of tree models; the second column reports
    // none.
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return int(FRows.size());
    return int(static_cast<const TDebugLogRow *>(parent.internalPointer())->Children.size());
}

QModelIndex TDebugLogModel::index(int row, int column, const QModelIndex &parent) const
{
    // Positions outside the tree give an invalid index instead of reaching past the list.
    if (row < 0 || column < 0 || column > 1 || parent.column() > 0)
        return QModelIndex();
    const auto &list = parent.isValid()
        ? static_cast<const TDebugLogRow *>(parent.internalPointer())->Children
        : FRows;
    if (std::size_t(row) >= list.size())
        return QModelIndex();
    return createIndex(row, column, list[std::size_t(row)].get());
}

QModelIndex TDebugLogModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return QModelIndex();
    const auto *row = static_cast<const TDebugLogRow *>(child.internalPointer());
    // A top row has a null Parent, for which IndexOf returns the invalid index that stands for the
    // root. Otherwise the result is in column 0, matching rowCount and index.
    return IndexOf(row->Parent);
}

QVariant TDebugLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const auto *row = static_cast<const TDebugLogRow *>(index.internalPointer());
    switch (role) {
    case Qt::DisplayRole:
        // Only the view gets converted line ends; the row keeps its text as it was passed in.
        return index.column() == 0 ? row->Time : shownText(row->Text);
    case Qt::DecorationRole:
        if (index.column() == 0)
            return DebugLogIcon(row->ImageIndex);
        return {};
    case Qt::TextAlignmentRole:
        // Both columns align to the top, so the time stands beside the first line of a text with
        // several lines.
        if (index.column() == 0)
            return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignTop);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignTop);
    default:
        return {};
    }
}

QVariant TDebugLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? QStringLiteral("Zeit") : QString();
}

Qt::ItemFlags TDebugLogModel::flags(const QModelIndex &index) const
{
    // Read-only rows without cell selection.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// Draws a picture on first request and keeps it for later ones. It works on QPixmap, so it needs a
// running GUI application and belongs on the main thread.
QIcon DebugLogIcon(int ImageIndex)
{
    struct Picture
    {
        QColor Colour;
        char Letter;
    };
    // Levels, exception details, and the progress rows of the database tools.
    static const Picture pictures[16]
        = { { QColor(0x80, 0x00, 0x00), '!' }, { QColor(0xd0, 0x20, 0x20), 'x' },
              { QColor(0xe0, 0xa0, 0x00), '!' }, { QColor(0x20, 0x70, 0xd0), 'i' },
              { QColor(0x70, 0x70, 0x70), 'T' }, { QColor(0x30, 0x90, 0x90), 'M' },
              { QColor(0x60, 0x40, 0xa0), 'S' }, { QColor(0x90, 0x90, 0x90), ' ' },
              { QColor(0x90, 0x90, 0x90), ' ' }, { QColor(0x20, 0x50, 0x90), 'F' },
              { QColor(0xe0, 0xa0, 0x00), '>' }, { QColor(0x20, 0x90, 0x30), 'v' },
              { QColor(0xd0, 0x20, 0x20), 'x' }, { QColor(0x90, 0x90, 0x90), ' ' },
              { QColor(0x90, 0x90, 0x90), ' ' }, { QColor(0x90, 0x90, 0x90), ' ' } };
    // Must come before the arrays are used; the default ImageIndex of a row, -1, ends here with a
    // null icon.
    if (ImageIndex < 0 || ImageIndex > 15)
        return {};
    static QIcon cache[16];
    if (cache[ImageIndex].isNull()) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(pictures[ImageIndex].Colour);
        painter.drawEllipse(1, 1, 14, 14);
        QFont font = painter.font();
        font.setPixelSize(11);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter,
            QString(QLatin1Char(pictures[ImageIndex].Letter)));
        // Painting has to end before the pixmap is handed to the icon.
        painter.end();
        cache[ImageIndex] = QIcon(pixmap);
    }
    return cache[ImageIndex];
}

} // namespace synchronisation

// The meta-object is compiled here rather than with the library's other ones, so that a
// program that compiles the window's sources in links this class without a second copy of the
// window's meta-object.
#include "moc_DebugLogModel.cpp"
