// Hyperlinks and languages exchanged with LibreOffice, an outside reader and writer of RTF:
// its RTF reads with the links and languages it holds, and it reads our links. Skips only
// where LibreOffice is not installed.
#include "platform/richtext/RichFormats.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>

#include <gtest/gtest.h>

using namespace platform::richtext;

namespace {

// Gives each test a temporary folder in which its input, the converted output and the LibreOffice
// profile lie. A test writes its input with write(), hands the returned path to convert() and
// checks the bytes that come back.
class RtfOfficeExchange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP leaves SetUp and keeps the test body from running, so the tests themselves
        // need no check for the program.
        if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
            GTEST_SKIP() << "LibreOffice is not installed";
        ASSERT_TRUE(dir.isValid());
    }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // A failure is only recorded here, since the fatal ASSERT macros need a function that
        // returns void; the path is returned either way.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed when it goes out of scope on return, so the bytes are written out
        // before another process opens the path.
        file.write(bytes);
        return path;
    }

    // Converts a file with LibreOffice (a profile of its own in the test's folder) and gives
    // the converted file's bytes.
    QByteArray convert(const QString &path, const QString &to, const QStringList &extra = {})
    {
        const QString out = dir.filePath(QStringLiteral("out"));
        QProcess office;
        // Error output joins the standard output, so the readAll() in the failure message below
        // shows both.
        office.setProcessChannelMode(QProcess::MergedChannels);
        // The separate profile keeps this run apart from a LibreOffice the same user has open,
        // which could otherwise take over the request.
        office.start(QStringLiteral("soffice"),
            QStringList { QStringLiteral("-env:UserInstallation=")
                    + QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
                QStringLiteral("--headless") }
                + extra
                + QStringList {
                    QStringLiteral("--convert-to"), to, QStringLiteral("--outdir"), out, path });
        // The limit is five minutes, and each test's first start also has to set up a new profile.
        EXPECT_TRUE(office.waitForFinished(300000));
        // The result is named after the input: for ours.rtf and "html:HTML (StarWriter)" the part
        // before the colon is the extension, which gives out/ours.html.
        const QString converted = QDir(out).filePath(
            QFileInfo(path).completeBaseName() + u'.' + to.section(u':', 0, 0));
        QFile file(converted);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << converted.toStdString() << "\n"
                                                    << office.readAll().toStdString();
        return file.readAll();
    }

    QTemporaryDir dir;
};

// The run of the body whose text contains `text`.
QTextFragment fragmentWith(const RichDocument &document, const QString &text)
{
    for (QTextBlock block = document.body()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // The text must lie within one run: words spread over two formats are not found. The
            // first match in document order is returned, and an invalid fragment if there is none.
            if (it.fragment().text().contains(text))
                return it.fragment();
        }
    }
    return QTextFragment();
}

} // namespace

TEST_F(RtfOfficeExchange, ItsLinksAndLanguagesReadBack)
{
    const QString html = write(QStringLiteral("office.html"),
        QStringLiteral(
            "<html><head><meta charset=\"utf-8\"></head><body>"
            "<p lang=\"en-US\">Read <a href=\"https://example.org/pr%C3%BCfung?a=1&amp;b=2\">"
            "Grüße &amp; more</a> here.</p>"
            "<p lang=\"de-DE\">Deutscher Absatz</p></body></html>")
            .toUtf8());
    const QByteArray rtf
        = convert(html, QStringLiteral("rtf"), { QStringLiteral("--infilter=HTML (StarWriter)") });
    // These two check the input and not the reader: unless LibreOffice wrote a link field and an
    // English run, the checks below would say nothing about them.
    ASSERT_TRUE(rtf.contains("HYPERLINK")) << rtf.toStdString();
    ASSERT_TRUE(rtf.contains("\\lang1033")) << rtf.toStdString();

    RichDocument document;
    RtfReader::readFile(document, rtf);
    const QString text = document.body()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Read Grüße & more here."))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("HYPERLINK"))) << text.toStdString();

    const QTextFragment link = fragmentWith(document, QStringLiteral("Grüße"));
    ASSERT_TRUE(link.isValid());
    // Comparing the whole run shows that the link's format covers its text exactly and that the
    // ampersand does not split it.
    EXPECT_EQ(link.text(), QStringLiteral("Grüße & more"));
    EXPECT_TRUE(link.charFormat().isAnchor());
    // Both sides go through QUrl, so an ü written as such or as %C3%BC counts as the same address.
    EXPECT_EQ(QUrl(link.charFormat().anchorHref()),
        QUrl(QStringLiteral("https://example.org/pr%C3%BCfung?a=1&b=2")))
        << link.charFormat().anchorHref().toStdString();
    EXPECT_FALSE(fragmentWith(document, QStringLiteral("here")).charFormat().isAnchor());

    // the English paragraph reads as English, the German one as German
    for (const auto &[words, language] :
        { std::pair { QStringLiteral("Read"), 1033 }, std::pair { QStringLiteral("Grüße"), 1033 },
            std::pair { QStringLiteral("Deutscher"), 1031 } }) {
        const QTextFragment fragment = fragmentWith(document, words);
        ASSERT_TRUE(fragment.isValid()) << words.toStdString();
        EXPECT_EQ(fragment.charFormat().intProperty(Prop::Language), language)
            << words.toStdString();
    }
}

TEST_F(RtfOfficeExchange, ItReadsOurLinks)
{
    RichDocument document;
    QTextCursor cursor(document.body());
    cursor.insertText(QStringLiteral("Vor dem Link "));
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://example.org/pfad?a=1&b=2"));
    link.setFontUnderline(true);
    cursor.insertText(QStringLiteral("Beispielseite"), link);
    // The format is used again with another address, so the two links touch and differ by address
    // alone. This address holds two quotes and a backslash, characters with a meaning of their own
    // in a field instruction.
    link.setAnchorHref(QStringLiteral("https://example.org/\"quoted\"\\x"));
    cursor.insertText(QStringLiteral(" zweiter Link"), link);
    // The plain format has to be given, since text inserted without one takes the format at the
    // cursor, here that of the link.
    cursor.insertText(QStringLiteral(" und danach."), QTextCharFormat());

    const QString rtf = write(QStringLiteral("ours.rtf"), RtfWriter::write(document));
    // simplified() turns each stretch of white space, line ends included, into one blank, so the
    // searches do not depend on where the HTML is wrapped.
    const QString html
        = QString::fromUtf8(convert(rtf, QStringLiteral("html:HTML (StarWriter)"))).simplified();
    EXPECT_TRUE(html.contains(
        QStringLiteral("<a href=\"https://example.org/pfad?a=1&amp;b=2\">Beispielseite</a>")))
        << html.toStdString();
    // the second address stays one link up to its end, although LibreOffice takes the
    // backslashes that escape its quotes literally
    static const QRegularExpression second(QStringLiteral(
        "<a href=\"https://example\\.org/[^\"]*quoted[^\"]*x\">\\s*zweiter Link</a>"));
    EXPECT_TRUE(html.contains(second)) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral(" und danach."))) << html.toStdString();
    // Two anchors in all: neither link was broken into pieces.
    EXPECT_EQ(html.count(QStringLiteral("<a ")), 2) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("HYPERLINK"))) << html.toStdString();
}
