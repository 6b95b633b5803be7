/*
 * Lets the user choose a diary, a report and a kind of data, then rewrites the stored order of the
 * report's defects by their numbers. FormShow fills the diaries, BookListPropertiesChange the
 * reports of the chosen diary, and updateButton enables sorting once all three lists have a
 * choice. The diary and report lists each have an ID vector matched by position, so list and
 * vector must be filled and cleared together. FDataContext must be set before the form is shown,
 * or there is nothing to choose or sort.
 */
#include "sync/ui/SyncSortForm.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DoFinally.h"
#include "platform/dialogs/DialogService.h"
#include "platform/rtl/NaturalCompare.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/utils/ProgramLog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace synchronisation {

namespace {

// Reads a two-column list (ID, text) into a combo box and its ID map; nothing is chosen.
template <class Id> void fillList(QComboBox *List, std::vector<Id> &Dict, db::TDatabaseQuery *Query)
{
    db::TDoFinallyRun close([Query] { Query->Close(); });
    for (; !Query->Eof(); Query->Next()) {
        Dict.push_back(static_cast<Id>(Query->FieldAsInt64(0, 0)));
        List->addItem(Query->FieldAsString(1, QString()));
    }
    // A combo box selects its first item by itself when it is filled, so the choice is taken back.
    List->setCurrentIndex(-1);
}

template <class Id> Id chosenID(const QComboBox *List, const std::vector<Id> &Dict)
{
    const int index = List->currentIndex();
    // 0 means that nothing is chosen; the callers accept only IDs above 0.
    if (index < 0 || index >= static_cast<int>(Dict.size()))
        return 0;
    return Dict[static_cast<std::size_t>(index)];
}

} // namespace

int TSortFormTextComparer::Compare(const TSortFormItem &A, const TSortFormItem &B) const
{
    // Runs of digits compare by value, so "2" comes before "10".
    return platform::rtl::StrCmpLogicalW(A.Text, B.Text);
}

void SortFormItems(std::vector<TSortFormItem> &Items, const TSortFormComparer &Comparer)
{
    std::stable_sort(
        Items.begin(), Items.end(), [&Comparer](const TSortFormItem &A, const TSortFormItem &B) {
            return Comparer.Compare(A, B) < 0;
        });
}

void RunToolHandler(const std::function<void()> &Body)
{
    try {
        Body();
    } catch (const std::exception &ex) {
        // Showing the message may fail as well, and that must not escape into the event loop
        // either.
        try {
            platform::dialogs::DialogService()->ShowMessage(
                ExceptionMessage(ex), QString(), platform::dialogs::TMessageKind::Error);
        } catch (...) {
        }
    }
}

QComboBox *AddToolList(QGridLayout *Grid, int Row, const char *LabelName, const QString &Caption,
    const char *ListName, QLabel *&Label)
{
    // The grid must already belong to a widget, because the label and the list take that widget as
    // their parent.
    QWidget *owner = Grid->parentWidget();
    Label = new QLabel(Caption, owner);
    Label->setObjectName(QLatin1String(LabelName));
    auto *list = new QComboBox(owner);
    list->setObjectName(QLatin1String(ListName));
    list->setEditable(false);
    list->setMinimumWidth(260);
    Label->setBuddy(list);
    Grid->addWidget(Label, Row, 0);
    Grid->addWidget(list, Row, 1);
    Grid->setColumnStretch(1, 1);
    return list;
}

QPushButton *AddToolButton(QGridLayout *Grid, int Row, const QString &Caption)
{
    auto *button = new QPushButton(Caption, Grid->parentWidget());
    button->setObjectName(QStringLiteral("cxButton1"));
    // Otherwise Enter in one of the lists could press the button.
    button->setAutoDefault(false);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(button);
    Grid->addLayout(row, Row, 0, 1, 2);
    return button;
}

TSyncSortForm::TSyncSortForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SyncSortForm"));
    setWindowTitle(QStringLiteral("Daten sortieren"));
    auto *grid = new QGridLayout(this);
    BookList = AddToolList(grid, 0, "cxLabel1", QStringLiteral("Varnok"), "BookList", cxLabel1);
    RepoList = AddToolList(grid, 1, "cxLabel2", QStringLiteral("Baubericht"), "RepoList", cxLabel2);
    TypeList = AddToolList(grid, 2, "cxLabel3", QStringLiteral("Rubrik"), "TypeList", cxLabel3);
    cxButton1 = AddToolButton(grid, 3, QStringLiteral("Sortieren"));

    connect(BookList, &QComboBox::currentIndexChanged, this,
        [this] { RunToolHandler([this] { BookListPropertiesChange(); }); });
    for (QComboBox *list : { RepoList, TypeList })
        connect(list, &QComboBox::currentIndexChanged, this, [this] { updateButton(); });
    connect(cxButton1, &QPushButton::clicked, this,
        [this] { RunToolHandler([this] { cxButton1Click(); }); });
}

TSyncSortForm::~TSyncSortForm() = default;

// Serves both as the entry's text and as the key by which cxButton1Click recognises the choice, so
// both places must use this function.
QString TSyncSortForm::DefectsByNumber()
{
    return QStringLiteral("Mängel (nach Nummer)");
}

// Runs at every showing, so a reopened form starts with fresh lists and no choice.
void TSyncSortForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    RunToolHandler([this] { FormShow(); });
}

void TSyncSortForm::FormShow()
{
    cxButton1->setEnabled(false);
    // The blockers keep clearing and filling from starting the change handlers on half-filled
    // lists. That also silences updateButton, which is why the button is disabled by hand above.
    const QSignalBlocker bookBlock(BookList);
    const QSignalBlocker repoBlock(RepoList);
    const QSignalBlocker typeBlock(TypeList);
    BookList->clear();
    RepoList->clear();
    TypeList->clear();
    FBookDict.clear();
    FRepoDict.clear();
    TypeList->addItem(DefectsByNumber());
    TypeList->setCurrentIndex(-1);
    if (!FDataContext)
        return;
    fillList(BookList, FBookDict,
        FDataContext->FMain->OpenSQL(
            QStringLiteral("SELECT ID, TagebuchName FROM Tagebuch ORDER BY TagebuchName")));
}

void TSyncSortForm::BookListPropertiesChange()
{
    {
        const QSignalBlocker repoBlock(RepoList);
        RepoList->clear();
        FRepoDict.clear();
    }
    const std::int32_t bookID = chosenID(BookList, FBookDict);
    if (FDataContext && bookID > 0) {
        // Set up before OpenBook, so the book is closed even when opening fails or reading raises.
        db::TDoFinallyRun close([this] { FDataContext->CloseBook(); });
        if (FDataContext->OpenBook(bookID)) {
            // The reports are rows of the main database in every installation.
            const QSignalBlocker repoBlock(RepoList);
            fillList(RepoList, FRepoDict,
                FDataContext->FMain->OpenSQL(
                    QStringLiteral("SELECT [ID], [BerichtNummer] FROM [Baubericht] WHERE "
                                   "[TagebuchID]=:p1 ORDER BY [Reihenfolge]"),
                    { bookID }));
        }
    }
    // Needed here because the report list changed with its signals blocked.
    updateButton();
}

void TSyncSortForm::updateButton()
{
    cxButton1->setEnabled(FDataContext && BookList->currentIndex() >= 0
        && RepoList->currentIndex() >= 0 && TypeList->currentIndex() >= 0);
}

void TSyncSortForm::cxButton1Click()
{
    const std::int32_t bookID = chosenID(BookList, FBookDict);
    const std::int64_t reportID = chosenID(RepoList, FRepoDict);
    if (!FDataContext || bookID <= 0 || reportID <= 0)
        return;
    // BookListPropertiesChange closed the book after reading its reports, so it is opened again
    // before sortDefects asks for its data.
    if (!FDataContext->OpenBook(bookID))
        return;
    if (TypeList->currentText() == DefectsByNumber())
        sortDefects(reportID);
}

void TSyncSortForm::sortDefects(std::int64_t ReportID)
{
    db::TDatabaseHandler *data = FDataContext->Data();
    if (!data)
        return;
    std::vector<TSortFormItem> items;
    {
        // Read in the present order, so that defects of equal numbers keep theirs.
        db::TDatabaseQuery *query = data->OpenSQL(
            QStringLiteral("SELECT [ID], [Nummer], [Reihenfolge] FROM [Mangel] WHERE "
                           "[BerichtID]=:p1 ORDER BY [Reihenfolge], [ID]"),
            { qint64(ReportID) });
        // The block ends before the updates start, so the query is closed by then.
        db::TDoFinallyRun close([query] { query->Close(); });
        for (; !query->Eof(); query->Next())
            items.push_back({ query->FieldAsInt64(2, 0), query->FieldAsString(1, QString()),
                query->FieldAsInt64(0, 0) });
    }
    // For numbers "10", "2", "1" stored at 0, 1, 2 the sorted list is "1", "2", "10". "2" already
    // stands at 1, so just the other two rows are written.
    SortFormItems(items, TSortFormTextComparer());
    bool started = false;
    try {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].Sort == static_cast<std::int64_t>(i))
                continue;
            // The transaction begins with the first row that has to move; a report already in
            // order causes no write.
            if (!started) {
                data->BeginTransaction();
                started = true;
            }
            data->ExecSQL(QStringLiteral("UPDATE [Mangel] SET [Reihenfolge]=:p1 WHERE [ID]=:p2"),
                { qint64(i), qint64(items[i].ID) });
        }
        if (started)
            data->CommitTransaction();
    } catch (...) {
        // If BeginTransaction itself raises, started is still false and there is nothing to roll
        // back. The exception goes on to RunToolHandler, which shows it.
        if (started)
            data->RollbackTransaction();
        throw;
    }
}

} // namespace synchronisation
