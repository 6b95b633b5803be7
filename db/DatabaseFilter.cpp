#include "db/DatabaseFilter.h"

#include "db/DatabaseExceptions.h"
#include "db/DatabaseTypes.h"

#include <vector>

namespace db {

struct TFilterExpression::Node
{
    enum Kind { Or, And, Not, Compare, IsNull, IsNotNull, Field, Literal } kind = Literal;
    QString op;
    int field = -1;
    QVariant literal;
    std::shared_ptr<Node> left;
    std::shared_ptr<Node> right;
};

namespace {

using NodePtr = std::shared_ptr<TFilterExpression::Node>;
using Node = TFilterExpression::Node;

struct Token
{
    enum Kind { End, Name, Number, Text, Op, Open, Close } kind = End;
    QString text;
};

[[noreturn]] void fail(const QString &text, const QString &why)
{
    throw EDatabaseEngineException(QStringLiteral("Filter expression \"%1\": %2").arg(text, why));
}

std::vector<Token> tokenize(const QString &text)
{
    std::vector<Token> tokens;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('\'')) {
            QString value;
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == QLatin1Char('\'')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('\'')) {
                        value += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i++];
            }
            if (!closed)
                fail(text, QStringLiteral("unterminated text"));
            tokens.push_back({ Token::Text, value });
        } else if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
            const qsizetype end = text.indexOf(close, i + 1);
            if (end < 0)
                fail(text, QStringLiteral("unterminated name"));
            tokens.push_back({ Token::Name, text.mid(i + 1, end - i - 1) });
            i = end + 1;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && text[i + 1].isDigit())
            || (c == QLatin1Char('-') && i + 1 < n && text[i + 1].isDigit()
                && (tokens.empty() || tokens.back().kind == Token::Op
                    || tokens.back().kind == Token::Open))) {
            qsizetype end = i + 1;
            while (end < n && (text[end].isDigit() || text[end] == QLatin1Char('.')))
                ++end;
            tokens.push_back({ Token::Number, text.mid(i, end - i) });
            i = end;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            qsizetype end = i + 1;
            while (end < n
                && (text[end].isLetterOrNumber() || text[end] == QLatin1Char('_')
                    || text[end] == QLatin1Char('.')))
                ++end;
            tokens.push_back({ Token::Name, text.mid(i, end - i) });
            i = end;
        } else if (c == QLatin1Char('(')) {
            tokens.push_back({ Token::Open, QStringLiteral("(") });
            ++i;
        } else if (c == QLatin1Char(')')) {
            tokens.push_back({ Token::Close, QStringLiteral(")") });
            ++i;
        } else {
            static const char *ops[] = { "<>", "!=", "<=", ">=", "=", "<", ">" };
            bool found = false;
            for (const char *op : ops) {
                const QLatin1String o(op);
                if (QStringView(text).mid(i).startsWith(o)) {
                    tokens.push_back({ Token::Op, QString(o) });
                    i += o.size();
                    found = true;
                    break;
                }
            }
            if (!found)
                fail(text, QStringLiteral("unexpected character '%1'").arg(c));
        }
    }
    tokens.push_back({ Token::End, QString() });
    return tokens;
}

class Parser
{
public:
    Parser(const QString &text, const TFilterExpression::TResolver &resolver)
        : FText(text)
        , FTokens(tokenize(text))
        , FResolver(resolver)
    {
    }

    NodePtr parse()
    {
        NodePtr root = parseOr();
        if (peek().kind != Token::End)
            fail(FText, QStringLiteral("unexpected \"%1\"").arg(peek().text));
        return root;
    }

private:
    const Token &peek() const { return FTokens[FPos]; }
    bool isWord(const char *word) const
    {
        return peek().kind == Token::Name
            && peek().text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    NodePtr binary(Node::Kind kind, NodePtr left, NodePtr right)
    {
        auto node = std::make_shared<Node>();
        node->kind = kind;
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    NodePtr parseOr()
    {
        NodePtr left = parseAnd();
        while (isWord("OR")) {
            ++FPos;
            left = binary(Node::Or, left, parseAnd());
        }
        return left;
    }

    NodePtr parseAnd()
    {
        NodePtr left = parseNot();
        while (isWord("AND")) {
            ++FPos;
            left = binary(Node::And, left, parseNot());
        }
        return left;
    }

    NodePtr parseNot()
    {
        if (isWord("NOT")) {
            ++FPos;
            return binary(Node::Not, parseNot(), nullptr);
        }
        return parseCompare();
    }

    NodePtr parseCompare()
    {
        NodePtr left = parseOperand();
        if (isWord("IS")) {
            ++FPos;
            bool negate = false;
            if (isWord("NOT")) {
                ++FPos;
                negate = true;
            }
            if (!isWord("NULL"))
                fail(FText, QStringLiteral("NULL expected after IS"));
            ++FPos;
            return binary(negate ? Node::IsNotNull : Node::IsNull, left, nullptr);
        }
        if (peek().kind == Token::Op) {
            const QString op
                = peek().text == QLatin1String("!=") ? QStringLiteral("<>") : peek().text;
            ++FPos;
            NodePtr node = binary(Node::Compare, left, parseOperand());
            node->op = op;
            return node;
        }
        return left;
    }

    NodePtr parseOperand()
    {
        const Token token = peek();
        auto node = std::make_shared<Node>();
        switch (token.kind) {
        case Token::Open: {
            ++FPos;
            NodePtr inner = parseOr();
            if (peek().kind != Token::Close)
                fail(FText, QStringLiteral("\")\" expected"));
            ++FPos;
            return inner;
        }
        case Token::Number: {
            bool ok = false;
            const double value = token.text.toDouble(&ok);
            if (!ok)
                fail(FText, QStringLiteral("bad number \"%1\"").arg(token.text));
            node->literal = value;
            break;
        }
        case Token::Text:
            node->literal = token.text;
            break;
        case Token::Name:
            if (token.text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
                node->literal = QVariant();
            } else if (token.text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) {
                node->literal = true;
            } else if (token.text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
                node->literal = false;
            } else {
                node->kind = Node::Field;
                node->field = FResolver(token.text);
                if (node->field < 0)
                    fail(FText, QStringLiteral("unknown column \"%1\"").arg(token.text));
            }
            break;
        default:
            fail(FText, QStringLiteral("operand expected"));
        }
        ++FPos;
        return node;
    }

    QString FText;
    std::vector<Token> FTokens;
    size_t FPos = 0;
    const TFilterExpression::TResolver &FResolver;
};

bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return VarIsDate(v);
    }
}

double numberOf(const QVariant &v, bool &ok)
{
    if (VarIsDate(v)) {
        ok = true;
        return v.value<TVarDate>().Value;
    }
    if (v.typeId() == QMetaType::QString) {
        return v.toString().trimmed().toDouble(&ok);
    }
    return v.toDouble(&ok);
}

QVariant operandValue(const Node &node, const TFilterExpression::TValueReader &value)
{
    return node.kind == Node::Field ? value(node.field) : node.literal;
}

// -1, 0, 1, or 2 when the two cannot be compared.
int compare(const QVariant &a, const QVariant &b)
{
    if (isNumeric(a) || isNumeric(b)) {
        bool okA = false;
        bool okB = false;
        const double x = numberOf(a, okA);
        const double y = numberOf(b, okB);
        if (!okA || !okB)
            return 2;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const int c = QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Three-valued: a comparison with NULL is unknown, and NOT of unknown stays unknown.
enum class Truth { False, True, Unknown };

Truth truth(bool value)
{
    return value ? Truth::True : Truth::False;
}

Truth evaluate(const Node &node, const TFilterExpression::TValueReader &value)
{
    switch (node.kind) {
    case Node::Or: {
        const Truth a = evaluate(*node.left, value);
        if (a == Truth::True)
            return a;
        const Truth b = evaluate(*node.right, value);
        if (b == Truth::True)
            return b;
        return (a == Truth::Unknown || b == Truth::Unknown) ? Truth::Unknown : Truth::False;
    }
    case Node::And: {
        const Truth a = evaluate(*node.left, value);
        if (a == Truth::False)
            return a;
        const Truth b = evaluate(*node.right, value);
        if (b == Truth::False)
            return b;
        return (a == Truth::Unknown || b == Truth::Unknown) ? Truth::Unknown : Truth::True;
    }
    case Node::Not: {
        const Truth a = evaluate(*node.left, value);
        return a == Truth::Unknown ? a : truth(a == Truth::False);
    }
    case Node::IsNull:
        return truth(VarIsEmptyOrNull(operandValue(*node.left, value)));
    case Node::IsNotNull:
        return truth(!VarIsEmptyOrNull(operandValue(*node.left, value)));
    case Node::Compare: {
        const QVariant a = operandValue(*node.left, value);
        const QVariant b = operandValue(*node.right, value);
        if (VarIsEmptyOrNull(a) || VarIsEmptyOrNull(b))
            return Truth::Unknown;
        const int c = compare(a, b);
        if (c == 2)
            return Truth::Unknown;
        if (node.op == QLatin1String("="))
            return truth(c == 0);
        if (node.op == QLatin1String("<>"))
            return truth(c != 0);
        if (node.op == QLatin1String("<"))
            return truth(c < 0);
        if (node.op == QLatin1String(">"))
            return truth(c > 0);
        if (node.op == QLatin1String("<="))
            return truth(c <= 0);
        return truth(c >= 0);
    }
    case Node::Field: {
        const QVariant v = value(node.field);
        return VarIsEmptyOrNull(v) ? Truth::Unknown : truth(v.toBool());
    }
    case Node::Literal:
        return VarIsEmptyOrNull(node.literal) ? Truth::Unknown : truth(node.literal.toBool());
    }
    return Truth::Unknown;
}

} // namespace

std::shared_ptr<TFilterExpression> TFilterExpression::Compile(
    const QString &text, const TResolver &resolver)
{
    auto expression = std::make_shared<TFilterExpression>();
    Parser parser(text, resolver);
    expression->FRoot = parser.parse();
    return expression;
}

bool TFilterExpression::Matches(const TValueReader &value) const
{
    return FRoot && evaluate(*FRoot, value) == Truth::True;
}

} // namespace db
