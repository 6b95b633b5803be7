// RTF as an exchange format: texts as other programs write them are read, written by us
// and read again, and both readings show the same thing.

#include "ReferenceDocument.h"

#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"
#include "platform/richtext/TextWalk.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextTable>

#include <functional>

using namespace platform::richtext;

namespace {

QList<QTextFragment> fragments(const QTextBlock &block)
{
    QList<QTextFragment> result;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        result << it.fragment();
    return result;
}

QTextBlock blockWithText(QTextDocument *document, const QString &text)
{
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        if (b.text().contains(text))
            return b;
    }
    return {};
}

QString describe(const std::optional<BorderLine> &line)
{
    if (!line)
        return QStringLiteral("none");
    return QStringLiteral("%1/%2/%3").arg(line->Type).arg(line->Width).arg(line->Color.name());
}

// Checks one reading of a fixture; returns what is wrong, empty when all is right.
using Check = std::function<QString(RichDocument &)>;

struct Fixture
{
    const char *name;
    QByteArray rtf;
    Check check;
};

QString checkBoxed(RichDocument &doc)
{
    const QTextBlock block = blockWithText(doc.body(), QStringLiteral("boxed"));
    if (!block.isValid())
        return QStringLiteral("paragraph missing");
    QString wrong;
    for (int side = 0; side < 4; ++side) {
        const QString line = describe(border(block.blockFormat(), Side(side)));
        if (line != QStringLiteral("4/30/#ff0000"))
            wrong += QStringLiteral("side %1: %2; ").arg(side).arg(line);
    }
    const QTextBlock plain = blockWithText(doc.body(), QStringLiteral("after"));
    if (borderFlags(plain.blockFormat()) != 0)
        wrong += QStringLiteral("the next paragraph has borders");
    return wrong;
}

QString checkFieldNames(RichDocument &doc)
{
    QStringList names;
    for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next()) {
        for (const QTextFragment &f : fragments(b)) {
            if (fieldKind(f.charFormat()) != FieldKind::None)
                names << QStringLiteral("%1:%2")
                             .arg(int(fieldKind(f.charFormat())))
                             .arg(fieldName(f.charFormat()));
        }
    }
    const QStringList expected
        = { QStringLiteral("4:Name of the site"), QStringLiteral("3:Date of visit"),
              QStringLiteral("4:say \"hi\""), QStringLiteral("4:Plain") };
    return names == expected ? QString() : names.join(QStringLiteral(", "));
}

} // namespace

TEST(RtfExchange, FixturesReadWrittenAndReadAgain)
{
    const Fixture fixtures[] = {
        { "boxed paragraph",
            R"({\rtf1{\colortbl;\red255\green0\blue0;}
\pard\box\brdrdb\brdrw30\brdrcf1 boxed\par
\pard after\par})",
            checkBoxed },
        { "field names with blanks",
            R"({\rtf1
{\field{\*\fldinst MERGEFIELD "Name of the site" \\* MERGEFORMAT}{\fldrslt site}} and
{\field{\*\fldinst  DOCVARIABLE  "Date of visit"}{\fldrslt date}} and
{\field{\*\fldinst MERGEFIELD "say \\"hi\\""}{\fldrslt hi}} and
{\field{\*\fldinst MERGEFIELD Plain}{\fldrslt plain}}\par})",
            checkFieldNames },
    };
    for (const Fixture &fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        RichDocument first;
        RtfReader::read(first, fixture.rtf);
        EXPECT_EQ(fixture.check(first), QString()) << "as read";
        const QByteArray written = RtfWriter::write(first);
        RichDocument second;
        RtfReader::read(second, written);
        EXPECT_EQ(fixture.check(second), QString()) << "read again\n" << written.toStdString();
        const QStringList differences = richtexttest::compareDocuments(first, second);
        EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();
    }
}
