/*
 * Fills two combo boxes from the Tagebuch table, enables the copy button for two different choices
 * and, on a click, copies the source book's contacts one at a time. Both lists and FBookDict are
 * filled in the same query order, so a list position is also the index of that book's ID. Showing
 * the dialog runs FormShow, so the data context has to be set before that or the lists stay empty.
 * The copy reads through the form's context and writes through a second one from CreateCopy, with
 * one TSyncCopyRefs per side to name book and row.
 */
#include "sync/ui/SyncCopyKontForm.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DoFinally.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullKontakt.h"
#include "sync/ui/SyncCopyRefs.h"
#include "sync/ui/SyncSortForm.h"
#include "sync/utils/SyncLog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QUuid>

namespace synchronisation {

namespace {

const QString logCaption = QStringLiteral("TSyncCopyKontForm.cxButton1Click");

} // namespace

TSyncCopyKontForm::TSyncCopyKontForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SyncCopyKontForm"));
    setWindowTitle(QStringLiteral("Adressliste kopieren..."));
    auto *grid = new QGridLayout(this);
    BookListSrc
        = AddToolList(grid, 0, "cxLabel1", QStringLiteral("Quell-Varnok"), "BookListSrc", cxLabel1);
    BookListDes
        = AddToolList(grid, 1, "cxLabel2", QStringLiteral("Ziel-Varnok"), "BookListDes", cxLabel2);
    cxLabel3 = new QLabel(QStringLiteral("Es wird nicht auf Duplikate geprüft!"), this);
    cxLabel3->setObjectName(QStringLiteral("cxLabel3"));
    cxLabel3->setAlignment(Qt::AlignCenter);
    grid->addWidget(cxLabel3, 2, 0, 1, 2);
    cxButton1 = AddToolButton(grid, 3, QStringLiteral("Kopieren"));

    // Both lists share one handler because the button's state depends on the pair of choices, not
    // on the list that changed.
    for (QComboBox *list : { BookListSrc, BookListDes })
        connect(
            list, &QComboBox::currentIndexChanged, this, [this] { BookListSrcPropertiesChange(); });
    connect(cxButton1, &QPushButton::clicked, this,
        [this] { RunToolHandler([this] { cxButton1Click(); }); });
}

TSyncCopyKontForm::~TSyncCopyKontForm() = default;

void TSyncCopyKontForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    RunToolHandler([this] { FormShow(); });
}

void TSyncCopyKontForm::FormShow()
{
    // Disabled by hand, because the blocked signals below keep BookListSrcPropertiesChange from
    // doing it during the refill.
    cxButton1->setEnabled(false);
    const QSignalBlocker srcBlock(BookListSrc);
    const QSignalBlocker desBlock(BookListDes);
    BookListSrc->clear();
    BookListDes->clear();
    FBookDict.clear();
    if (!FDataContext)
        return;
    db::TDatabaseQuery *query = FDataContext->FMain->OpenSQL(
        QStringLiteral("SELECT ID, TagebuchName FROM Tagebuch ORDER BY TagebuchName"));
    db::TDoFinallyRun close([query] { query->Close(); });
    for (; !query->Eof(); query->Next()) {
        FBookDict.push_back(query->FieldAsInt32(0, 0));
        const QString name = query->FieldAsString(1, QString());
        BookListSrc->addItem(name);
        BookListDes->addItem(name);
    }
    // QComboBox makes the first item added to an empty list current, so the choice is taken back
    // here and the user has to pick both books.
    BookListSrc->setCurrentIndex(-1);
    BookListDes->setCurrentIndex(-1);
}

void TSyncCopyKontForm::BookListSrcPropertiesChange()
{
    const int src = BookListSrc->currentIndex();
    const int des = BookListDes->currentIndex();
    // An index of -1 means no choice. Positions 0 and 3 enable the button; 2 and 2 do not, as a
    // book is not copied into itself.
    cxButton1->setEnabled(FDataContext && src >= 0 && des >= 0 && src != des);
}

void TSyncCopyKontForm::cxButton1Click()
{
    const int src = BookListSrc->currentIndex();
    const int des = BookListDes->currentIndex();
    const int count = static_cast<int>(FBookDict.size());
    // The range is tested before the casts below, where an index of -1 would turn into a huge
    // unsigned position.
    if (!FDataContext || src < 0 || des < 0 || src >= count || des >= count)
        return;
    copyContacts(
        FBookDict[static_cast<std::size_t>(src)], FBookDict[static_cast<std::size_t>(des)]);
}

void TSyncCopyKontForm::copyContacts(std::int32_t SourceID, std::int32_t TargetID)
{
    TSyncFullKontakt record;
    const std::unique_ptr<TSyncDataContextVK> target = FDataContext->CreateCopy();
    TSyncCopyRefs sourceRefs;
    sourceRefs.FBookID = SourceID;
    TSyncCopyRefs targetRefs;
    // FDataID stays 0 on this side, so GetID reports no row for the contact and the target has
    // none to resolve to.
    targetRefs.FBookID = TargetID;
    if (!FDataContext->OpenBook(SourceID) || !target->OpenBook(TargetID))
        return;
    // The IDs are collected in full before the first contact is loaded, so the set of rows to copy
    // is fixed before any Save.
    std::vector<std::int64_t> rows;
    {
        db::TDatabaseQuery *query = FDataContext->Data()->OpenSQL(
            QStringLiteral("SELECT [ID] FROM [Firmen] WHERE [TagebuchID]=:p1"), { SourceID });
        db::TDoFinallyRun close([query] { query->Close(); });
        for (; !query->Eof(); query->Next())
            rows.push_back(query->FieldAsInt64(0, 0));
    }
    for (const std::int64_t row : rows) {
        try {
            sourceRefs.FDataID = row;
            record.Clear();
            record.LocalID = -1;
            // The record finds its row by the reference; the load asks for a GUID first and
            // then takes the row's own.
            record.SetGuID(QUuid::createUuid());
            record.Load(*FDataContext, sourceRefs);
            // Load has put the source row's GUID into the record. A second new GUID and the
            // cleared IDs separate the copy from its source, so that Save sees a new contact.
            record.SetGuID(QUuid::createUuid());
            record.LocalID = -1;
            record.OtherID = -1;
            record.Save(*target, targetRefs);
            LogMessage(syncLogNotes, logCaption,
                QStringLiteral("Kontakt kopiert: ") + record.GetDisplayText());
            record.Clear();
        } catch (const std::exception &ex) {
            // The loop goes on with the next row, and the Clear at its start drops whatever a
            // failed load or save left in the shared record.
            LogExceptionText(logCaption, ex, syncLogErrors,
                QStringLiteral("Kopieren eines Kontaktes fehlgeschlagen."));
        }
    }
}

} // namespace synchronisation
