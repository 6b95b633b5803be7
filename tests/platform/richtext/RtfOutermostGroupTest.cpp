// A destination word whose group is the document's outermost one: skipping that group would
// close the document itself, so the reader refuses the text there, at the word.

#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RtfReader.h"

#include <gtest/gtest.h>

#include <QTextCursor>

#include <functional>

using namespace platform::richtext;

namespace {

struct Case
{
    const char *name;
    QByteArray rtf;
};

// The first is the 21 bytes a fuzzer found: a second \header in the outermost group, and a
// byte after the group's end.
const Case cases[] = {
    { "second header, byte after the end", QByteArray("{\\rtf\\header\\header}\xE6", 21) },
    { "second footer, brace after the end", "{\\rtf1\\footer\\footer}x}" },
};

void expectRefused(const Case &c, const std::function<void()> &read)
{
    try {
        read();
        ADD_FAILURE() << c.name << ": no error";
    } catch (const ERtfError &e) {
        EXPECT_TRUE(e.Message().contains(u"destination word in the document's outermost group"))
            << c.name << ": " << e.Message().toStdString();
    }
}

} // namespace

TEST(RtfOutermostGroup, ADestinationThatWouldCloseTheDocumentIsRefused)
{
    ASSERT_EQ(cases[0].rtf.size(), 21);
    for (const Case &c : cases) {
        RichDocument doc;
        expectRefused(c, [&] { RtfReader::read(doc, c.rtf); });
        EXPECT_TRUE(doc.isEmpty()) << c.name;

        RichDocument target;
        QTextCursor cursor(target.body());
        cursor.insertText(QStringLiteral("kept"));
        expectRefused(c, [&] { RtfReader::insert(target, cursor, c.rtf); });
        EXPECT_EQ(target.body()->toPlainText(), QStringLiteral("kept")) << c.name;
    }
}
