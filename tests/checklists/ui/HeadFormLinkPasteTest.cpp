// A hyperlink pasted as HTML into the block editor survives what the entry does with it:
// stored as RTF on OK, loaded again, and still opened by a click.
#include "checklists/texts/Language.h"
#include "checklists/ui/HeadForm.h"
#include "checklists/ui/RichTextEdit.h"
#include "platform/dialogs/DialogService.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

using namespace checklists;
using platform::dialogs::TDialogCall;

namespace {

class HeadFormLinkPasteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetLanguages(LanguageGerman, LanguageGerman);
        dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
        platform::dialogs::SetDialogService(dialogs);
        form = std::make_unique<THeadForm>();
        form->resize(1000, 760);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override
    {
        form.reset();
        platform::dialogs::SetDialogService(nullptr);
    }

    TRichTextEdit *edit() const { return form->RichText; }

    void pasteHtml(const QString &html)
    {
        auto *mime = new QMimeData;
        mime->setHtml(html);
        mime->setText(QStringLiteral("plain text instead"));
        QApplication::clipboard()->setMimeData(mime);
        edit()->setFocus();
        edit()->moveCursor(QTextCursor::End);
        edit()->paste();
    }

    // Clicks into the middle of the first occurrence of `text` and gives the addresses the
    // click opened.
    QStringList clickOn(const QString &text)
    {
        const qsizetype before = dialogs->Calls().size();
        QTextCursor cursor(edit()->document());
        cursor.setPosition(int(edit()->toPlainText().indexOf(text) + text.size() / 2));
        QTest::mouseClick(
            edit()->viewport(), Qt::LeftButton, {}, edit()->cursorRect(cursor).center());
        QStringList opened;
        for (qsizetype i = before; i < dialogs->Calls().size(); ++i) {
            if (dialogs->Calls()[i].operation == TDialogCall::OpenDocument)
                opened << dialogs->Calls()[i].text;
        }
        return opened;
    }

    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs;
    std::unique_ptr<THeadForm> form;
};

} // namespace

TEST_F(HeadFormLinkPasteTest, PastedLinksAreStoredAndStillOpenAfterLoading)
{
    form->SetHeadType(6);
    form->SetValue(QStringLiteral("Hinweis: "));
    pasteHtml(QStringLiteral("<html><body><p>Siehe <a href=\"https://example.org/regeln?a=1&amp;"
                             "b=%22x%22\">die Regeln</a> und <a href=\"https://example.org/"
                             "&quot;zitat&quot;\\pfad\">Größe ändern</a>.</p></body></html>"));
    ASSERT_EQ(edit()->toPlainText(), QStringLiteral("Hinweis: Siehe die Regeln und Größe ändern."));

    // OK stores the text as RTF; the entry's text is loaded into the editor again later
    const QString stored = form->GetRTFValue();
    ASSERT_TRUE(stored.startsWith(QStringLiteral("{\\rtf"))) << stored.toStdString();
    EXPECT_EQ(stored.count(QStringLiteral("HYPERLINK")), 2) << stored.toStdString();
    form->SetValue(QString());
    form->SetValue(stored);
    EXPECT_EQ(edit()->toPlainText(), QStringLiteral("Hinweis: Siehe die Regeln und Größe ändern."));

    EXPECT_EQ(clickOn(QStringLiteral("Regeln")),
        QStringList { QStringLiteral("https://example.org/regeln?a=1&b=%22x%22") });
    // an address that is no valid web address keeps its text exactly, but is not opened
    QTextCursor odd(edit()->document());
    odd.setPosition(int(edit()->toPlainText().indexOf(QStringLiteral("Größe"))) + 1);
    EXPECT_EQ(odd.charFormat().anchorHref(), QStringLiteral("https://example.org/\"zitat\"\\pfad"));
    EXPECT_TRUE(clickOn(QStringLiteral("Größe")).isEmpty());
    EXPECT_TRUE(clickOn(QStringLiteral("Hinweis")).isEmpty()) << "plain text is no link";
    EXPECT_TRUE(clickOn(QStringLiteral("und")).isEmpty()) << "nor is the text between links";
}
