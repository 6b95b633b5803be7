/*
 * Drives the contact copy dialog through its two book lists and its button, then checks the
 * outcome in the book files, the log and the shown messages. Contacts are added to book 1 first,
 * shown() puts the dialog on the host context, and contacts() and guids() read both books back
 * over connections of their own. TSyncCopyRefs, which answers ID requests from two plain fields,
 * is tested without a database.
 */
#include "DiaryToolsSupport.h"

#include "db/DatabaseHandler.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/ui/SyncCopyKontForm.h"
#include "sync/ui/SyncCopyRefs.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>

using namespace synchronisation;

namespace {

// Start of a success line as LogLines writes it: level 3, the caption, then the text up to the
// contact. Tests append the firm and the name.
const QString copied = QStringLiteral("3|TSyncCopyKontForm.cxButton1Click|Kontakt kopiert: ");

class SyncCopyKontFormTest : public diarytooltest::DiaryToolsTest
{
protected:
    std::unique_ptr<TSyncCopyKontForm> shown()
    {
        auto form = std::make_unique<TSyncCopyKontForm>();
        form->SetDataContext(&db.HostContext());
        form->show();
        // EXPECT and not ASSERT, because an ASSERT can't be used in a function that returns a
        // value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }
    // The contacts of a book: their columns and GUID.
    QStringList contacts(int Book)
    {
        // [TagebuchID] comes last so that a row ends with the ID of its book. The GUID is left to
        // guids(), since a copy equals its source in the other columns but not in that one.
        return BookRows(Book,
            QStringLiteral("SELECT [Firma], [Name], [Vorname], [EMail], [Telefon], [Funk], [Fax], "
                           "[PLZ], [Ort], [Strasse], [Branche], [TagebuchID] FROM [Firmen] ORDER "
                           "BY [ID]"));
    }
    QStringList guids(int Book)
    {
        return BookRows(Book, QStringLiteral("SELECT [UniqueID] FROM [Firmen] ORDER BY [ID]"));
    }
};

} // namespace

TEST(SyncCopyRefs, AnswersTheBookAndTheContactOnly)
{
    TSyncCopyRefs refs;
    refs.FBookID = 7;
    refs.FDataID = 0;
    std::int64_t id = -1;
    EXPECT_TRUE(refs.GetID(vkBook, id, false));
    EXPECT_EQ(id, 7);
    EXPECT_TRUE(refs.GetID(vkBookVHB411, id, false));
    EXPECT_EQ(id, 7);
    // FDataID is 0, which counts as no contact. id still holds 7 from the call above, so the 0
    // shows that a failing GetID clears its output.
    EXPECT_FALSE(refs.GetID(vkKontakt, id, false));
    EXPECT_EQ(id, 0);
    refs.FDataID = 12;
    EXPECT_TRUE(refs.GetID(vkKontakt, id, false));
    EXPECT_EQ(id, 12);
    EXPECT_FALSE(refs.GetID(vkRepo, id, false));
    EXPECT_EQ(id, 0);
    // SetID refuses the 99, and the next GetID still answers 12.
    EXPECT_FALSE(refs.SetID(vkKontakt, 99, false));
    EXPECT_TRUE(refs.GetID(vkKontakt, id, false));
    EXPECT_EQ(id, 12);
    // Starts as a real GUID, so that a null one afterwards proves GetGuID cleared it.
    QUuid guid = QUuid::createUuid();
    EXPECT_FALSE(refs.GetGuID(vkBook, guid, false));
    EXPECT_TRUE(guid.isNull());
}

TEST_F(SyncCopyKontFormTest, TheSameBookTwiceKeepsTheButtonOff)
{
    auto form = shown();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Adressliste kopieren..."));
    EXPECT_EQ(form->cxLabel1->text(), QStringLiteral("Quell-Varnok"));
    EXPECT_EQ(form->cxLabel2->text(), QStringLiteral("Ziel-Varnok"));
    EXPECT_EQ(form->cxLabel3->text(), QStringLiteral("Es wird nicht auf Duplikate geprüft!"));
    EXPECT_EQ(form->cxButton1->text(), QStringLiteral("Kopieren"));
    for (QComboBox *list : { form->BookListSrc, form->BookListDes }) {
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->itemText(0), QStringLiteral("Haus 1"));
        EXPECT_EQ(list->itemText(1), QStringLiteral("Haus 2"));
        // Neither list has a preselected book, so both have to be chosen before a copy can start.
        EXPECT_EQ(list->currentIndex(), -1);
    }
    EXPECT_FALSE(form->cxButton1->isEnabled());
    form->BookListSrc->setCurrentIndex(0);
    EXPECT_FALSE(form->cxButton1->isEnabled());
    form->BookListDes->setCurrentIndex(0);
    EXPECT_FALSE(form->cxButton1->isEnabled());
    // The button needs two different books. With source and target as indexes, (0, none) and (0,
    // 0) keep it off, (0, 1) turns it on and (1, 1) below turns it off again.
    form->BookListDes->setCurrentIndex(1);
    EXPECT_TRUE(form->cxButton1->isEnabled());
    diarytooltest::SaveShot(form.get(), QStringLiteral("SyncCopyKontForm.png"));
    form->BookListSrc->setCurrentIndex(1);
    EXPECT_FALSE(form->cxButton1->isEnabled());
}

TEST_F(SyncCopyKontFormTest, EveryCopyAddsTheContactsUnderGuidsOfTheirOwn)
{
    db.AddHostKontakt(QStringLiteral("Bau AG"), QString(), QStringLiteral("Maier"),
        QStringLiteral("Eva"), QStringLiteral("Rohbau"));
    // This contact has a two-part firm name, stored as "Dach GmbH Süd", and neither first name nor
    // trade, so the copy is also checked with empty columns.
    db.AddHostKontakt(
        QStringLiteral("Dach GmbH"), QStringLiteral("Süd"), QStringLiteral("Huber"), QString());
    // Taken before the clicks, to show afterwards that copying leaves the source book as it was.
    const QStringList source = contacts(1);
    const QStringList sourceGuids = guids(1);
    auto form = shown();
    form->BookListSrc->setCurrentIndex(0);
    form->BookListDes->setCurrentIndex(1);
    QTest::mouseClick(form->cxButton1, Qt::LeftButton);
    // Nothing looks for duplicates, so the second click adds both contacts again and the target
    // ends with four rows.
    QTest::mouseClick(form->cxButton1, Qt::LeftButton);

    EXPECT_EQ(contacts(1), source);
    EXPECT_EQ(guids(1), sourceGuids);
    // The copies carry the ID of the target book in place of the source's.
    const QString target = QString::number(BookID(2));
    const QStringList expected {
        QStringLiteral(
            "Bau AG|Maier|Eva|a@b.de|0711 1|0171 2|0711 3|70173|Stuttgart|Hauptstr. 1|Rohbau|")
            + target,
        QStringLiteral(
            "Dach GmbH Süd|Huber||a@b.de|0711 1|0171 2|0711 3|70173|Stuttgart|Hauptstr. 1||")
            + target,
    };
    EXPECT_EQ(contacts(2), expected + expected);
    // Starts with the source GUIDs and grows by each copy's, so a GUID is checked against the
    // source and against the copies before it.
    QSet<QString> all(sourceGuids.begin(), sourceGuids.end());
    for (const QString &guid : guids(2)) {
        EXPECT_FALSE(QUuid::fromString(guid).isNull()) << guid.toStdString();
        EXPECT_FALSE(all.contains(guid)) << guid.toStdString();
        all.insert(guid);
    }
    // One line per copied contact, in source order and once per click; the comma appears only
    // where there is a first name.
    EXPECT_EQ(log->Lines(),
        (QStringList { copied + "Bau AG: Maier, Eva", copied + "Dach GmbH Süd: Huber",
            copied + "Bau AG: Maier, Eva", copied + "Dach GmbH Süd: Huber" }));
    EXPECT_EQ(Messages(), QStringList());
    // The source book stays the context's current one.
    EXPECT_EQ(db.HostContext().FCurrentBookID, BookID(1));
}

TEST_F(SyncCopyKontFormTest, ABrokenContactIsSkippedAndLogged)
{
    db.AddHostKontakt(QStringLiteral("A"), QString(), QStringLiteral("Erste"), QString());
    db.AddHostKontakt(QStringLiteral("B"), QString(), QStringLiteral("Kaputt"), QString());
    db.AddHostKontakt(QStringLiteral("C"), QString(), QStringLiteral("Dritte"), QString());
    auto target = db::TDatabaseHandler::FromFile(db::dftSqlite, db.BookPath(2));
    // The contact in the middle is the one refused, so the tests below can tell a skipped contact
    // from a loop that stopped: "A" was copied before the error and "C" must still follow.
    target->ExecSQL(QStringLiteral("CREATE TRIGGER [Refuse] BEFORE INSERT ON [Firmen] WHEN "
                                   "NEW.[Name]='Kaputt' BEGIN SELECT RAISE(ABORT, 'defekt'); END"));
    // Closes the test's own connection to the target file before the dialog writes to it.
    target.reset();
    auto form = shown();
    form->BookListSrc->setCurrentIndex(0);
    form->BookListDes->setCurrentIndex(1);
    QTest::mouseClick(form->cxButton1, Qt::LeftButton);

    EXPECT_EQ(BookRows(2, QStringLiteral("SELECT [Firma], [Name] FROM [Firmen] ORDER BY [ID]")),
        (QStringList { "A|Erste", "C|Dritte" }));
    const QStringList lines = log->Lines();
    // Guards the indexed reads of the three lines below.
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[0], copied + "A: Erste");
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral(
        "1|TSyncCopyKontForm.cxButton1Click|Kopieren eines Kontaktes fehlgeschlagen.|")))
        << lines[1].toStdString();
    // Only the trigger's own word is looked for, as the wording around it comes from the database
    // layer.
    EXPECT_TRUE(lines[1].contains(QStringLiteral("defekt"))) << lines[1].toStdString();
    EXPECT_EQ(lines[2], copied + "C: Dritte");
    // A failed contact is reported in the log alone; the user gets no message.
    EXPECT_EQ(Messages(), QStringList());
}

TEST_F(SyncCopyKontFormTest, ABookWithoutContactsCopiesNothing)
{
    db.AddHostKontakt(QStringLiteral("A"), QString(), QStringLiteral("Erste"), QString());
    auto form = shown();
    // The direction is reversed here: the empty book 2 is the source and book 1 the target, which
    // must keep exactly its one contact.
    form->BookListSrc->setCurrentIndex(1);
    form->BookListDes->setCurrentIndex(0);
    QTest::mouseClick(form->cxButton1, Qt::LeftButton);
    EXPECT_EQ(contacts(1).size(), 1);
    EXPECT_TRUE(contacts(2).isEmpty());
    EXPECT_EQ(log->Lines(), QStringList());
    EXPECT_EQ(Messages(), QStringList());
}
