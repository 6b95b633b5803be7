#pragma once

#include "platform/rtl/Exception.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>

namespace platform::richtext {

// RTF text that cannot be read: unbalanced groups, a truncated file, bad hexadecimal
// data, a count larger than the bytes left, nesting beyond the limit.
class ERtfError : public platform::rtl::Exception
{
public:
    using Exception::Exception;
};

// Splits RTF bytes into tokens. Every count is checked against the bytes left; group
// nesting is limited to MaxDepth. Works on a view: the bytes must outlive the lexer.
class RtfLexer
{
public:
    static constexpr int MaxDepth = 1000;

    enum class Kind {
        End, // no bytes left
        GroupStart,
        GroupEnd,
        Word, // control word: Name, HasParam, Param
        Symbol, // control symbol: Symbol (\~ \- \_ \* \{ \} \\ ...)
        Hex, // \'hh: Byte
        Text, // a run of plain bytes: Data
        Binary, // \binN: Data
    };

    struct Token
    {
        Kind kind = Kind::End;
        QByteArrayView Name;
        bool HasParam = false;
        int Param = 0;
        char Symbol = 0;
        unsigned char Byte = 0;
        QByteArrayView Data;
    };

    explicit RtfLexer(QByteArrayView bytes)
        : FBytes(bytes)
    {
    }

    // The next token. Raises ERtfError on bad hex data, a \bin count beyond the end,
    // a group end without a start or nesting deeper than MaxDepth.
    Token next();
    // Group depth after the last token.
    int depth() const { return FDepth; }
    qsizetype position() const { return FPos; }
    qsizetype bytesLeft() const { return FBytes.size() - FPos; }
    // Skips to the end of the current group (the matching GroupEnd is consumed).
    void skipGroup();

private:
    [[noreturn]] void fail(const char *what) const;

    QByteArrayView FBytes;
    qsizetype FPos = 0;
    int FDepth = 0;
};

// Destinations whose content belongs neither to the text nor to the document model
// (document information, other headers and footers, footnotes, objects, list and
// revision tables, alternatives for old readers and the like).
bool isIgnoredDestination(QByteArrayView name);

// The character a control word such as \emdash or \bullet stands for; null for others.
QChar namedCharacter(QByteArrayView name);

// Decimal value of a hexadecimal digit, -1 for any other byte.
inline int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace platform::richtext
