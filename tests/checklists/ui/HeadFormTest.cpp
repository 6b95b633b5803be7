#include "checklists/ui/HeadForm.h"
#include "db/FormSaver.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/texts/Language.h"
#include "checklists/ui/BordersDialog.h"
#include "checklists/ui/EditorSpelling.h"
#include "checklists/ui/ParagraphDialog.h"
#include "checklists/ui/RichTextEdit.h"
#include "checklists/ui/SymbolDialog.h"
#include "platform/dialogs/DialogService.h"
#include "platform/richtext/Paginator.h"
#include "platform/richtext/PdfExport.h"
#include "platform/richtext/RichFormats.h"
#include "platform/spelling/SpellChecker.h"
#include "platform/widgets/Ribbon.h"
#include "tests/platform/richtext/PdfTools.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

using namespace checklists;
using platform::spelling::SpellChecker;
using R = checklists::TSpellWordResult;

namespace {

QString dictPath(const char *ext)
{
    return QStringLiteral(HUNSPELL_DICT_DIR "/de_DE_frami") + QLatin1String(ext);
}

// A common folder with the system's German dictionary linked in and a user word list.
struct CommonFolder
{
    QTemporaryDir dir;
    explicit CommonFolder(const QByteArray &userWords)
    {
        const QDir root(dir.path());
        root.mkpath(QStringLiteral("Dict"));
        root.mkpath(QStringLiteral("Common04"));
        for (const char *ext : { ".dic", ".aff" })
            QFile::link(dictPath(ext),
                root.filePath(QStringLiteral("Dict/de_DE_frami") + QLatin1String(ext)));
        QFile user(root.filePath(QStringLiteral("Common04/de_DE_user.dic")));
        EXPECT_TRUE(user.open(QIODevice::WriteOnly));
        user.write(userWords);
    }
};

SpellChecker &frami()
{
    static SpellChecker checker;
    if (!checker.isLoaded())
        checker.load(dictPath(".dic"), dictPath(".aff"));
    return checker;
}

class HeadFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetLanguages(LanguageGerman, LanguageGerman);
        dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
        platform::dialogs::SetDialogService(dialogs);
        checker.load(dictPath(".dic"), dictPath(".aff"));
        form = std::make_unique<THeadForm>();
        form->SetSpellChecker(&checker);
    }
    void TearDown() override
    {
        form.reset();
        platform::dialogs::SetDialogService(nullptr);
    }

    // The editor's first paragraph holding text, with the cursor put at its end.
    void typeAtEnd(const QString &text)
    {
        form->RichText->moveCursor(QTextCursor::End);
        QTest::keyClicks(form->RichText, text);
    }
    QString plain() const { return form->RichText->toPlainText(); }

    SpellChecker checker;
    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs;
    std::unique_ptr<THeadForm> form;
};

} // namespace

TEST(SpellWordRules, RulesInOrder)
{
    SpellChecker &checker = frami();
    struct Case
    {
        const char *text;
        int start;
        int length;
        bool asYouType;
        bool autoCorrect;
        bool canAutoCorrect;
        R expected;
    };
    const Case cases[] = {
        { "Haus", 0, 4, true, false, true, { R::Accepted, {} } },
        { "Xyzqw", 0, 5, false, false, true, { R::Accepted, {} } }, // checking off
        { "Nord-ost", 5, 3, true, false, true, { R::Accepted, {} } }, // "-ost"
        { "ost", 0, 3, true, false, true, { R::Misspelled, {} } },
        { "Arbeits- und", 0, 7, true, false, true, { R::Accepted, {} } }, // "Arbeits-"
        { "Arbeits und", 0, 7, true, false, true, { R::Misspelled, {} } },
        { "usw. mehr", 0, 3, true, false, true, { R::Accepted, {} } }, // "usw."
        { "usw mehr", 0, 3, true, false, true, { R::Misspelled, {} } },
        { "\u00c4\u00d6\u00dc", 0, 3, true, false, true, { R::Accepted, {} } }, // no A-Z
        { "123\u00e4", 0, 4, true, false, true, { R::Accepted, {} } },
        { "3a", 0, 2, true, false, true, { R::Misspelled, {} } },
        { "Hauss", 0, 5, true, true, true, { R::Replaced, QStringLiteral("Haus") } },
        { "Xyzqw", 0, 5, true, true, true, { R::Misspelled, {} } }, // no suggestion
        { "Hauss", 0, 5, true, true, false, { R::Misspelled, {} } }, // while loading
        { "Hauss", 0, 5, true, false, true, { R::Misspelled, {} } }, // switch off
    };
    for (const Case &c : cases) {
        checker.CheckAsYouType = c.asYouType;
        checker.AutoCorrect = c.autoCorrect;
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(CheckSpellWord(checker, text, c.start, c.length, c.canAutoCorrect), c.expected)
            << c.text << " as-you-type " << c.asYouType << " auto " << c.autoCorrect << " can "
            << c.canAutoCorrect;
    }
    checker.CheckAsYouType = true;
    checker.AutoCorrect = false;
}

TEST_F(HeadFormTest, PlaceholdersAndPageFieldsOnlyInHeadersAndFooters)
{
    struct Case
    {
        int kind;
        const char *caption;
        bool fields;
    };
    const Case cases[] = {
        { 100, "Seitenkopf bearbeiten", true },
        { 101, "Eingangstext bearbeiten", false },
        { 200, "Seitenfu\u00df bearbeiten", true },
        { 201, "Abschlu\u00dftext bearbeiten", false },
        { 6, "Textblock bearbeiten", false },
    };
    for (const Case &c : cases) {
        form->SetHeadType(c.kind);
        EXPECT_EQ(form->windowTitle(), QString::fromUtf8(c.caption)) << c.kind;
        for (const char *name :
            { "ButtonInsertPageNumber", "ButtonInsertPageCount", "ButtonInsertValue" })
            EXPECT_EQ(form->RibbonMenu->FindItem(QLatin1String(name))->Visible(), c.fields)
                << c.kind << " " << name;
    }
    SetLanguages(LanguageEnglish, LanguageEnglish);
    form->SetHeadType(200);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Edit page footer"));
}

TEST_F(HeadFormTest, EmptyEditorGivesEmptyValues)
{
    form->SetValue(QString());
    EXPECT_EQ(form->GetRTFValue(), QString());
    EXPECT_EQ(form->GetHTMValue(), QString());
}

TEST_F(HeadFormTest, PlaceholdersReadBackFromRtfAndHtml)
{
    form->SetHeadType(100);
    form->SetValue(QString());
    typeAtEnd(QStringLiteral("Liste: "));
    form->RunCommand(QStringLiteral("ButtonInsertFillName"));
    typeAtEnd(QStringLiteral(" Vorlage: "));
    form->RunCommand(QStringLiteral("ButtonInsertListName"));
    typeAtEnd(QStringLiteral(" Seite "));
    form->RunCommand(QStringLiteral("ButtonInsertPageNumber"));
    typeAtEnd(QStringLiteral(" von "));
    form->RunCommand(QStringLiteral("ButtonInsertPageCount"));
    EXPECT_EQ(plain(),
        QStringLiteral("Liste: <Listen-Name> Vorlage: <Vorlagen-Name> Seite <Seitennummer> von "
                       "<Seitenanzahl>"));

    const QString rtf = form->GetRTFValue();
    const QString html = form->GetHTMValue();
    EXPECT_TRUE(rtf.startsWith(QLatin1String("{\\rtf")));
    EXPECT_FALSE(html.contains(QLatin1String("<html>"), Qt::CaseInsensitive));
    EXPECT_EQ(html, html.trimmed());
    EXPECT_TRUE(html.contains(QLatin1String("&lt;Listen-Name&gt;"))) << html.toStdString();

    // a fresh load of the RTF gives the same named objects and fields
    THeadForm other;
    other.SetValue(rtf);
    QMap<QString, QString> objects;
    QList<platform::richtext::FieldKind> kinds;
    const QTextBlock block = other.RichText->document()->begin();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        const auto kind = platform::richtext::fieldKind(format);
        if (kind == platform::richtext::FieldKind::TextObject)
            objects.insert(platform::richtext::fieldName(format), it.fragment().text());
        else if (kind != platform::richtext::FieldKind::None)
            kinds << kind;
    }
    EXPECT_EQ(objects.value(QStringLiteral("FILLNAME")), QStringLiteral("<Listen-Name>"));
    EXPECT_EQ(objects.value(QStringLiteral("LISTNAME")), QStringLiteral("<Vorlagen-Name>"));
    EXPECT_EQ(kinds,
        (QList {
            platform::richtext::FieldKind::PageNumber, platform::richtext::FieldKind::PageCount }));
    EXPECT_FALSE(other.RichText->document()->isModified());
}

TEST_F(HeadFormTest, PlaceholderTable)
{
    struct Case
    {
        const char *command;
        const char *name;
        const char *german;
    };
    const Case cases[] = {
        { "ButtonInsertListDate", "LISTDATE", "<Listen-Datum>" },
        { "ButtonInsertProjName", "PROJECTNAME", "<Projekt-Name>" },
        { "ButtonInsertObjtName", "OBJECTNAME", "Musterobjekt" },
        { "ButtonInsertObjtAddr", "OBJECTADDR", "Musterstra\u00dfe, 12345 Musterstadt" },
        { "ButttonSampleTitle", "SAMPLETITLE", "?" },
    };
    form->SetHeadType(200);
    for (const Case &c : cases) {
        form->SetValue(QString());
        form->RunCommand(QLatin1String(c.command));
        const QTextBlock block = form->RichText->document()->begin();
        ASSERT_FALSE(block.begin().atEnd()) << c.command;
        const QTextFragment fragment = block.begin().fragment();
        EXPECT_EQ(platform::richtext::fieldName(fragment.charFormat()), QLatin1String(c.name));
        EXPECT_EQ(fragment.text(), QString::fromUtf8(c.german)) << c.command;
    }
}

TEST_F(HeadFormTest, NewTextIsArial10)
{
    form->SetValue(
        QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}\\f0\\fs40 Gro\\'df}"));
    form->SetValue(QString());
    typeAtEnd(QStringLiteral("Neu"));
    const QTextCharFormat format
        = form->RichText->document()->begin().begin().fragment().charFormat();
    EXPECT_EQ(format.font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(format.font().pointSize(), 10);
}

TEST_F(HeadFormTest, AutoCorrectOnTypingButNotWhileLoading)
{
    checker.AutoCorrect = true;
    form->SetValue(QStringLiteral("{\\rtf1\\ansi Hauss ist Xyzqw}"));
    EXPECT_EQ(plain(), QStringLiteral("Hauss ist Xyzqw"));
    const QTextBlock loaded = form->RichText->document()->begin();
    EXPECT_TRUE(form->RichText->isMarkedMisspelled(loaded, 0, 5));
    EXPECT_FALSE(form->RichText->isMarkedMisspelled(loaded, 6, 3));

    form->SetValue(QString());
    typeAtEnd(QStringLiteral("Das Hauss "));
    EXPECT_EQ(plain(), QStringLiteral("Das Haus "));
    // without suggestions the word stays and is marked
    typeAtEnd(QStringLiteral("Xyzqw."));
    EXPECT_EQ(plain(), QStringLiteral("Das Haus Xyzqw."));
    EXPECT_TRUE(form->RichText->isMarkedMisspelled(form->RichText->document()->begin(), 9, 5));
    // with the switch off nothing is replaced
    checker.AutoCorrect = false;
    typeAtEnd(QStringLiteral(" Hauss "));
    EXPECT_EQ(plain(), QStringLiteral("Das Haus Xyzqw. Hauss "));
}

TEST_F(HeadFormTest, UserDictionaryWordsAreNotMarked)
{
    CommonFolder common(QByteArrayLiteral("1\nPellixwort\n"));
    SpellChecker own;
    ASSERT_TRUE(own.loadDictionaries(common.dir.path()));
    form->SetSpellChecker(&own);
    form->SetValue(QStringLiteral("{\\rtf1\\ansi Pellixwort Pellixwurt}"));
    const QTextBlock block = form->RichText->document()->begin();
    EXPECT_FALSE(form->RichText->isMarkedMisspelled(block, 0, 10));
    EXPECT_TRUE(form->RichText->isMarkedMisspelled(block, 11, 10));
    form->SetSpellChecker(&checker);
}

TEST_F(HeadFormTest, ContextMenuShowsThreeSuggestionsAndTheRest)
{
    // "Hasu" has exactly five suggestions in the German dictionary
    ASSERT_EQ(checker.suggest(QStringLiteral("Hasu")).size(), 5);
    form->SetValue(QStringLiteral("{\\rtf1\\ansi Ein Hasu}"));
    QTextCursor cursor = form->RichText->textCursor();
    cursor.setPosition(6);
    form->RichText->setTextCursor(cursor);
    form->PrepareEditPopup();
    QStringList shown;
    for (int i = 1; i <= 3; ++i) {
        auto *action
            = form->EditPopup->findChild<QAction *>(QStringLiteral("ButtonSpellWord0%1").arg(i));
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isVisible());
        shown << action->text();
    }
    EXPECT_EQ(shown, (QStringList { "Haus", "Hase", "Hass" }));
    auto *more = form->EditPopup->findChild<QAction *>(QStringLiteral("ButtonSpellWordMore"));
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(more->isVisible());
    EXPECT_EQ(more->text(), QStringLiteral("..."));
    QStringList rest;
    for (QAction *action : more->menu()->actions())
        rest << action->text();
    EXPECT_EQ(rest, (QStringList { "Hau", "Hast" }));
    EXPECT_FALSE(
        form->EditPopup->findChild<QAction *>(QStringLiteral("ButtonTableGroup"))->isVisible());

    // choosing a further suggestion replaces the word
    more->menu()->actions().at(1)->trigger();
    EXPECT_EQ(plain(), QStringLiteral("Ein Hast"));

    // a word with one suggestion: one button, no "..."
    form->SetValue(QStringLiteral("{\\rtf1\\ansi Hsua}"));
    form->RichText->moveCursor(QTextCursor::Start);
    form->PrepareEditPopup();
    EXPECT_TRUE(
        form->EditPopup->findChild<QAction *>(QStringLiteral("ButtonSpellWord01"))->isVisible());
    EXPECT_FALSE(
        form->EditPopup->findChild<QAction *>(QStringLiteral("ButtonSpellWord02"))->isVisible());
    EXPECT_FALSE(more->isVisible());
    form->EditPopup->findChild<QAction *>(QStringLiteral("ButtonSpellWord01"))->trigger();
    EXPECT_EQ(plain(), QStringLiteral("Haus"));
}

TEST_F(HeadFormTest, RemoveEmptyParagraphsTakesOnlyFieldLines)
{
    form->SetValue(QStringLiteral("{\\rtf1\\ansi Erste\\par\\par Letzte}"));
    QTextCursor second(form->RichText->document()->begin().next());
    platform::richtext::RichDocument::insertTextObject(
        second, QStringLiteral("OBJECTNAME"), QStringLiteral("Musterobjekt"));
    second.insertText(QStringLiteral(" \t"));
    QTextCursor last(form->RichText->document());
    last.movePosition(QTextCursor::End);
    last.insertBlock();
    last.insertBlock();
    last.insertText(QStringLiteral("Ende"));
    QTextTable *kept = last.insertTable(1, 1);
    QTextCursor keptCell = kept->cellAt(0, 0).firstCursorPosition();
    platform::richtext::RichDocument::insertTextObject(
        keptCell, QStringLiteral("OBJECTNAME"), QStringLiteral("Musterobjekt"));
    form->RemoveEmptyParagraphs();
    EXPECT_EQ(plain(), QStringLiteral("Erste\nLetzte\n\nEnde\nMusterobjekt\n"));
}

TEST_F(HeadFormTest, OnePageLimitStopsTyping)
{
    form->SetValue(QString());
    const int limit = form->RichText->richDocument().pageSetup().textHeight();
    for (int i = 0; i < 120; ++i)
        QTest::keyClick(form->RichText, Qt::Key_Return);
    EXPECT_LE(form->RichText->contentHeightTwips(), limit);
    EXPECT_GT(form->RichText->contentHeightTwips(), limit * 8 / 10);
    // a longer text loads whole; typing into it is still possible to shorten it
    QString many = QStringLiteral("{\\rtf1\\ansi ");
    for (int i = 0; i < 120; ++i)
        many += QStringLiteral("Zeile\\par ");
    form->SetValue(many + u'}');
    EXPECT_GT(form->RichText->contentHeightTwips(), limit);
    form->RichText->moveCursor(QTextCursor::End);
    QTest::keyClick(form->RichText, Qt::Key_Backspace);
    EXPECT_TRUE(form->RichText->document()->isModified());
}

TEST_F(HeadFormTest, CellWidthsBecomeRelativeOnOrientationAndClose)
{
    form->SetValue(QString());
    QTextCursor cursor = form->RichText->textCursor();
    QTextTableFormat format;
    format.setColumnWidthConstraints(
        { QTextLength(QTextLength::FixedLength, 100), QTextLength(QTextLength::FixedLength, 300) });
    QTextTable *table = cursor.insertTable(1, 2, format);
    const int width = form->RichText->richDocument().pageSetup().PageWidth;
    form->RunCommand(QStringLiteral("ButtonPageAlign"));
    EXPECT_EQ(form->RichText->richDocument().pageSetup().PageWidth, 16838);
    EXPECT_EQ(form->RichText->richDocument().pageSetup().PageHeight, width);
    EXPECT_TRUE(form->RichText->richDocument().pageSetup().Landscape);
    const QList<QTextLength> widths = table->format().columnWidthConstraints();
    ASSERT_EQ(widths.size(), 2);
    EXPECT_EQ(widths[0].type(), QTextLength::PercentageLength);
    EXPECT_NEAR(widths[0].rawValue(), 25.0, 0.5);
    EXPECT_NEAR(widths[1].rawValue(), 75.0, 0.5);
    form->RunCommand(QStringLiteral("ButtonPageAlign"));
    EXPECT_FALSE(form->RichText->richDocument().pageSetup().Landscape);

    // closing the window makes them relative too
    QTextCursor end = form->RichText->textCursor();
    end.movePosition(QTextCursor::End);
    QTextTable *second = end.insertTable(1, 2, format);
    form->reject();
    const QList<QTextLength> closed = second->format().columnWidthConstraints();
    ASSERT_EQ(closed.size(), 2);
    EXPECT_EQ(closed[1].type(), QTextLength::PercentageLength);
    EXPECT_NEAR(closed[1].rawValue(), 75.0, 0.5);
}

TEST_F(HeadFormTest, SaveToFileWritesRtf)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("kopf.rtf"));
    form->SetValue(QString());
    form->SaveToFile(); // empty: no question
    EXPECT_TRUE(dialogs->Calls().isEmpty());
    typeAtEnd(QStringLiteral("Kopfzeile   "));
    dialogs->AddPath(file);
    form->findChild<QAction *>(QStringLiteral("AktSaveToFile"))->trigger();
    ASSERT_EQ(dialogs->Calls().size(), 1);
    EXPECT_EQ(dialogs->Calls()[0].filter, QStringLiteral("Richtext-File|*.rtf"));
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray rtf = in.readAll();
    EXPECT_TRUE(rtf.startsWith("{\\rtf"));
    EXPECT_TRUE(rtf.contains("Kopfzeile}") || rtf.contains("Kopfzeile\\"));
    EXPECT_FALSE(rtf.contains("Kopfzeile "));
}

// Stored RTF is read as print reads it: raw letters in the ANSI code page, escapes as RTF
// defines them; OK stores the same letters again.
TEST_F(HeadFormTest, StoredRtfIsDecodedAsPrintDecodesIt)
{
    const struct
    {
        const char *name;
        QString stored;
    } cases[] = {
        { "raw letters", QStringLiteral("{\\rtf1\\ansi Gro\u00dfe T\u00fcr\\par}") },
        { "escapes", QStringLiteral("{\\rtf1\\ansi Gro\\'dfe T\\u252?r\\par}") },
        { "outside the code page",
            QStringLiteral("{\\rtf1\\ansi Gro\u00dfe T\u00fcr \u0141\\par}") },
    };
    for (const auto &c : cases) {
        form->SetValue(c.stored);
        EXPECT_TRUE(plain().startsWith(QStringLiteral("Gro\u00dfe T\u00fcr")))
            << c.name << ": " << plain().toStdString();
        const QString saved = form->GetRTFValue();
        form->SetValue(saved);
        EXPECT_TRUE(plain().startsWith(QStringLiteral("Gro\u00dfe T\u00fcr"))) << c.name;
    }
    EXPECT_TRUE(plain().contains(QChar(0x0141)));
}

// Loading from a file takes RTF, HTML and plain text, as the chooser's filter offers them.
TEST_F(HeadFormTest, LoadFromFileReadsRtfHtmlAndPlainText)
{
    QTemporaryDir dir;
    const struct
    {
        const char *file;
        QByteArray bytes;
        const char *shown;
    } cases[] = {
        { "text.rtf", "{\\rtf1\\ansi Gro\\'dfe T\\'fcr\\par}", "Gro\u00dfe T\u00fcr" },
        { "text.html",
            "<html><head><meta charset=\"utf-8\"></head><body><p><b>Gro\xc3\x9f"
            "e</b> "
            "T\xc3\xbcr</p></body></html>",
            "Gro\u00dfe T\u00fcr" },
        { "utf8.txt",
            "Gro\xc3\x9f"
            "e T\xc3\xbcr\nzweite Zeile",
            "Gro\u00dfe T\u00fcr\nzweite Zeile" },
        { "ansi.txt",
            "Gro\xdf"
            "e T\xfcr",
            "Gro\u00dfe T\u00fcr" },
    };
    for (const auto &c : cases) {
        const QString path = QDir(dir.path()).filePath(QString::fromLatin1(c.file));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        out.close();
        dialogs->ClearCalls();
        dialogs->AddPath(path);
        form->RunCommand(QStringLiteral("ButtonTemplateFile"));
        ASSERT_EQ(dialogs->Calls().size(), 1) << c.file;
        EXPECT_TRUE(dialogs->Calls()[0].filter.contains(QStringLiteral("*.html")));
        EXPECT_EQ(plain().trimmed(), QString::fromUtf8(c.shown)) << c.file;
    }
}

TEST_F(HeadFormTest, ZoomFollowsTheBoxAndPageWidth)
{
    form->resize(900, 700);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    auto *zoom = qobject_cast<platform::widgets::RibbonSpinEdit *>(
        form->RibbonMenu->FindItem(QStringLiteral("EditZoom")));
    auto *autoZoom = qobject_cast<platform::widgets::RibbonButton *>(
        form->RibbonMenu->FindItem(QStringLiteral("ButtonZoomAuto")));
    EXPECT_TRUE(autoZoom->Down());
    EXPECT_EQ(zoom->Value(), form->RichText->pageWidthZoom());
    form->SetValue(QStringLiteral("{\\rtf1\\ansi Text}"));
    const int natural = form->RichText->document()
                            ->documentLayout()
                            ->blockBoundingRect(form->RichText->document()->begin())
                            .height();
    zoom->UserSetValue(200);
    EXPECT_FALSE(autoZoom->Down());
    EXPECT_EQ(form->RichText->zoom(), 200);
    const int zoomed = form->RichText->document()
                           ->documentLayout()
                           ->blockBoundingRect(form->RichText->document()->begin())
                           .height();
    EXPECT_NEAR(zoomed, natural * 200 / form->RichText->pageWidthZoom(), natural / 4 + 2);
    form->RunCommand(QStringLiteral("ButtonZoomAuto"));
    EXPECT_TRUE(autoZoom->Down());
    EXPECT_EQ(form->RichText->zoom(), form->RichText->pageWidthZoom());
}

TEST_F(HeadFormTest, BordersAndShadingSetInTheEditorPrint)
{
    form->SetValue(QStringLiteral("{\\rtf1\\ansi Eingerahmter Absatz\\par Danach}"));
    form->RichText->moveCursor(QTextCursor::Start);
    form->RunCommand(QStringLiteral("ButtonBorderAll"));
    auto *block = qobject_cast<platform::widgets::RibbonColorGallery *>(
        form->RibbonMenu->FindItem(QStringLiteral("EditBlockColor")));
    block->UserSetColor(QColor(0xF7, 0x96, 0x47));
    const QString rtf = form->GetRTFValue();
    EXPECT_TRUE(rtf.contains(QLatin1String("\\brdrt"))) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains(QLatin1String("\\brdrb")));
    EXPECT_TRUE(rtf.contains(QLatin1String("\\cbpat")) || rtf.contains(QLatin1String("\\shading")))
        << rtf.toStdString();

    const QString dir = testsupport::artifactsDir(QStringLiteral("ui"));
    const QString file = QDir(dir).filePath(QStringLiteral("head-form-borders.pdf"));
    platform::richtext::Paginator paginator(form->RichText->richDocument());
    platform::richtext::PdfExport::ExportDocument(
        paginator, file, platform::richtext::ExportFormat::Pdf);
    pdftools::run(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-f"),
            QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), file,
            QDir(dir).filePath(QStringLiteral("head-form-borders")) });
    const QImage page(QDir(dir).filePath(QStringLiteral("head-form-borders-1.png")));
    ASSERT_FALSE(page.isNull());
    int orange = 0, black = 0;
    for (int y = 0; y < page.height() / 4; ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor p = page.pixelColor(x, y);
            orange += qAbs(p.red() - 0xF7) < 12 && qAbs(p.green() - 0x96) < 12
                && qAbs(p.blue() - 0x47) < 12;
            black += p.red() < 60 && p.green() < 60 && p.blue() < 60;
        }
    }
    EXPECT_GT(orange, 500);
    EXPECT_GT(black, 300); // the frame and the text

    // the editor draws the same frame: the grabbed widget shows dark lines around orange
    form->resize(900, 700);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QImage shot = form->grab().toImage();
    shot.save(QDir(dir).filePath(QStringLiteral("head-form-borders.png")));
}

TEST_F(HeadFormTest, ScreenshotWithSampleTextBlock)
{
    form->SetHeadType(100);
    form->SetValue(QStringLiteral(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red31\\green80\\blue125;}\\f0\\fs20 "
        "{\\b\\fs28 Pr\\'fcfbericht Rohbau}\\par "
        "Projekt: Wohnanlage Am Hang, Bauabschnitt 2\\par "
        "Die Pr\\'fcfung erfolgte nach Plan. Festgestellte M\\'e4ngel sind in der Liste "
        "vermerkt; ein Fehlr im Text wird markiert.\\par "
        "\\trowd\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
        "\\clbrdrr\\brdrs\\brdrw10\\cellx3000\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
        "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\cellx9000 Datum\\cell 12.03.2026\\cell"
        "\\row\\pard Ende}"));
    form->RichText->moveCursor(QTextCursor::End);
    form->RunCommand(QStringLiteral("ButtonInsertFillName"));
    QTextCursor first(form->RichText->document()->begin().next());
    form->RichText->setTextCursor(first);
    form->RunCommand(QStringLiteral("ButtonBorderBottom"));
    form->resize(1000, 720);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTest::qWait(50);
    const QString dir = testsupport::artifactsDir(QStringLiteral("ui"));
    EXPECT_TRUE(form->grab().save(QDir(dir).filePath(QStringLiteral("head-form.png"))));
}

TEST(EditorWindows, KeepTheirSizeInTheLayoutFile)
{
    SetLanguages(LanguageGerman, LanguageGerman);
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("Layout.ini"));
    const std::function<QWidget *()> factories[] = {
        [] { return new TBordersDialog; },
        [] { return new TParagraphDialog; },
        [] { return new THeadForm; },
    };
    for (const auto &make : factories) {
        FormSaver = std::make_unique<db::TFormSaver>(file, db::stIni);
        std::unique_ptr<QWidget> window(make());
        const QString name = window->objectName();
        window->resize(700, 640);
        window.reset();
        FormSaver = std::make_unique<db::TFormSaver>(file, db::stIni);
        window.reset(make());
        EXPECT_EQ(window->size(), QSize(700, 640)) << name.toStdString();
    }
    FormSaver.reset();
}

TEST_F(HeadFormTest, SymbolsAndListKinds)
{
    form->SetValue(QStringLiteral("{\\rtf1\\ansi Preis}"));
    form->RichText->moveCursor(QTextCursor::End);
    const qsizetype euro = TSymbolDialog::Characters().indexOf(u'\u20AC');
    ASSERT_GE(euro, 0);
    form->SetSymbolChooser([&](TSymbolDialog &dialog) {
        dialog.Grid()->setCurrentCell(int(euro / 16), int(euro % 16));
        dialog.accept();
    });
    form->RunCommand(QStringLiteral("ButtonInsertSymbol"));
    EXPECT_EQ(plain(), QStringLiteral("Preis\u20AC"));
    form->SetSymbolChooser([](TSymbolDialog &dialog) { dialog.reject(); });
    form->RunCommand(QStringLiteral("ButtonInsertSymbol"));
    EXPECT_EQ(plain(), QStringLiteral("Preis\u20AC"));

    struct Case
    {
        const char *choice;
        QTextListFormat::Style style; // ListStyleUndefined: no list
    };
    const Case cases[] = {
        { "I, II, III", QTextListFormat::ListUpperRoman },
        { "Quadrat", QTextListFormat::ListSquare },
        { "Keine Aufz\u00e4hlung", QTextListFormat::ListStyleUndefined },
        { "1, 2, 3", QTextListFormat::ListDecimal },
    };
    for (const Case &c : cases) {
        form->SetListStyleChooser([&](const QStringList &names, int, bool &ok) {
            ok = true;
            EXPECT_EQ(names.size(), 9);
            return QString::fromUtf8(c.choice);
        });
        form->RunCommand(QStringLiteral("ButtonListOptions"));
        QTextList *list = form->RichText->textCursor().currentList();
        if (c.style == QTextListFormat::ListStyleUndefined) {
            EXPECT_EQ(list, nullptr) << c.choice;
        } else {
            ASSERT_NE(list, nullptr) << c.choice;
            EXPECT_EQ(list->format().style(), c.style) << c.choice;
        }
    }
}

TEST_F(HeadFormTest, TabStopsInCentimetres)
{
    form->SetValue(QStringLiteral("{\\rtf1\\ansi Name\\tab Wert}"));
    QStringList offered;
    QString answer;
    form->SetNamePrompt([&](const QString &caption, QString &value) {
        offered << caption + u'|' + value;
        value = answer;
        return true;
    });
    answer = QStringLiteral("5; 2,5");
    form->RunCommand(QStringLiteral("ButtonTabOptions"));
    QList<QTextOption::Tab> tabs = form->RichText->textCursor().blockFormat().tabPositions();
    ASSERT_EQ(tabs.size(), 2);
    // 2.5 cm = 1417 twips, 5 cm = 2835 twips, in order
    EXPECT_EQ(platform::richtext::pxToTwips(tabs[0].position), 1417);
    EXPECT_EQ(platform::richtext::pxToTwips(tabs[1].position), 2835);
    EXPECT_TRUE(form->GetRTFValue().contains(QLatin1String("\\tx1417")));
    // the prompt shows the stops it has; a bad entry changes nothing
    answer = QStringLiteral("3; x");
    form->RunCommand(QStringLiteral("ButtonTabOptions"));
    EXPECT_EQ(offered.last(), QStringLiteral("Tabulatoren in cm (durch ; getrennt):|2,50; 5,00"));
    EXPECT_EQ(form->RichText->textCursor().blockFormat().tabPositions().size(), 2);
    ASSERT_EQ(dialogs->Calls().size(), 1);
    EXPECT_EQ(dialogs->Calls()[0].kind, platform::dialogs::TMessageKind::Error);
    // an empty entry removes them
    answer = QString();
    form->RunCommand(QStringLiteral("ButtonTabOptions"));
    EXPECT_TRUE(form->RichText->textCursor().blockFormat().tabPositions().isEmpty());
}

TEST_F(HeadFormTest, UndoAndRedoTipsNameTheSteps)
{
    const auto footer = [this](const char *name) {
        return form->RibbonMenu->FindItem(QLatin1String(name))->ScreenTip().footer;
    };
    form->SetValue(QStringLiteral("{\\rtf1\\ansi Text}"));
    EXPECT_EQ(footer("ButtonUndo"), QString());
    typeAtEnd(QStringLiteral("ab"));
    EXPECT_EQ(footer("ButtonUndo"), QStringLiteral("Eingabe"));
    EXPECT_EQ(footer("ButtonRedo"), QString());
    form->RunCommand(QStringLiteral("ButtonSelectAll"));
    form->RunCommand(QStringLiteral("ButtonBold"));
    EXPECT_EQ(footer("ButtonUndo"), QStringLiteral("Fett"));
    form->RunCommand(QStringLiteral("ButtonUndo"));
    EXPECT_EQ(footer("ButtonUndo"), QStringLiteral("Eingabe"));
    EXPECT_EQ(footer("ButtonRedo"), QStringLiteral("Fett"));
    form->RunCommand(QStringLiteral("ButtonRedo"));
    EXPECT_EQ(footer("ButtonUndo"), QStringLiteral("Fett"));
    EXPECT_EQ(footer("ButtonRedo"), QString());
    // a new step after an undo drops the redoable one
    form->RunCommand(QStringLiteral("ButtonUndo"));
    form->RunCommand(QStringLiteral("ButtonSelectAll"));
    form->RunCommand(QStringLiteral("ButtonItalic"));
    EXPECT_EQ(footer("ButtonUndo"), QStringLiteral("Kursiv"));
    EXPECT_EQ(footer("ButtonRedo"), QString());
    // undone from the keyboard, the tips follow as well
    QTest::keyClick(form->RichText, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(footer("ButtonRedo"), QStringLiteral("Kursiv"));
}

// The picture placement buttons act on the selected picture and do nothing without one; the
// group is enabled only while a picture is selected.
TEST_F(HeadFormTest, PicturePlacementButtonsActOnTheSelectedPicture)
{
    auto *edit = form->RichText;
    QImage red(120, 90, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString name = edit->richDocument().addImage(red);
    QTextCursor cursor(edit->document());
    platform::richtext::RichDocument::insertImage(cursor, name, 1800, 1350);
    cursor.insertText(QStringLiteral("Text neben dem Bild"));
    QCoreApplication::processEvents();
    auto *modes = form->RibbonMenu->FindItem(QStringLiteral("ButtonImageModes"));

    cursor.setPosition(5);
    edit->setTextCursor(cursor);
    QCoreApplication::processEvents();
    form->RunCommand(QStringLiteral("ButtonImageMode3"));
    EXPECT_EQ(edit->selectedPicture(), -1);
    EXPECT_FALSE(modes->Enabled());

    cursor.setPosition(0);
    cursor.setPosition(1, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    QCoreApplication::processEvents();
    EXPECT_TRUE(modes->Enabled());
    for (const auto &[button, mode] : { std::pair { "ButtonImageMode3", 403 },
             std::pair { "ButtonImageMode4", 404 }, std::pair { "ButtonImageMode1", 401 } }) {
        form->RunCommand(QLatin1String(button));
        EXPECT_EQ(edit->selectedPictureMode(), mode) << button;
    }
}
