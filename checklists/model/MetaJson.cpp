/*
 * Reads, holds and writes JSON values whose object members keep their order. Text goes through
 * MetaJsonParser, which builds the tree with insert and append; writeTo walks the same tree back
 * into compact text. Members live in two parallel vectors, names and values, and a hash of
 * positions joins them once an object is large enough. Lookups that find nothing return one shared
 * undefined value instead of failing, so calls can be chained. Conversion to and from Qt's JSON
 * types is a separate path with its own rules for undefined members.
 */
#include "checklists/model/MetaJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>
#include <limits>

namespace checklists {

namespace {

// Lookups return references, so a miss needs an object that outlives the call; this static one
// serves them all.
const MetaJson &undefinedValue()
{
    static const MetaJson value;
    return value;
}

const char hexDigits[] = "0123456789ABCDEF";

// Takes one UTF-16 unit, not one character: a character beyond U+FFFF reaches this as two
// surrogates and gives two escapes. For 0x00DF the four shifts pick 0, 0, D and F.
void appendEscape(QString &out, char16_t unit)
{
    out += QLatin1String("\\u");
    out += QLatin1Char(hexDigits[(unit >> 12) & 0xF]);
    out += QLatin1Char(hexDigits[(unit >> 8) & 0xF]);
    out += QLatin1Char(hexDigits[(unit >> 4) & 0xF]);
    out += QLatin1Char(hexDigits[unit & 0xF]);
}

} // namespace

// Recursive-descent reader of one JSON text into ordered values.
class MetaJsonParser
{
public:
    explicit MetaJsonParser(const QString &text)
        : FText(text)
    {
    }

    // Only white space may follow the value, so "1 2" fails although its first value was read. On
    // failure result may be partly filled and must not be used.
    bool parseDocument(MetaJson &result)
    {
        skipSpace();
        if (!parseValue(result, 0))
            return false;
        skipSpace();
        return FPos == FText.size();
    }

private:
    // Bounds the recursion between parseValue, parseObject and parseArray, so that deeply nested
    // text is refused instead of using up the stack.
    static constexpr int MaxDepth = 256;

    bool atEnd() const { return FPos >= FText.size(); }
    // The 0 at the end of the text matches none of the characters the callers look for, so they
    // need no end test of their own before comparing.
    char16_t peek() const { return atEnd() ? 0 : FText.at(FPos).unicode(); }

    void skipSpace()
    {
        while (!atEnd()) {
            const char16_t c = peek();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
            ++FPos;
        }
    }

    // On a mismatch FPos stays where the comparison stopped. That is harmless, as a false result
    // ends the whole parse and there is no backtracking.
    bool expectWord(const char *word)
    {
        for (const char *p = word; *p; ++p) {
            if (peek() != char16_t(*p))
                return false;
            ++FPos;
        }
        return true;
    }

    bool parseValue(MetaJson &out, int depth)
    {
        if (depth > MaxDepth)
            return false;
        switch (peek()) {
        case '{':
            return parseObject(out, depth);
        case '[':
            return parseArray(out, depth);
        case '"': {
            QString text;
            if (!parseString(text))
                return false;
            out = MetaJson(text);
            return true;
        }
        case 't':
            // The value is set before the word is checked; if the word turns out wrong, the false
            // result makes parse drop it.
            out = MetaJson(true);
            return expectWord("true");
        case 'f':
            out = MetaJson(false);
            return expectWord("false");
        case 'n':
            out = MetaJson(nullptr);
            return expectWord("null");
        default:
            // Every other character lands here, the end of the text included, and parseNumber
            // refuses it when no digit is found.
            return parseNumber(out);
        }
    }

    bool parseObject(MetaJson &out, int depth)
    {
        ++FPos; // '{'
        out = MetaJson::object();
        skipSpace();
        if (peek() == '}') {
            ++FPos;
            return true;
        }
        for (;;) {
            skipSpace();
            QString name;
            // After a comma the loop comes back to this test, so a trailing comma as in {"a":1,}
            // fails here because '}' is no name.
            if (peek() != '"' || !parseString(name))
                return false;
            skipSpace();
            if (peek() != ':')
                return false;
            ++FPos;
            skipSpace();
            MetaJson value;
            if (!parseValue(value, depth + 1))
                return false;
            // A repeated name keeps the last value, as other JSON readers do.
            out.insert(name, std::move(value));
            skipSpace();
            if (peek() == ',') {
                ++FPos;
                continue;
            }
            if (peek() == '}') {
                ++FPos;
                return true;
            }
            return false;
        }
    }

    bool parseArray(MetaJson &out, int depth)
    {
        ++FPos; // '['
        out = MetaJson::array();
        skipSpace();
        if (peek() == ']') {
            ++FPos;
            return true;
        }
        for (;;) {
            skipSpace();
            MetaJson value;
            // A trailing comma in an array fails here, since parseValue accepts no ']'.
            if (!parseValue(value, depth + 1))
                return false;
            out.append(std::move(value));
            skipSpace();
            if (peek() == ',') {
                ++FPos;
                continue;
            }
            if (peek() == ']') {
                ++FPos;
                return true;
            }
            return false;
        }
    }

    bool parseHex4(char16_t &unit)
    {
        // Checking the length once lets the loop use at() without running past the end.
        if (FPos + 4 > FText.size())
            return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char16_t c = FText.at(FPos++).unicode();
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            // Each digit moves the earlier ones up four bits: "00DF" goes 0, 0, 13, 13 * 16 + 15 =
            // 223.
            unit = char16_t(unit * 16 + digit);
        }
        return true;
    }

    bool parseString(QString &out)
    {
        // Callers have already seen the opening quote, so it is skipped unchecked.
        ++FPos; // '"'
        out.clear();
        const QChar *const data = FText.constData();
        const qsizetype size = FText.size();
        while (!atEnd()) {
            // A run of plain characters goes over in one piece.
            qsizetype end = FPos;
            while (end < size) {
                const char16_t c = data[end].unicode();
                if (c == '"' || c == '\\' || c < 0x20)
                    break;
                ++end;
            }
            out.append(data + FPos, end - FPos);
            FPos = end;
            // The run reached the end of the text without a closing quote.
            if (atEnd())
                return false;
            const char16_t c = FText.at(FPos++).unicode();
            if (c == '"')
                return true;
            // Raw control characters are not allowed inside a JSON string; they have to come as
            // escapes.
            if (c < 0x20)
                return false;
            if (atEnd())
                return false;
            const char16_t e = FText.at(FPos++).unicode();
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += QChar(e);
                break;
            case 'b':
                out += QChar(u'\b');
                break;
            case 'f':
                out += QChar(u'\f');
                break;
            case 'n':
                out += QChar(u'\n');
                break;
            case 'r':
                out += QChar(u'\r');
                break;
            case 't':
                out += QChar(u'\t');
                break;
            case 'u': {
                char16_t unit;
                if (!parseHex4(unit))
                    return false;
                // Appends a single UTF-16 unit. Two escapes that form a surrogate pair therefore
                // join into one character in the string without special handling.
                out += QChar(unit);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    // Checks the JSON number grammar by hand, then converts the matched piece. Text without
    // fraction or exponent is kept as a 64-bit integer where it fits, so large ids keep all their
    // digits; the rest becomes a double.
    bool parseNumber(MetaJson &out)
    {
        const qsizetype start = FPos;
        auto digits = [this] {
            const qsizetype from = FPos;
            while (peek() >= '0' && peek() <= '9')
                ++FPos;
            return FPos > from;
        };
        if (peek() == '-')
            ++FPos;
        // A leading zero stands alone. "012" is read as 0 and the remaining "12" then fails in the
        // caller, which expects a separator or the end.
        if (peek() == '0')
            ++FPos;
        else if (!digits())
            return false;
        bool integral = true;
        if (peek() == '.') {
            ++FPos;
            integral = false;
            if (!digits())
                return false;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++FPos;
            integral = false;
            if (peek() == '+' || peek() == '-')
                ++FPos;
            if (!digits())
                return false;
        }
        const QString text = FText.mid(start, FPos - start);
        if (integral) {
            bool ok = false;
            const qlonglong value = text.toLongLong(&ok);
            // An integer too long for 64 bits falls through and is read as a double, with the loss
            // of precision that brings.
            if (ok) {
                out = MetaJson(int64_t(value));
                return true;
            }
        }
        bool ok = false;
        const double value = QLocale::c().toDouble(text, &ok);
        // Qt reports an overflow such as 1e999 as not ok but returns infinity. It is accepted
        // here, and writeTo later puts null for it.
        if (!ok && !std::isinf(value))
            return false;
        out = MetaJson(value);
        return true;
    }

    // Only a reference: the text must outlive the parser, as it does in MetaJson::parse.
    const QString &FText;
    qsizetype FPos = 0;
};

MetaJson::MetaJson(std::nullptr_t)
    : FKind(Null)
{
}

MetaJson::MetaJson(bool value)
    : FKind(Bool)
    , FBool(value)
{
}

MetaJson::MetaJson(int value)
    : MetaJson(int64_t(value))
{
}

MetaJson::MetaJson(int64_t value)
    : FKind(Number)
    , FIsInt(true)
    , FInt(value)
    , FDouble(double(value))
{
}

// FIsInt stays false even for 3.0; isInteger and toInt64 work out whole numbers from the double
// when asked.
MetaJson::MetaJson(double value)
    : FKind(Number)
    , FDouble(value)
{
}

MetaJson::MetaJson(const QString &value)
    : FKind(String)
    , FText(value)
{
}

// Without this overload a string literal would convert to bool, because C++ prefers the built-in
// pointer conversion to building a QString.
MetaJson::MetaJson(const char *value)
    : MetaJson(QString::fromUtf8(value))
{
}

MetaJson MetaJson::array()
{
    MetaJson result;
    result.FKind = Array;
    return result;
}

MetaJson MetaJson::object()
{
    MetaJson result;
    result.FKind = Object;
    return result;
}

MetaJson MetaJson::parse(const QString &text)
{
    MetaJson result;
    MetaJsonParser parser(text);
    // The parser may have filled result up to the point of failure, so a fresh undefined value is
    // returned.
    if (!parser.parseDocument(result))
        return MetaJson();
    return result;
}

MetaJson MetaJson::fromQJsonValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return MetaJson(nullptr);
    case QJsonValue::Bool:
        return MetaJson(value.toBool());
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Below 2^53 a double holds every whole number exactly, so the value can become an integer
        // without changing. 5.0 becomes the integer 5; 2.5 and larger whole numbers stay doubles.
        if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0)
            return MetaJson(int64_t(d));
        return MetaJson(d);
    }
    case QJsonValue::String:
        return MetaJson(value.toString());
    case QJsonValue::Array: {
        MetaJson result = array();
        const QJsonArray items = value.toArray();
        for (const QJsonValue &item : items)
            result.append(fromQJsonValue(item));
        return result;
    }
    case QJsonValue::Object: {
        MetaJson result = object();
        // toObject returns a temporary; the local copy keeps begin and end on the same living
        // object.
        const QJsonObject members = value.toObject();
        for (auto it = members.begin(); it != members.end(); ++it)
            result.insert(it.key(), fromQJsonValue(it.value()));
        return result;
    }
    case QJsonValue::Undefined:
        break;
    }
    return MetaJson();
}

bool MetaJson::toBool(bool defaultValue) const
{
    // Kinds are not converted into each other: the string "true" or the number 1 gives the
    // default. The other getters behave alike.
    return FKind == Bool ? FBool : defaultValue;
}

double MetaJson::toDouble(double defaultValue) const
{
    return FKind == Number ? FDouble : defaultValue;
}

bool MetaJson::isInteger() const
{
    if (FKind != Number)
        return false;
    if (FIsInt)
        return true;
    // The upper bound is exclusive because 2^63 itself no longer fits, while -2^63 does. NaN fails
    // the first comparison and the infinities fail the range, so the cast in toInt64 stays
    // defined.
    return std::trunc(FDouble) == FDouble && FDouble >= -9223372036854775808.0
        && FDouble < 9223372036854775808.0;
}

int64_t MetaJson::toInt64(int64_t defaultValue) const
{
    if (FKind != Number)
        return defaultValue;
    if (FIsInt)
        return FInt;
    // For a double, 3.0 gives 3, whereas 3.5 gives the default instead of being cut off.
    return isInteger() ? int64_t(FDouble) : defaultValue;
}

QString MetaJson::toString(const QString &defaultValue) const
{
    return FKind == String ? FText : defaultValue;
}

const MetaJson &MetaJson::at(int index) const
{
    if (index < 0 || index >= count())
        return undefinedValue();
    // The reference points into FItems, so adding or removing members or elements can invalidate
    // it.
    return FItems[size_t(index)];
}

QString MetaJson::nameAt(int index) const
{
    // Arrays have items but no names, so the kind must be tested as well as the range.
    if (FKind != Object || index < 0 || index >= count())
        return QString();
    return FNames[size_t(index)];
}

namespace {

// Objects up to this many members are searched in place; larger ones keep an index.
constexpr size_t IndexFrom = 16;

} // namespace

int MetaJson::indexOf(const QString &name) const
{
    if (FKind != Object)
        return -1;
    // An empty index means the object is small, not that it has no members; the search in place
    // follows.
    if (!FIndex.isEmpty())
        return FIndex.value(name, -1);
    for (size_t i = 0; i < FNames.size(); ++i)
        if (FNames[i] == name)
            return int(i);
    return -1;
}

// Keeps the rule that the index is either empty or complete. 15 members leave it empty, 16 fill
// it.
void MetaJson::rebuildIndex()
{
    FIndex.clear();
    if (FNames.size() < IndexFrom)
        return;
    FIndex.reserve(qsizetype(FNames.size()));
    for (size_t i = 0; i < FNames.size(); ++i)
        FIndex.insert(FNames[i], int(i));
}

const MetaJson &MetaJson::value(const QString &name) const
{
    const int index = indexOf(name);
    return index < 0 ? undefinedValue() : FItems[size_t(index)];
}

bool MetaJson::contains(const QString &name) const
{
    // A member that was set to an undefined value counts as missing here, although it keeps its
    // place and is included in count.
    return !value(name).isUndefined();
}

void MetaJson::insert(const QString &name, MetaJson value)
{
    if (FKind == Undefined)
        FKind = Object;
    if (FKind != Object)
        return;
    const int index = indexOf(name);
    if (index >= 0) {
        // The position does not change, so the index remains valid.
        FItems[size_t(index)] = std::move(value);
        return;
    }
    FNames.push_back(name);
    FItems.push_back(std::move(value));
    // The new member is already in both vectors, so its position is the size less one. The 16th
    // member builds the whole index, and from the 17th on single entries are added.
    if (!FIndex.isEmpty())
        FIndex.insert(name, int(FNames.size() - 1));
    else if (FNames.size() >= IndexFrom)
        rebuildIndex();
}

void MetaJson::remove(const QString &name)
{
    const int index = indexOf(name);
    if (index < 0)
        return;
    FNames.erase(FNames.begin() + index);
    FItems.erase(FItems.begin() + index);
    // Erasing moves every later member down by one, which makes the stored positions wrong; going
    // from 16 to 15 members drops the index altogether.
    rebuildIndex();
}

void MetaJson::append(MetaJson value)
{
    if (FKind == Undefined)
        FKind = Array;
    if (FKind == Array)
        FItems.push_back(std::move(value));
}

void AppendJsonString(QString &out, const QString &text)
{
    out += QLatin1Char('"');
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        if (unit == '"')
            out += QLatin1String("\\\"");
        else if (unit == '\\')
            out += QLatin1String("\\\\");
        else if (unit < 32 || unit > 127)
            appendEscape(out, unit);
        else
            out += ch;
    }
    out += QLatin1Char('"');
}

void MetaJson::writeTo(QString &out) const
{
    switch (FKind) {
    case Undefined:
        return;
    case Null:
        out += QLatin1String("null");
        return;
    case Bool:
        out += FBool ? QLatin1String("true") : QLatin1String("false");
        return;
    case Number:
        // Integers are written from FInt, not from the double, which keeps all digits beyond 2^53.
        // Doubles use the shortest text that reads back to the same value, and JSON has no
        // notation for infinity or NaN, hence null.
        if (FIsInt)
            out += QString::number(qlonglong(FInt));
        else if (!std::isfinite(FDouble))
            out += QLatin1String("null");
        else
            out += QString::number(FDouble, 'g', QLocale::FloatingPointShortest);
        return;
    case String:
        AppendJsonString(out, FText);
        return;
    case Array:
        out += QLatin1Char('[');
        for (size_t i = 0; i < FItems.size(); ++i) {
            if (i > 0)
                out += QLatin1Char(',');
            FItems[i].writeTo(out);
        }
        out += QLatin1Char(']');
        return;
    case Object:
        out += QLatin1Char('{');
        for (size_t i = 0; i < FItems.size(); ++i) {
            if (i > 0)
                out += QLatin1Char(',');
            AppendJsonString(out, FNames[i]);
            out += QLatin1Char(':');
            // An undefined value writes nothing by itself, which would leave a name without a
            // value after the colon.
            if (FItems[i].isUndefined())
                out += QLatin1String("null");
            else
                FItems[i].writeTo(out);
        }
        out += QLatin1Char('}');
        return;
    }
}

QString MetaJson::toText() const
{
    QString out;
    writeTo(out);
    return out;
}

namespace {

// The JSON text that Qt's reader turns into what toQJsonValue gives member by member: a member
// set to undefined is left out (a Qt object drops it), an undefined element and a number that
// is no finite value are null.
void writeQtText(const MetaJson &value, QString &out)
{
    switch (value.kind()) {
    case MetaJson::Undefined:
    case MetaJson::Null:
        out += QLatin1String("null");
        return;
    case MetaJson::Bool:
        out += value.toBool() ? QLatin1String("true") : QLatin1String("false");
        return;
    case MetaJson::Number:
        if (value.isInteger())
            out += QString::number(qlonglong(value.toInt64()));
        else if (!std::isfinite(value.toDouble()))
            out += QLatin1String("null");
        else
            out += QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        return;
    case MetaJson::String:
        AppendJsonString(out, value.toString());
        return;
    case MetaJson::Array:
        out += QLatin1Char('[');
        for (int i = 0; i < value.count(); ++i) {
            if (i > 0)
                out += QLatin1Char(',');
            writeQtText(value.at(i), out);
        }
        out += QLatin1Char(']');
        return;
    case MetaJson::Object: {
        out += QLatin1Char('{');
        // The position cannot decide on the comma here, since earlier members may have been
        // skipped: with "a" undefined and "b" 1 the text must be {"b":1}.
        bool first = true;
        for (int i = 0; i < value.count(); ++i) {
            if (value.at(i).isUndefined())
                continue;
            if (!first)
                out += QLatin1Char(',');
            first = false;
            AppendJsonString(out, value.nameAt(i));
            out += QLatin1Char(':');
            writeQtText(value.at(i), out);
        }
        out += QLatin1Char('}');
        return;
    }
    }
}

} // namespace

QJsonValue MetaJson::toQJsonValue() const
{
    switch (FKind) {
    case Undefined:
        return QJsonValue(QJsonValue::Undefined);
    case Null:
        return QJsonValue(QJsonValue::Null);
    case Bool:
        return QJsonValue(FBool);
    case Number:
        return FIsInt ? QJsonValue(qint64(FInt)) : QJsonValue(FDouble);
    case String:
        return QJsonValue(FText);
    case Array: {
        QJsonArray items;
        for (const MetaJson &item : FItems)
            items.append(item.toQJsonValue());
        return items;
    }
    case Object: {
        // QJsonObject keeps its members sorted and moves the later ones on every insert, so
        // a large object goes through Qt's own reader instead, which sorts once.
        if (FItems.size() >= IndexFrom) {
            QString text;
            writeQtText(*this, text);
            QJsonParseError error;
            // The text is plain ASCII because of the escaping, so the conversion to UTF-8 changes
            // nothing in it.
            const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
            // Should Qt refuse the text, the slower loop below still produces the object.
            if (error.error == QJsonParseError::NoError && document.isObject())
                return document.object();
        }
        QJsonObject members;
        for (size_t i = 0; i < FItems.size(); ++i)
            members.insert(FNames[i], FItems[i].toQJsonValue());
        return members;
    }
    }
    return QJsonValue();
}

bool MetaJson::operator==(const MetaJson &other) const
{
    if (FKind != other.FKind)
        return false;
    switch (FKind) {
    case Undefined:
    case Null:
        return true;
    case Bool:
        return FBool == other.FBool;
    case Number:
        // Two integers are compared exactly; any other pair goes by the double, so the integer 3
        // equals 3.0.
        if (FIsInt && other.FIsInt)
            return FInt == other.FInt;
        return FDouble == other.FDouble;
    case String:
        return FText == other.FText;
    case Array:
    case Object:
        // Order counts: {"a":1,"b":2} differs from {"b":2,"a":1}. FIndex is left out because it is
        // derived from FNames.
        return FNames == other.FNames && FItems == other.FItems;
    }
    return false;
}

} // namespace checklists
