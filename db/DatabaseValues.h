#pragma once

#include "db/DatabaseTypes.h"

#include "platform/rtl/DateTime.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

namespace db {

class TDatabaseQuery;
struct TDatabaseParam;

// Kind of statement a cached statement is for.
enum TDatabaseAction : uint8_t { dbaSelect, dbaInsert, dbaUpdate, dbaRemove };

// Column names with typed values for TDatabaseHandler::Insert and Update. Column names are
// compared exactly (Name and NAME are two columns); the list keeps the order in which columns
// were first added, and statements bind every entry by the position or name that the same
// order gave it. Not guarded: one thread fills and hands it over at a time.
class TDatabaseValues
{
public:
    enum TValueType : uint8_t {
        dbvtAuto = 0,
        dbvtText = 1,
        dbvtInt32 = 2,
        dbvtInt64 = 3,
        dbvtDateTime = 4,
        dbvtBool = 5,
        dbvtSingle = 6,
        dbvtDouble = 7,
        dbvtNull = 8,
        dbvtBlob = 9,
        dbvtMemo = 10,
        dbvtBlobAnsi = 11,
        dbvtMemoAnsi = 12,
        dbvtBlobPath = 13,
        dbvtMemoPath = 14,
    };

    // One entry; Idx and Par are the position and name of its parameter in the last
    // statement built from the list.
    class TValueItem
    {
    public:
        TValueType VType = dbvtNull;
        QVariant Value = VarNull();
        int32_t Idx = -1;
        QString Par;

        // Binds the value to a parameter of the query by position (as Update does) or by
        // name (as Insert does).
        void Bind(TDatabaseQuery &Query, int Index) const;
        void Bind(TDatabaseQuery &Query, const QString &Name) const;

    private:
        friend class TDatabaseHandler;
        // Binds as by name, to the parameter at Index (Insert knows where its names are).
        void bindNamed(TDatabaseQuery &Query, int Index) const;
        // Where bindNamed would store the value as it is held: sets the parameter's data type
        // as bindNamed does and returns the held value, which the statement then reads in
        // place of the parameter's own. Null for values that bindNamed converts.
        const QVariant *bindInPlace(TDatabaseParam &Param) const;
    };

    using TPair = std::pair<QString, QVariant>;

    // Enumerator over (column name, value) pairs.
    class TItemEnumerator
    {
    public:
        explicit TItemEnumerator(const TDatabaseValues &Values)
            : FValues(Values)
        {
        }
        bool MoveNext();
        const TPair &Current() const { return FCurrent; }

    private:
        const TDatabaseValues &FValues;
        int FBase = -1;
        TPair FCurrent;
    };

    explicit TDatabaseValues(bool AllowNull = true);

    int Count() const { return int(FOrder.size()); }
    void Add(const QString &Field, const QString &Value);
    void Add(const QString &Field, const char *Value) { Add(Field, QString::fromUtf8(Value)); }
    void Add(const QString &Field, int Value);
    void Add(const QString &Field, long Value) { Add(Field, static_cast<long long>(Value)); }
    void Add(const QString &Field, long long Value);
    void Add(const QString &Field, float Value);
    void Add(const QString &Field, double Value);
    void Add(const QString &Field, bool Value);
    // A date-time (a plain double would be taken as a float).
    void AddDateTime(const QString &Field, platform::rtl::TDateTime Value);
    void AddVariant(const QString &Field, const QVariant &Value);
    void AddNull(const QString &Field);
    void AddBlobText(const QString &Field, const QString &Value, bool TreatAsAnsi);
    void AddMemoText(const QString &Field, const QString &Value, bool TreatAsAnsi);
    void AddBlobPath(const QString &Field, const QString &FilePath);
    void AddMemoPath(const QString &Field, const QString &FilePath);

    // The entry's value (the NULL variant for a NULL entry), or an empty variant.
    QVariant Items(const QString &Key) const;
    void SetItems(const QString &Key, const QVariant &Value) { AddVariant(Key, Value); }

    void Clear();
    TItemEnumerator GetEnumerator() const { return TItemEnumerator(*this); }
    QString ToDebugString() const;

    // Entries in order.
    const QString &Name(int Index) const { return FOrder[Index]; }
    TValueItem &Item(int Index) { return *FItemList[size_t(Index)]; }
    const TValueItem &Item(int Index) const { return *FItemList[size_t(Index)]; }
    TValueItem *Find(const QString &Field);

    bool AllowNull() const { return FNullAllow; }
    // Changes whenever the names or their order change: two lists with the same stamp hold
    // the same names in the same order.
    uint64_t Layout() const { return FLayout; }

private:
    TValueItem &entry(const QString &Field)
    {
        // Lists are usually filled in the same order again: the hint is checked first.
        const int count = int(FItemList.size());
        if (FHint < count && SameText(FOrder.at(FHint), Field)) {
            TValueItem &item = *FItemList[size_t(FHint)];
            FHint = FHint + 1 < count ? FHint + 1 : 0;
            return item;
        }
        return findOrAdd(Field);
    }
    TValueItem &findOrAdd(const QString &Field);
    // The entry's position, or -1.
    int indexOf(const QString &Field) const;
    void set(const QString &Field, TValueType type, QVariant value);
    // Sets an entry to a value that cannot be NULL.
    template <typename T> void put(const QString &Field, TValueType type, const T &value);

    // Up to this many entries a name is looked for along the list; beyond it, by FIndex.
    static constexpr int LinearLookupLimit = 24;

    // The entries in order, their names, and each name's position (empty while the list
    // holds no more than LinearLookupLimit entries).
    std::vector<std::unique_ptr<TValueItem>> FItemList;
    QList<QString> FOrder;
    QHash<QString, int> FIndex;
    // Where the next Add most likely goes: lists are usually filled in the same order again.
    int FHint = 0;
    uint64_t FLayout;
    bool FNullAllow;
};

} // namespace db
