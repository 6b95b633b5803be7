/*
 * Cuts RTF bytes into tokens, one per call of next(), which moves a single position forward and
 * keeps the group depth in step with the braces it passes. Names and data in tokens are mostly
 * views into the input, not copies. skipGroup() runs on the same tokens and depth, so braces
 * inside binary data cannot mislead it. The two lookups at the end work on control word names
 * alone and need no lexer.
 */
#include "platform/richtext/RtfLexer.h"

namespace platform::richtext {

namespace {

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// The position is where reading stood at the call, which can be past the offending byte: an
// unmatched group end at byte 0 is reported at byte 1.
void RtfLexer::fail(const char *what) const
{
    throw ERtfError(
        QStringLiteral("Invalid RTF at byte %1: %2").arg(FPos).arg(QLatin1String(what)));
}

RtfLexer::Token RtfLexer::next()
{
    Token token;
    const qsizetype size = FBytes.size();
    // Bare line breaks are not text in RTF. A text run also stops at them, so text wrapped over
    // two lines arrives as two tokens.
    while (FPos < size && (FBytes[FPos] == '\r' || FBytes[FPos] == '\n'))
        ++FPos;
    if (FPos >= size)
        return token;

    const char c = FBytes[FPos];
    if (c == '{') {
        ++FPos;
        // The depth is raised before the test, so 1000 nested groups pass and the next one raises.
        if (++FDepth > MaxDepth)
            fail("groups nested too deeply");
        token.kind = Kind::GroupStart;
        return token;
    }
    if (c == '}') {
        ++FPos;
        if (--FDepth < 0)
            fail("group end without a group start");
        token.kind = Kind::GroupEnd;
        return token;
    }
    if (c != '\\') {
        const qsizetype start = FPos;
        while (FPos < size) {
            const char t = FBytes[FPos];
            if (t == '\\' || t == '{' || t == '}' || t == '\r' || t == '\n')
                break;
            ++FPos;
        }
        token.kind = Kind::Text;
        token.Data = FBytes.sliced(start, FPos - start);
        return token;
    }

    ++FPos; // the backslash
    if (FPos >= size)
        fail("file ends inside a control word");
    const char first = FBytes[FPos];
    if (!isLetter(first)) {
        ++FPos;
        if (first == '\'') {
            if (bytesLeft() < 2)
                fail("file ends inside hexadecimal data");
            const int hi = hexValue(FBytes[FPos]);
            const int lo = hexValue(FBytes[FPos + 1]);
            if (hi < 0 || lo < 0)
                fail("bad hexadecimal character");
            FPos += 2;
            token.kind = Kind::Hex;
            // For example, the digits e9 give 14 * 16 + 9 = 233.
            token.Byte = static_cast<unsigned char>(hi * 16 + lo);
            return token;
        }
        // A backslash before a line break means the same as \par. Of a CR LF pair only the CR is
        // taken here; the next call skips the LF.
        if (first == '\r' || first == '\n') {
            token.kind = Kind::Word;
            token.Name = QByteArrayView("par");
            return token;
        }
        token.kind = Kind::Symbol;
        token.Symbol = first;
        return token;
    }

    const qsizetype nameStart = FPos;
    while (FPos < size && isLetter(FBytes[FPos]) && FPos - nameStart < 32)
        ++FPos;
    token.kind = Kind::Word;
    token.Name = FBytes.sliced(nameStart, FPos - nameStart);
    bool negative = false;
    // A minus sign belongs to the parameter only when a digit follows; otherwise it is left for
    // the next token.
    if (FPos < size && FBytes[FPos] == '-' && FPos + 1 < size && isDigit(FBytes[FPos + 1])) {
        negative = true;
        ++FPos;
    }
    if (FPos < size && isDigit(FBytes[FPos])) {
        qint64 value = 0;
        const qsizetype digitsStart = FPos;
        while (FPos < size && isDigit(FBytes[FPos])) {
            // Only the first 11 digits count, which a qint64 holds easily, but all are consumed.
            // 99999999999 is then clamped to 2147483647.
            if (FPos - digitsStart < 11)
                value = value * 10 + (FBytes[FPos] - '0');
            ++FPos;
        }
        if (negative)
            value = -value;
        token.HasParam = true;
        token.Param = static_cast<int>(qBound(qint64(INT_MIN), value, qint64(INT_MAX)));
    }
    // One space ends the control word and is part of it; a second space is text.
    if (FPos < size && FBytes[FPos] == ' ')
        ++FPos;

    if (token.Name == "bin") {
        const qint64 count = token.HasParam ? token.Param : 0;
        // Checked before slicing, which needs a count within the bytes left. Without a parameter
        // the data is empty.
        if (count < 0 || count > bytesLeft())
            fail("binary data longer than the file");
        token.kind = Kind::Binary;
        token.Data = FBytes.sliced(FPos, count);
        FPos += count;
    }
    return token;
}

void RtfLexer::skipGroup()
{
    // Called at depth 3, a nested group goes to 4 and back to 3, and the loop ends when the
    // group's own end makes it 2. Running out of bytes also ends it, without an error.
    const int depth = FDepth;
    while (FDepth >= depth) {
        if (next().kind == Kind::End)
            return;
    }
}

bool isIgnoredDestination(QByteArrayView name)
{
    static const char *const names[] = {
        "info",
        "headerl",
        "headerf",
        "footerl",
        "footerf",
        "footnote",
        "annotation",
        "object",
        "nonshppict",
        "themedata",
        "listtable",
        "listoverridetable",
        "rsidtbl",
        "nonesttables",
        "xe",
        "tc",
        "datafield",
        "filetbl",
        "revtbl",
        "latentstyles",
        "pgdsctbl",
        "colorschememapping",
        "datastore",
        "xmlnstbl",
        "pn",
        "atnid",
        "atnauthor",
        "txe",
        "private",
    };
    // The match is exact and case-sensitive, on the name without its backslash.
    for (const char *n : names) {
        if (name == QByteArrayView(n))
            return true;
    }
    return false;
}

QChar namedCharacter(QByteArrayView name)
{
    struct Named
    {
        const char *name;
        char16_t ch;
    };
    static const Named named[] = {
        { "emdash", u'\u2014' },
        { "endash", u'\u2013' },
        { "lquote", u'\u2018' },
        { "rquote", u'\u2019' },
        { "ldblquote", u'\u201C' },
        { "rdblquote", u'\u201D' },
        { "bullet", u'\u2022' },
        { "emspace", u'\u2003' },
        { "enspace", u'\u2002' },
        { "qmspace", u'\u2005' },
        { "zwj", u'\u200D' },
        { "zwnj", u'\u200C' },
    };
    for (const Named &n : named) {
        if (name == QByteArrayView(n.name))
            return QChar(n.ch);
    }
    return QChar();
}

} // namespace platform::richtext
