#pragma once

#include <QHash>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <vector>

namespace checklists {

// A JSON value whose objects keep their members in the order in which they were added or
// read. The Meta texts of the checklist database (Columns, PageSetup, row settings, check
// states) are written with a fixed member order and compact, with every character below 32
// and above 127 escaped as \uXXXX in upper-case hex ("Ma\u00DFnahme"); QJsonDocument can do
// neither, so these texts are built and written with this type. A plain value type: copies
// are deep.
class MetaJson
{
public:
    enum Kind : uint8_t { Undefined, Null, Bool, Number, String, Array, Object };

    MetaJson() = default; // undefined: a missing member, a failed parse
    MetaJson(std::nullptr_t);
    MetaJson(bool value);
    MetaJson(int value);
    MetaJson(int64_t value);
    MetaJson(double value);
    MetaJson(const QString &value);
    MetaJson(const char *value);

    static MetaJson array();
    static MetaJson object();

    // Parses a JSON text; an undefined value when the text is not one complete JSON value.
    // Nesting deeper than 256 levels counts as invalid.
    static MetaJson parse(const QString &text);
    // Takes a Qt JSON value over (object members in Qt's order, which is sorted by name).
    static MetaJson fromQJsonValue(const QJsonValue &value);

    Kind kind() const { return FKind; }
    bool isUndefined() const { return FKind == Undefined; }
    bool isNull() const { return FKind == Null; }
    bool isBool() const { return FKind == Bool; }
    bool isNumber() const { return FKind == Number; }
    bool isString() const { return FKind == String; }
    bool isArray() const { return FKind == Array; }
    bool isObject() const { return FKind == Object; }

    bool toBool(bool defaultValue = false) const;
    double toDouble(double defaultValue = 0) const;
    // True when the number has no fraction and fits 64 bits.
    bool isInteger() const;
    int64_t toInt64(int64_t defaultValue = 0) const;
    QString toString(const QString &defaultValue = QString()) const;

    // Arrays and objects: number of elements or members; 0 for every other kind.
    int count() const { return int(FItems.size()); }
    // Array element or object member value by position; an undefined value when out of range.
    const MetaJson &at(int index) const;
    // Object member name by position.
    QString nameAt(int index) const;

    // Object members by name (the first one of that name); undefined when missing or when
    // this is no object.
    const MetaJson &value(const QString &name) const;
    bool contains(const QString &name) const;
    // Object: sets a member; an existing member keeps its place, a new one is appended.
    // Turns an undefined value into an object first; does nothing on other kinds.
    void insert(const QString &name, MetaJson value);
    void remove(const QString &name);
    // Array: appends an element. Turns an undefined value into an array first.
    void append(MetaJson value);

    // Compact text with the escaping described above; an undefined value gives "".
    QString toText() const;
    // A Qt JSON value (for the JSON member helpers of the database layer).
    QJsonValue toQJsonValue() const;

    bool operator==(const MetaJson &other) const;
    bool operator!=(const MetaJson &other) const { return !(*this == other); }

private:
    friend class MetaJsonParser;
    void writeTo(QString &out) const;

    Kind FKind = Undefined;
    bool FBool = false;
    bool FIsInt = false;
    int64_t FInt = 0;
    double FDouble = 0;
    QString FText;
    // Position of a member by name, or -1.
    int indexOf(const QString &name) const;
    void rebuildIndex();

    std::vector<QString> FNames; // object member names, parallel to FItems
    std::vector<MetaJson> FItems; // array elements or object member values
    // Member positions by name, kept for objects with more than a few members so that
    // reading or building a large object stays linear (small objects are searched in place).
    QHash<QString, int> FIndex;
};

// Appends Text as a JSON string literal (quotes included) with the escaping described above.
void AppendJsonString(QString &out, const QString &text);

} // namespace checklists
