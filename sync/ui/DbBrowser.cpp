/*
 * Shows the app database and the local databases as a tree beside query tabs, and runs the SQL
 * typed into a tab against the database that tab was opened for. BuildDatabaseTree opens the
 * connections and fills the tree; each node carries the keys from which NodeDatabase finds its
 * connection again. A double click or the plus button passes that connection to AddQueryPage, and
 * ExecuteQueryClick puts the rows into the current page's grid or a text into its status field.
 * Pages hold plain pointers to the connections, so ReleaseDatabases has to free the pages first.
 * Tab positions and the page list must stay in step, because the tab handlers look pages up by
 * index.
 */
#include "sync/ui/DbBrowser.h"

#include "db/DatabaseExceptions.h"
#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "platform/rtl/Paths.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncLocalContext.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/ProgramLog.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace synchronisation {

namespace {

// The first two columns are hidden and hold the key of a node's connection; only the third is
// visible, with the caption or the table name.
enum Column { ColDBType = 0, ColDBName = 1, ColDBTable = 2 };
// These values say what kind of node it is as well as which icon it has: addNode stores them under
// Qt::UserRole and NodeDatabase decides by them. They also index the icon cache and the colours in
// nodeIcon, so a new value needs both arrays and the range check extended.
enum Image { ImageDatabase = 0, ImageTable = 1, ImageGroup = 2 };

// Marks the nodes that belong to FOtherDatabase. NodeDatabase tests for this type before it looks
// at the name, so the path stored in such a node is never searched for in FDatabases.
const QString AppType = QStringLiteral("#app");
const QString LocalType = QStringLiteral("local");

// Draws each icon on first use and keeps it for later calls. A number outside 0 to 2 gives an
// empty icon.
QIcon nodeIcon(int Image)
{
    static QIcon cache[3];
    if (Image < 0 || Image > 2)
        return {};
    if (cache[Image].isNull()) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        const QColor colours[3]
            = { QColor(0x20, 0x60, 0xb0), QColor(0x40, 0x90, 0x40), QColor(0xc0, 0x90, 0x20) };
        painter.setPen(colours[Image].darker());
        painter.setBrush(colours[Image]);
        if (Image == ImageDatabase) {
            painter.drawRect(3, 3, 10, 11);
            painter.drawEllipse(3, 1, 10, 4);
        } else if (Image == ImageTable) {
            painter.drawRect(2, 3, 12, 10);
            painter.drawLine(2, 6, 14, 6);
            painter.drawLine(7, 3, 7, 13);
        } else {
            painter.drawRect(1, 4, 14, 10);
            painter.drawRect(1, 2, 6, 2);
        }
        // Painting has to end before the pixmap is handed to the icon, as the painter still holds
        // the pixmap until then.
        painter.end();
        cache[Image] = QIcon(pixmap);
    }
    return cache[Image];
}

// The first keyword of a statement, after blanks and comments.
QString firstKeyword(const QString &Sql)
{
    static const QRegularExpression lead(
        QStringLiteral(R"(^(?:\s+|--[^\n]*(?:\n|$)|/\*.*?\*/)*([A-Za-z]+))"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = lead.match(Sql);
    return match.hasMatch() ? match.captured(1).toUpper() : QString();
}

} // namespace

// A count is reported only if the first keyword is in the list and the count is not negative. An
// UPDATE with 3 names 3 rows and one with 0 names 0 rows, while a CREATE with 3 is turned to -1
// and gets the general text.
QString DbStatementStatus(const QString &Sql, qint64 RowsAffected)
{
    static const QStringList counted
        = { QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE"),
              QStringLiteral("REPLACE"), QStringLiteral("MERGE"), QStringLiteral("WITH") };
    if (!counted.contains(firstKeyword(Sql)))
        RowsAffected = -1;
    if (RowsAffected < 0)
        return QStringLiteral("Die Anweisung wurde ausgeführt.");
    return QStringLiteral("Von der Anweisung waren %1 Zeilen betroffen.").arg(RowsAffected);
}

QString DbTableSelect(db::TDatabaseHandler &Handler, const QString &Table)
{
    QStringList left;
    QString comment;
    if (Table == QLatin1String("BesprechungsProtokollBilder")
        || Table == QLatin1String("RubrikBilder")) {
        left = { QStringLiteral("Vorschaubild"), QStringLiteral("Fotos") };
        comment = QStringLiteral(" /* Fotos, Vorschaubild */");
    } else if (Table == QLatin1String("ExterneDokumente")) {
        left = { QStringLiteral("Data") };
        comment = QStringLiteral(" /* Data */");
    }
    QStringList columns;
    for (const QString &field : Handler.GetFieldNames(Table))
        if (!left.contains(field, Qt::CaseInsensitive))
            columns << Handler.QuoteIdentifier(field);
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + comment
        + QStringLiteral(" FROM ") + Handler.QuoteIdentifier(Table);
}

TDbBrowser::TDbBrowser(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    DB_Structure_Splitter = new QSplitter(Qt::Horizontal, this);
    DB_Structure_Splitter->setObjectName(QStringLiteral("DB_Structure_Splitter"));
    layout->addWidget(DB_Structure_Splitter);

    DB_Structure_Panel = new QWidget(DB_Structure_Splitter);
    DB_Structure_Panel->setObjectName(QStringLiteral("DB_Structure_Panel"));
    DB_Structure_Panel->setMinimumWidth(130);
    auto *left = new QVBoxLayout(DB_Structure_Panel);
    left->setContentsMargins(0, 0, 0, 0);
    DB_Structure_Caption = new QLabel(DB_Structure_Panel);
    DB_Structure_Caption->setObjectName(QStringLiteral("DB_Structure_Caption"));
    DB_Structure_Caption->setAlignment(Qt::AlignCenter);
    QFont bold = DB_Structure_Caption->font();
    bold.setBold(true);
    DB_Structure_Caption->setFont(bold);
    left->addWidget(DB_Structure_Caption);
    DB_Structure = new QTreeWidget(DB_Structure_Panel);
    DB_Structure->setObjectName(QStringLiteral("DB_Structure"));
    DB_Structure->setColumnCount(3);
    DB_Structure->setHeaderHidden(true);
    DB_Structure->setColumnHidden(ColDBType, true);
    DB_Structure->setColumnHidden(ColDBName, true);
    // The branches and the expand buttons go with the one column that shows.
    DB_Structure->setTreePosition(ColDBTable);
    DB_Structure->setSortingEnabled(false);
    // A double click opens or fills a query page, so it must not fold the node as well.
    DB_Structure->setExpandsOnDoubleClick(false);
    DB_Structure->setEditTriggers(QAbstractItemView::NoEditTriggers);
    left->addWidget(DB_Structure);

    DB_Query_Panel = new QWidget(DB_Structure_Splitter);
    DB_Query_Panel->setObjectName(QStringLiteral("DB_Query_Panel"));
    auto *right = new QVBoxLayout(DB_Query_Panel);
    right->setContentsMargins(0, 0, 0, 0);
    DB_Query_Splitter = new QSplitter(Qt::Vertical, DB_Query_Panel);
    DB_Query_Splitter->setObjectName(QStringLiteral("DB_Query_Splitter"));
    right->addWidget(DB_Query_Splitter);
    DB_Query_Pages = new QTabWidget(DB_Query_Splitter);
    DB_Query_Pages->setObjectName(QStringLiteral("DB_Query_Pages"));
    DB_Query_Pages->setTabsClosable(true);
    // Tabs must keep their order, because a tab's index is also the position of its page in
    // FPageInfos.
    DB_Query_Pages->setMovable(false);
    DB_Query_Pages->setMinimumHeight(130);
    DB_Query_PagesNewTab = new QToolButton(DB_Query_Pages);
    DB_Query_PagesNewTab->setObjectName(QStringLiteral("DB_Query_PagesNewTab"));
    DB_Query_PagesNewTab->setText(QStringLiteral("+"));
    DB_Query_Pages->setCornerWidget(DB_Query_PagesNewTab, Qt::TopRightCorner);
    DB_Query_Results = new QStackedWidget(DB_Query_Splitter);
    DB_Query_Results->setObjectName(QStringLiteral("DB_Query_Results"));
    DB_Query_Results->setMinimumHeight(130);
    // This empty widget takes index 0 of the stack and is what setCurrentIndex(0) shows when no
    // result belongs on screen. Result widgets are added behind it, so it has to be the first one.
    DB_Query_Results->addWidget(new QWidget(DB_Query_Results));
    DB_Structure_Splitter->setStretchFactor(1, 1);
    DB_Structure_Splitter->setSizes({ 180, 460 });

    // The handlers connected here run inside guarded, so that an exception ends in OnError and
    // does not pass through Qt's event loop.
    connect(
        DB_Structure, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item, int) {
            guarded([this, item] { DB_StructureDblClick(item); });
        });
    connect(DB_Query_PagesNewTab, &QToolButton::clicked, this,
        [this] { guarded([this] { DB_Query_PagesNewTabButtonClick(); }); });
    connect(DB_Query_Pages, &QTabWidget::currentChanged, this,
        [this](int index) { guarded([this, index] { DB_Query_PagesPageChanging(index); }); });
    connect(DB_Query_Pages, &QTabWidget::tabCloseRequested, this,
        [this](int index) { guarded([this, index] { DB_Query_PagesCanCloseEx(index); }); });
}

// The pages and connections are released while the child widgets still exist; QWidget's own
// destructor deletes those afterwards. An exception must not leave a destructor, as that would end
// the program, so it is swallowed.
TDbBrowser::~TDbBrowser()
{
    try {
        ReleaseDatabases();
    } catch (...) {
    }
}

// Without a parent the node becomes a top-level one. The tree owns the node in both cases, and the
// returned pointer is valid until the tree is cleared.
QTreeWidgetItem *TDbBrowser::addNode(QTreeWidgetItem *Parent, const QString &Type,
    const QString &Name, const QString &Caption, int Image)
{
    auto *node = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(DB_Structure);
    node->setText(ColDBType, Type);
    node->setText(ColDBName, Name);
    node->setText(ColDBTable, Caption);
    node->setIcon(ColDBTable, nodeIcon(Image));
    node->setData(ColDBTable, Qt::UserRole, Image);
    return node;
}

// Table nodes take over the type and name of their database node, so NodeDatabase resolves a table
// to the same connection without walking up the tree.
void TDbBrowser::AddTableNodes(db::TDatabaseHandler *Handler, QTreeWidgetItem *Node)
{
    for (const QString &table : Handler->GetTableNames(false))
        addNode(Node, Node->text(ColDBType), Node->text(ColDBName), table, ImageTable);
}

void TDbBrowser::BuildDatabaseTree(TSyncLocalContext *Context, const QString &SqlitePath)
{
    // Pages and connections of an earlier build go first. This call also resets FBuilt, so the
    // flag can only be set after it.
    ReleaseDatabases();
    FCurrentPage = nullptr;
    FCounter = 1;
    // Set before a connection is opened, so a build that ends in an exception still counts as
    // built until ReleaseDatabases is called.
    FBuilt = true;
    DB_Structure->setUpdatesEnabled(false);
    DB_Structure->clear();
    DB_Structure->setUpdatesEnabled(true);

    if (!SqlitePath.isEmpty() && QFileInfo(SqlitePath).isFile()) {
        QTreeWidgetItem *node
            = addNode(nullptr, AppType, SqlitePath, QStringLiteral("App-Datenbank"), ImageDatabase);
        // The member has to be set before AddQueryPage runs, because AllowsQueries recognises the
        // app database by comparing with this pointer.
        FOtherDatabase = db::TDatabaseHandler::FromFile(db::dftSqlite, SqlitePath);
        AddTableNodes(FOtherDatabase.get(), node);
        node->setExpanded(true);
        if (FPageInfos.isEmpty())
            AddQueryPage(FOtherDatabase.get());
    }

    if (!Context || !Context->FMain)
        return;
    const db::TDatabaseHandler &host = *Context->FMain;
    // The browser opens a connection of its own from a copy of the host's settings. The copy gets
    // the host name the running handler reports, and the modified host is switched off, so the
    // host's own configuration stays as it is.
    db::TDatabaseConfig config = host.GetConfig();
    config.HostName = host.DatabaseHostName();
    config.UseModifiedHost = false;
    FLocalDatabase = db::TDatabaseHandler::FromConfig(config);
    // All of these conditions must hold for the grouped tree with one node per book. If one fails,
    // the tree shows the local database as a single top-level node.
    const bool diaryBooks = TSyncAppData::DataType() == syncVarnokData
        && !TAppContext::IsClientServer && !FLocalDatabase->IsClientServer()
        && TAppContext::YearVersion >= 2015;
    if (!diaryBooks) {
        // The empty name is the key for FLocalDatabase; NodeDatabase returns that connection when
        // a node of this type has no name.
        QTreeWidgetItem *node
            = addNode(nullptr, LocalType, QString(), QStringLiteral("Pc-Datenbank"), ImageDatabase);
        AddTableNodes(FLocalDatabase.get(), node);
        return;
    }
    // Group nodes only arrange the tree. Their image value makes NodeDatabase return nullptr, so a
    // double click or the plus button does nothing on them.
    QTreeWidgetItem *group
        = addNode(nullptr, QString(), QString(), QStringLiteral("Pc-Datenbanken"), ImageGroup);
    QTreeWidgetItem *main
        = addNode(group, LocalType, QString(), QStringLiteral("Hauptdatenbank"), ImageDatabase);
    AddTableNodes(FLocalDatabase.get(), main);
    group->setExpanded(true);
    QTreeWidgetItem *books
        = addNode(group, QString(), QString(), QStringLiteral("Varnoks"), ImageGroup);
    addDiaryDatabases(books);
}

// Needs FLocalDatabase to be open, since the list of books is read from there. The rows are
// collected and the query is closed before the first book is opened; an exception while opening a
// book leaves the books added so far in the tree.
void TDbBrowser::addDiaryDatabases(QTreeWidgetItem *Group)
{
    struct Book
    {
        QString File;
        QString Caption;
    };
    QList<Book> books;
    db::TDatabaseQuery *query = FLocalDatabase->OpenSQL(
        QStringLiteral("SELECT  [DateiName],[TagebuchName],[ProjektNummer] FROM [Tagebuch] ORDER "
                       "BY [TagebuchName]"));
    try {
        while (!query->Eof()) {
            const QString file = query->FieldAsString(0, QString());
            const QString name = query->FieldAsString(1, QString());
            const QString number = query->FieldAsString(2, QString());
            // Number and name are joined by a blank only when both are present: "17" and "Nord"
            // give "17 Nord", while a missing number gives just "Nord".
            QString caption = number;
            if (!number.isEmpty() && !name.isEmpty())
                caption += QLatin1Char(' ');
            caption += name;
            books.append({ file, caption });
            query->Next();
        }
    } catch (...) {
        query->Close();
        throw;
    }
    query->Close();
    for (const Book &book : books) {
        QTreeWidgetItem *node = addNode(Group, LocalType, book.File, book.Caption, ImageDatabase);
        // A book's file name is relative to the data folder unless it is a full path.
        QString path = book.File.trimmed();
        if (QDir::isRelativePath(path))
            path = platform::rtl::JoinPath(TAppContext::DataPath, path);
        // The file's ending selects the engine: ".mdb" opens as Access, everything else as Sqlite.
        const bool access = book.File.trimmed().endsWith(QLatin1String(".mdb"));
        auto handler = db::TDatabaseHandler::FromFile(
            access ? db::dftAccess : db::dftSqlite, path, QStringLiteral("Admin"), QString());
        // The plain pointer is taken before the move, because the local handler is empty
        // afterwards.
        db::TDatabaseHandler *opened = handler.get();
        // The key is the file name exactly as the table gave it, not the trimmed or completed
        // path, since the node stores the same text and the lookup must match. Two rows with the
        // same file name share one entry, in which the later connection replaces the earlier.
        FDatabases[book.File] = std::move(handler);
        AddTableNodes(opened, node);
    }
}

// The result still belongs to the browser and is valid until ReleaseDatabases. It can also be
// nullptr for a database node whose connection is not open, so callers have to check it.
db::TDatabaseHandler *TDbBrowser::NodeDatabase(const QTreeWidgetItem *Node) const
{
    if (!Node)
        return nullptr;
    const int image = Node->data(ColDBTable, Qt::UserRole).toInt();
    if (image != ImageDatabase && image != ImageTable)
        return nullptr;
    if (Node->text(ColDBType) == AppType)
        return FOtherDatabase.get();
    const QString name = Node->text(ColDBName);
    if (name.isEmpty())
        return FLocalDatabase.get();
    const auto found = FDatabases.find(name);
    return found == FDatabases.end() ? nullptr : found->second.get();
}

bool TDbBrowser::IsTableNode(const QTreeWidgetItem *Node)
{
    return Node && Node->data(ColDBTable, Qt::UserRole).toInt() == ImageTable;
}

// The app database is accepted first, whatever its kind; for the other connections only those that
// are not client/server pass.
bool TDbBrowser::AllowsQueries(const db::TDatabaseHandler *Handler) const
{
    if (!Handler)
        return false;
    if (Handler == FOtherDatabase.get())
        return true;
    return !Handler->IsClientServer();
}

// Runs an event handler's body and turns exceptions into a text for OnError. If OnError is not
// set, the error is dropped without a trace.
void TDbBrowser::guarded(const std::function<void()> &Body)
{
    try {
        Body();
    } catch (const std::exception &ex) {
        if (OnError)
            OnError(ExceptionMessage(ex));
    } catch (...) {
        if (OnError)
            OnError(QStringLiteral("Unbekannter Fehler"));
    }
}

void TDbBrowser::refuseQueries()
{
    if (OnMessage)
        OnMessage(SyncText(sDebugNoServerQueries));
}

// Returns nullptr after telling the user if the database does not accept free SQL. Otherwise the
// new page becomes the current one, and the browser owns it through FPageInfos.
TPageInfo *TDbBrowser::AddQueryPage(db::TDatabaseHandler *Handler)
{
    if (!AllowsQueries(Handler)) {
        refuseQueries();
        return nullptr;
    }
    auto *tab = new QWidget(DB_Query_Pages);
    // Adding the first tab would emit currentChanged before the page is in the list. With the
    // signals blocked, the current page and its result widget are set by hand below.
    const QSignalBlocker block(DB_Query_Pages);
    const int index = DB_Query_Pages->addTab(tab, QString());
    TPageInfo *page = CreatePageInfo(index, Handler);
    page->Page = tab;
    FPageInfos.insert(index, page);
    FCurrentPage = page;
    DB_Query_Pages->setCurrentIndex(index);
    DB_Query_Results->setCurrentWidget(page->GridLevel);
    return page;
}

// The tab must already exist at TabIndex and Handler must not be null. The editor, status field
// and button become children of the tab, while the grid and navigator become children of GridLevel
// in the result stack. The two halves are therefore deleted separately: GridLevel by freePage, the
// tab by whoever removes it.
TPageInfo *TDbBrowser::CreatePageInfo(int TabIndex, db::TDatabaseHandler *Handler)
{
    auto *page = new TPageInfo;
    page->Database = Handler;
    page->Caption = QStringLiteral("Abfrage #") + QString::number(FCounter);
    QWidget *tab = DB_Query_Pages->widget(TabIndex);
    DB_Query_Pages->setTabText(TabIndex, page->Caption);
    tab->setAutoFillBackground(true);
    tab->setBackgroundRole(QPalette::Base);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *label = new QLabel(
        Handler->DatabaseName() + QStringLiteral(" @ ") + Handler->DatabaseHostName(), tab);
    label->setObjectName(QStringLiteral("DatabaseLabel"));
    layout->addWidget(label);
    page->SqlTextMemo = new QPlainTextEdit(tab);
    page->SqlTextMemo->setObjectName(QStringLiteral("SqlTextMemo"));
    layout->addWidget(page->SqlTextMemo, 1);
    auto *bottom = new QWidget(tab);
    bottom->setFixedHeight(42);
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 0, 0, 0);
    page->StatusMemo = new QPlainTextEdit(bottom);
    page->StatusMemo->setObjectName(QStringLiteral("StatusMemo"));
    page->StatusMemo->setReadOnly(true);
    page->StatusMemo->setBackgroundRole(QPalette::Button);
    row->addWidget(page->StatusMemo, 1);
    page->Button = new QPushButton(QStringLiteral("Ausführen"), bottom);
    page->Button->setObjectName(QStringLiteral("ExecuteQuery"));
    page->Button->setFixedWidth(100);
    // The page starts without text; SqlTextChanged enables the button once the editor holds more
    // than blanks.
    page->Button->setEnabled(false);
    row->addWidget(page->Button);
    layout->addWidget(bottom);

    page->GridLevel = new QWidget(DB_Query_Results);
    page->GridLevel->setObjectName(page->Caption);
    auto *grid = new QVBoxLayout(page->GridLevel);
    grid->setContentsMargins(0, 0, 0, 0);
    page->GridView = new QTableView(page->GridLevel);
    page->GridView->setObjectName(QStringLiteral("GridView"));
    page->GridView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    page->GridView->setSelectionBehavior(QAbstractItemView::SelectRows);
    page->GridView->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->addWidget(page->GridView, 1);
    auto *navigator = new QWidget(page->GridLevel);
    navigator->setObjectName(QStringLiteral("Navigator"));
    auto *buttons = new QHBoxLayout(navigator);
    buttons->setContentsMargins(0, 0, 0, 0);
    // 0 goes to the first row, 1 one back, 2 one forward and 3 to the last. With 5 rows and row 4
    // current, forward gives 5, which is clamped to 4. Without a current row the count starts at
    // 0.
    const auto move = [page](int To) {
        const int rows = page->Source ? page->Source->rowCount() : 0;
        // An empty result has to leave here, as the upper limit would be -1 and std::clamp needs
        // the lower limit not to exceed the upper.
        if (rows == 0)
            return;
        const int current
            = page->GridView->currentIndex().isValid() ? page->GridView->currentIndex().row() : 0;
        const int target = To == 0 ? 0
            : To == 3              ? rows - 1
                                   : std::clamp(current + (To == 1 ? -1 : 1), 0, rows - 1);
        page->GridView->selectRow(target);
    };
    const char *glyphs[4] = { "|<", "<", ">", ">|" };
    for (int i = 0; i < 4; ++i) {
        auto *button = new QToolButton(navigator);
        button->setText(QLatin1String(glyphs[i]));
        // The lambda holds the page pointer through its copy of move. The buttons are children of
        // GridLevel, which freePage deletes before the page itself, so no click can arrive for a
        // page that is gone.
        connect(button, &QToolButton::clicked, this, [move, i] { move(i); });
        buttons->addWidget(button);
    }
    page->NavigatorText = new QLabel(navigator);
    buttons->addWidget(page->NavigatorText, 1);
    grid->addWidget(navigator);
    DB_Query_Results->addWidget(page->GridLevel);

    connect(page->SqlTextMemo, &QPlainTextEdit::textChanged, this,
        [this, page] { SqlTextChanged(page); });
    connect(page->Button, &QPushButton::clicked, this, [this] { ExecuteQueryClick(); });
    ++FCounter;
    return page;
}

void TDbBrowser::SqlTextChanged(TPageInfo *Page)
{
    Page->Button->setEnabled(!Page->SqlTextMemo->toPlainText().trimmed().isEmpty());
}

// The new page is opened for the database of the selected tree node, be it a database or a table
// node. With no selection or a group node nothing happens.
void TDbBrowser::DB_Query_PagesNewTabButtonClick()
{
    db::TDatabaseHandler *handler = NodeDatabase(DB_Structure->currentItem());
    if (!handler)
        return;
    if (!AllowsQueries(handler)) {
        refuseQueries();
        return;
    }
    if (AddQueryPage(handler))
        ++FCounter;
}

void TDbBrowser::DB_Query_PagesPageChanging(int Index)
{
    // Qt reports -1 when no tab is left, and that must not reach the list.
    if (Index < 0 || Index >= FPageInfos.size())
        return;
    FCurrentPage = FPageInfos.at(Index);
    DB_Query_Results->setCurrentWidget(FCurrentPage->GridLevel);
}

void TDbBrowser::DB_Query_PagesCanCloseEx(int Index)
{
    if (Index >= 0 && Index < FPageInfos.size()) {
        // The page leaves the list before it is freed, so the list never holds a pointer to a
        // deleted page.
        TPageInfo *page = FPageInfos.takeAt(Index);
        freePage(page);
    }
    FCurrentPage = nullptr;
    {
        // The list is already one entry shorter than the tabs here, so a currentChanged from
        // removeTab must not look up a page by index.
        const QSignalBlocker block(DB_Query_Pages);
        QWidget *tab = DB_Query_Pages->widget(Index);
        DB_Query_Pages->removeTab(Index);
        // removeTab only detaches the widget; deleting it also removes the editor, the status
        // field and the button.
        delete tab;
    }
    DB_Query_Results->setCurrentIndex(0);
}

// Frees the result half and the page record, but leaves the tab and the entry in FPageInfos to the
// caller. The view lets go of the model before the model is deleted. The model is also a child of
// GridLevel, but deleting it first takes it off that parent, so it is not deleted twice.
void TDbBrowser::freePage(TPageInfo *Page)
{
    if (Page == FCurrentPage)
        FCurrentPage = nullptr;
    if (Page->GridView)
        Page->GridView->setModel(nullptr);
    delete Page->Source;
    delete Page->GridLevel;
    delete Page;
}

void TDbBrowser::ExecuteQueryClick()
{
    TPageInfo *page = FCurrentPage;
    if (!page)
        return;
    // The old result is removed before the new statement runs, so a failed statement or one
    // without rows leaves an empty grid rather than rows of an earlier query.
    page->GridView->setModel(nullptr);
    delete page->Source;
    page->Source = nullptr;
    page->NavigatorText->clear();
    if (!page->Database)
        return;
    const QString sql = page->SqlTextMemo->toPlainText();
    db::TDatabaseQuery *query = nullptr;
    try {
        query = page->Database->GetQuery(sql, true);
        if (query->OpenOrExecute()) {
            // GridLevel is the parent, so if reading fails before the model is stored in Source,
            // it is still deleted together with the page.
            auto *model = new QStandardItemModel(page->GridLevel);
            QStringList headers;
            for (int i = 0; i < query->FieldCount(); ++i)
                headers << query->Fields(i).FieldName();
            model->setColumnCount(int(headers.size()));
            model->setHorizontalHeaderLabels(headers);
            int rows = 0;
            while (!query->Eof()) {
                QList<QStandardItem *> cells;
                for (int i = 0; i < query->FieldCount(); ++i) {
                    QString text;
                    // NULL becomes an empty cell and looks the same as an empty text. Binary
                    // fields show a fixed marker, so their content is not read as a string.
                    if (query->Fields(i).IsNull())
                        text = QString();
                    else if (query->Fields(i).DataType() == db::ftBlob
                        || query->Fields(i).DataType() == db::ftBytes)
                        text = QStringLiteral("(Blob)");
                    else
                        text = query->Fields(i).AsString();
                    cells << new QStandardItem(text);
                }
                model->appendRow(cells);
                ++rows;
                query->Next();
            }
            page->Source = model;
            // The view gets the model only when all rows are in it, so it does not have to follow
            // each insertion.
            page->GridView->setModel(model);
            page->GridView->resizeColumnsToContents();
            page->NavigatorText->setText(QStringLiteral("%1").arg(rows));
            page->StatusMemo->setPlainText(
                QStringLiteral("Die Abfrage hat %1 Zeilen zurückgegeben.").arg(rows));
        } else {
            // The row count is taken from the query before it is closed below.
            page->StatusMemo->setPlainText(DbStatementStatus(sql, query->RowsAffected()));
        }
        query->Close();
    } catch (const db::EDatabaseEngineException &ex) {
        // The pointer is still null if GetQuery itself threw.
        if (query)
            query->Close();
        page->StatusMemo->setPlainText(ex.Message());
    } catch (...) {
        if (query)
            query->Close();
        throw;
    }
}

void TDbBrowser::DB_StructureDblClick(QTreeWidgetItem *Node)
{
    db::TDatabaseHandler *handler = NodeDatabase(Node);
    if (!handler)
        return;
    if (!AllowsQueries(handler)) {
        refuseQueries();
        return;
    }
    TPageInfo *page = FCurrentPage;
    // The current page is reused only if it belongs to the same database and its editor is blank,
    // so typed SQL is not overwritten. Otherwise a new page is opened.
    if (!page || page->Database != handler || !page->SqlTextMemo->toPlainText().trimmed().isEmpty())
        page = AddQueryPage(handler);
    if (!page)
        return;
    // For a database node the blank page is all that is wanted; only a table node goes on to fill
    // in a statement.
    if (Node->data(ColDBTable, Qt::UserRole).toInt() != ImageTable)
        return;
    page->Button->setEnabled(true);
    // The statement is only placed in the editor; the user starts it with the button.
    page->SqlTextMemo->setPlainText(DbTableSelect(*handler, Node->text(ColDBTable)));
}

void TDbBrowser::ReleaseDatabases()
{
    // The pages' results go before the connections their queries belong to.
    for (TPageInfo *page : FPageInfos)
        freePage(page);
    // The loop has left pointers to deleted pages in the list, so it is emptied before anything
    // else can use it.
    FPageInfos.clear();
    FCurrentPage = nullptr;
    FDatabases.clear();
    FLocalDatabase.reset();
    FOtherDatabase.reset();
    {
        // The page list is already empty, so the tabs are removed without currentChanged being
        // sent for each of them.
        const QSignalBlocker block(DB_Query_Pages);
        while (DB_Query_Pages->count() > 0) {
            QWidget *tab = DB_Query_Pages->widget(0);
            DB_Query_Pages->removeTab(0);
            delete tab;
        }
    }
    DB_Query_Results->setCurrentIndex(0);
    // The nodes' keys refer to connections that are closed by now, so the tree is emptied with
    // them.
    DB_Structure->clear();
    FBuilt = false;
}

} // namespace synchronisation

// The meta-object is compiled here rather than with the library's other ones, so that a
// program that compiles the window's sources in links this class without a second copy of the
// window's meta-object.
#include "moc_DbBrowser.cpp"
