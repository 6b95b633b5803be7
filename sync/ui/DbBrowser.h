#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace db {
class TDatabaseHandler;
}

namespace synchronisation {

class TSyncLocalContext;

// One query tab: the SQL editor, the run button, the status text and the result table with
// its record navigator. The database is the browser's; the page only refers to it.
struct TPageInfo
{
    db::TDatabaseHandler *Database = nullptr;
    QWidget *Page = nullptr;
    QPlainTextEdit *SqlTextMemo = nullptr;
    QPlainTextEdit *StatusMemo = nullptr;
    QPushButton *Button = nullptr;
    QString Caption;
    // The result: a table over the rows of the last run, and its navigator.
    QWidget *GridLevel = nullptr;
    QTableView *GridView = nullptr;
    QStandardItemModel *Source = nullptr;
    QLabel *NavigatorText = nullptr;
};

// The databases tab of the developer window: the tree of the databases the library works
// with and their tables, and query tabs that run free SQL on one of them. It opens its own
// connections while the window is shown and owns them and the pages. Free SQL runs only on
// the local databases this computer's program opened (the app database's local copy, a host
// database in a file, a single-user diary's book files); a host database on a database
// server keeps its table list only.
class TDbBrowser : public QWidget
{
    Q_OBJECT

public:
    explicit TDbBrowser(QWidget *parent = nullptr);
    ~TDbBrowser() override;

    // Opens the connections and fills the tree; a failure ends the building there and
    // propagates.
    void BuildDatabaseTree(TSyncLocalContext *Context, const QString &SqlitePath);
    // Frees the pages, then the connections; closes every query tab.
    void ReleaseDatabases();
    bool IsBuilt() const { return FBuilt; }

    // The database of a database or table node, else nullptr.
    db::TDatabaseHandler *NodeDatabase(const QTreeWidgetItem *Node) const;
    // Whether the node is a table node.
    static bool IsTableNode(const QTreeWidgetItem *Node);
    // Whether free SQL may run on it.
    bool AllowsQueries(const db::TDatabaseHandler *Handler) const;
    TPageInfo *AddQueryPage(db::TDatabaseHandler *Handler);
    void ExecuteQueryClick();
    void DB_StructureDblClick(QTreeWidgetItem *Node);
    void DB_Query_PagesNewTabButtonClick();
    void DB_Query_PagesPageChanging(int Index);
    void DB_Query_PagesCanCloseEx(int Index);

    db::TDatabaseHandler *OtherDatabase() const { return FOtherDatabase.get(); }
    db::TDatabaseHandler *LocalDatabase() const { return FLocalDatabase.get(); }
    const std::map<QString, std::unique_ptr<db::TDatabaseHandler>> &Databases() const
    {
        return FDatabases;
    }
    const QList<TPageInfo *> &PageInfos() const { return FPageInfos; }
    TPageInfo *CurrentPage() const { return FCurrentPage; }
    int Counter() const { return FCounter; }

    // Messages and errors to the user (the window routes them to the dialog service). No
    // exception leaves the browser's own event handlers: it goes to OnError.
    std::function<void(const QString &Text)> OnMessage;
    std::function<void(const QString &Text)> OnError;

    QWidget *DB_Structure_Panel = nullptr;
    QLabel *DB_Structure_Caption = nullptr;
    QTreeWidget *DB_Structure = nullptr;
    QSplitter *DB_Structure_Splitter = nullptr;
    QWidget *DB_Query_Panel = nullptr;
    QTabWidget *DB_Query_Pages = nullptr;
    QToolButton *DB_Query_PagesNewTab = nullptr;
    QSplitter *DB_Query_Splitter = nullptr;
    QStackedWidget *DB_Query_Results = nullptr;

private:
    QTreeWidgetItem *addNode(QTreeWidgetItem *Parent, const QString &Type, const QString &Name,
        const QString &Caption, int Image);
    void AddTableNodes(db::TDatabaseHandler *Handler, QTreeWidgetItem *Node);
    void addDiaryDatabases(QTreeWidgetItem *Group);
    TPageInfo *CreatePageInfo(int TabIndex, db::TDatabaseHandler *Handler);
    void SqlTextChanged(TPageInfo *Page);
    void freePage(TPageInfo *Page);
    void refuseQueries();
    void guarded(const std::function<void()> &Body);

    std::unique_ptr<db::TDatabaseHandler> FOtherDatabase;
    std::unique_ptr<db::TDatabaseHandler> FLocalDatabase;
    std::map<QString, std::unique_ptr<db::TDatabaseHandler>> FDatabases;
    QList<TPageInfo *> FPageInfos;
    TPageInfo *FCurrentPage = nullptr;
    int FCounter = 1;
    bool FBuilt = false;
};

// The status text of a statement that gave no rows: RowsAffected counts only for statements
// that change rows (a schema statement leaves the engine's count of the statement before).
QString DbStatementStatus(const QString &Sql, qint64 RowsAffected);
// "SELECT <columns> FROM <table>" with the names quoted by the database's rules; the picture
// and document columns of the known tables are left out and named in a comment.
QString DbTableSelect(db::TDatabaseHandler &Handler, const QString &Table);

} // namespace synchronisation
