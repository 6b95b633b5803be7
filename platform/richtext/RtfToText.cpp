#include "platform/richtext/RtfToText.h"

#include "platform/richtext/RtfLexer.h"
#include "platform/rtl/Cp1252.h"

#include <vector>

namespace platform::richtext {

namespace {

using Kind = RtfLexer::Kind;

// Destinations whose text is not part of the plain text even without \*.
bool isHiddenDestination(QByteArrayView word)
{
    // \fldinst is listed but \fldrslt is not, which is how a field's result stays while its
    // instruction goes.
    static const char *const names[] = {
        "fonttbl",
        "colortbl",
        "stylesheet",
        "pict",
        "header",
        "headerr",
        "footer",
        "footerr",
        "fldinst",
    };
    for (const char *name : names) {
        if (word == QByteArrayView(name))
            return true;
    }
    return isIgnoredDestination(word);
}

class PlainTextConverter
{
public:
    explicit PlainTextConverter(QByteArrayView rtf)
        : FLexer(rtf)
    {
    }

    QString run()
    {
        try {
            convert();
        } catch (const ERtfError &) {
            // keep what was read up to the damage
        }
        // Drops one CR LF if a paragraph or row end came last: a\par\par gives the text a with one
        // CR LF, and a final \line is kept.
        if (FEndsWithParagraph)
            FOut.chop(2);
        return FOut;
    }

private:
    struct State
    {
        int UnicodeSkip = 1; // \ucN
    };

    void convert()
    {
        bool groupStart = false;
        bool started = false;
        for (;;) {
            const RtfLexer::Token token = FLexer.next();
            // True just for the token right after an opening brace, the place where \* or a
            // destination word hides the group.
            const bool first = groupStart;
            groupStart = false;
            switch (token.kind) {
            case Kind::End:
                return;
            case Kind::GroupStart:
                FStack.push_back(FStack.empty() ? State() : FStack.back());
                FPendingSkip = 0;
                groupStart = true;
                started = true;
                break;
            case Kind::GroupEnd:
                if (!FStack.empty())
                    FStack.pop_back();
                FPendingSkip = 0;
                // Text after the outermost group is ignored, while a closing brace before the
                // first group does not end the reading.
                if (started && FStack.empty())
                    return;
                break;
            case Kind::Symbol:
                if (token.Symbol == '*' && first) {
                    leaveGroup();
                    break;
                }
                symbol(token.Symbol);
                break;
            case Kind::Word:
                if (first && isHiddenDestination(token.Name)) {
                    leaveGroup();
                    break;
                }
                word(token);
                break;
            case Kind::Hex:
                character(platform::rtl::Cp1252ToChar(token.Byte));
                break;
            case Kind::Text:
                for (char c : token.Data)
                    character(platform::rtl::Cp1252ToChar(static_cast<unsigned char>(c)));
                break;
            case Kind::Binary:
                skipOne();
                break;
            }
        }
    }

    // No GroupEnd arrives for a skipped group, so its state is popped here to keep the stack in
    // step.
    void leaveGroup()
    {
        FLexer.skipGroup();
        if (!FStack.empty())
            FStack.pop_back();
        FPendingSkip = 0;
    }

    // Uses up one pending fallback unit and tells whether there was one; a character, symbol,
    // control word or binary block counts as one.
    bool skipOne()
    {
        if (FPendingSkip <= 0)
            return false;
        --FPendingSkip;
        return true;
    }

    void character(QChar ch)
    {
        if (skipOne())
            return;
        FOut += ch;
        FEndsWithParagraph = false;
    }

    void lineEnd(bool paragraph)
    {
        FOut += QStringLiteral("\r\n");
        FEndsWithParagraph = paragraph;
    }

    void rowEnd()
    {
        // The last cell's tab is no separator: a\cell b\cell\row gives a, tab, b and CR LF.
        if (FOut.endsWith(u'\t'))
            FOut.chop(1);
        lineEnd(true);
    }

    void symbol(char c)
    {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            character(QLatin1Char(c));
            break;
        case '~':
            character(QChar::Nbsp);
            break;
        case '_':
            character(u'-');
            break;
        default:
            skipOne(); // \- and other symbols show nothing
            break;
        }
    }

    void word(const RtfLexer::Token &token)
    {
        const QByteArrayView name = token.Name;
        if (name == "u" && token.HasParam) {
            const int skip = FStack.empty() ? 1 : FStack.back().UnicodeSkip;
            FPendingSkip = 0;
            character(QChar(static_cast<char16_t>(token.Param & 0xFFFF)));
            FPendingSkip = skip;
            return;
        }
        if (skipOne())
            return;
        if (name == "uc") {
            if (!FStack.empty())
                FStack.back().UnicodeSkip = qBound(0, token.Param, 16);
        } else if (name == "par" || name == "page" || name == "sect") {
            lineEnd(true);
        } else if (name == "line") {
            lineEnd(false);
        } else if (name == "tab" || name == "cell" || name == "nestcell") {
            character(u'\t');
        } else if (name == "row" || name == "nestrow") {
            rowEnd();
        } else if (const QChar ch = namedCharacter(name); !ch.isNull()) {
            character(ch);
        }
    }

    RtfLexer FLexer;
    std::vector<State> FStack;
    int FPendingSkip = 0;
    QString FOut;
    bool FEndsWithParagraph = false;
};

} // namespace

QString RtfToText(QByteArrayView rtf)
{
    return PlainTextConverter(rtf).run();
}

QString RtfToText(const QString &rtf)
{
    QByteArray bytes;
    bytes.reserve(rtf.size());
    for (const QChar ch : rtf) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            bytes += char(u);
            continue;
        }
        // A '?' means the code page lacks the character; a real question mark is below 0x80 and
        // was copied above.
        const char b = platform::rtl::CharToCp1252(ch);
        if (b != '?') {
            bytes += QByteArrayLiteral("\\'")
                + QByteArray::number(uchar(b), 16).rightJustified(2, '0');
        } else {
            // a character outside the code page: its own group keeps the skip count intact
            bytes += QByteArrayLiteral("{\\uc0\\u") + QByteArray::number(int(u)) + '}';
        }
    }
    return RtfToText(QByteArrayView(bytes));
}

} // namespace platform::richtext
