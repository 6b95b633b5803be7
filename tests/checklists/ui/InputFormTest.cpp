/*
 * Tests the modal text prompt: what it shows, and what InputText returns and writes back for each
 * way of closing it. InputText blocks until the prompt is closed, so each test hands its steps to
 * the helper, which runs them from inside the prompt's event loop. The caller's string goes in as
 * the initial text and comes out changed only after a confirmation.
 */
#include "checklists/ui/InputForm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using checklists::InputForm;
using checklists::InputText;
using checklists::TInputForm;

namespace {

// Runs InputText and acts on the prompt once it shows; the prompt is cancelled if the action
// leaves it open.
bool prompt(const QString &header, QString &text, const std::function<void(TInputForm &)> &act)
{
    // Queued before the blocking call, so it fires once the prompt's own event loop runs. The
    // captured references stay valid because InputText has not returned by then.
    QTimer::singleShot(0, [&] {
        TInputForm *form = InputForm();
        act(*form);
        // An action that just looks at the form would otherwise leave InputText blocked and the
        // test hanging.
        if (form->isVisible())
            form->reject();
    });
    return InputText(header, text);
}

} // namespace

TEST(InputForm, ShowsHeaderAndTextWithFocusInTheEdit)
{
    QString text = QStringLiteral("Ordner 1");
    prompt(QStringLiteral("Name des Ordners"), text, [](TInputForm &form) {
        EXPECT_EQ(form.HeaderText()->text(), QStringLiteral("Name des Ordners"));
        EXPECT_EQ(form.TextEdit()->text(), QStringLiteral("Ordner 1"));
        // Asks the form for its focus child, which works even if the window system has not made
        // the form active.
        EXPECT_EQ(form.focusWidget(), form.TextEdit());
        EXPECT_EQ(form.ButtonAccept()->text(), QStringLiteral("OK"));
        EXPECT_EQ(form.ButtonCancel()->text(), QStringLiteral("Abbrechen"));
        EXPECT_TRUE(form.ButtonAccept()->isDefault());
    });
}

TEST(InputForm, ResultAndText)
{
    struct Case
    {
        const char *name;
        QString typed;
        std::function<void(TInputForm &)> close;
        bool result;
        QString text;
    };
    const auto clickOk = [](TInputForm &f) { QTest::mouseClick(f.ButtonAccept(), Qt::LeftButton); };
    const auto clickCancel
        = [](TInputForm &f) { QTest::mouseClick(f.ButtonCancel(), Qt::LeftButton); };
    const auto enter = [](TInputForm &f) { QTest::keyClick(f.TextEdit(), Qt::Key_Return); };
    const auto escape = [](TInputForm &f) { QTest::keyClick(f.TextEdit(), Qt::Key_Escape); };
    const Case cases[] = {
        { "OK takes the typed text", QStringLiteral("Neu"), clickOk, true, QStringLiteral("Neu") },
        { "blanks come back as typed", QStringLiteral("  Neu "), clickOk, true,
            QStringLiteral("  Neu ") },
        { "Enter in the edit confirms", QStringLiteral("Neu"), enter, true, QStringLiteral("Neu") },
        { "cancel keeps the old text", QStringLiteral("Neu"), clickCancel, false,
            QStringLiteral("Alt") },
        { "Escape keeps the old text", QStringLiteral("Neu"), escape, false,
            QStringLiteral("Alt") },
    };
    for (const Case &c : cases) {
        QString text = QStringLiteral("Alt");
        const bool result = prompt(QStringLiteral("Name"), text, [&](TInputForm &form) {
            // Typing replaces the selection. Without it "Neu" would be added to the "Alt" already
            // in the edit.
            form.TextEdit()->selectAll();
            QTest::keyClicks(form.TextEdit(), c.typed);
            c.close(form);
        });
        EXPECT_EQ(result, c.result) << c.name;
        // In the two cancelled cases the edit held "Neu" at closing, so "Alt" here shows that the
        // caller's string was not touched.
        EXPECT_EQ(text, c.text) << c.name;
    }
}
