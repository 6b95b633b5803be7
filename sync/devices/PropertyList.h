#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <plist/plist.h>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

// Wrappers over the property-list nodes the device library hands out (device values, the
// list of installed apps with their attributes): each reads its node's value into native
// form. A wrapper never frees the node it wraps, except a dictionary made by CreateNew; a
// dictionary owns the wrappers it made for its values, every other wrapper belongs to
// whoever made it. The nodes must outlive their wrappers.
namespace synchronisation::apple::direct {

// The type codes of the wrappers.
inline constexpr std::uint8_t AppleTypeString = 7;
inline constexpr std::uint8_t AppleTypeDictionary = 17;
inline constexpr std::uint8_t AppleTypeArray = 18;
inline constexpr std::uint8_t AppleTypeBoolean = 21;
inline constexpr std::uint8_t AppleTypeNumber = 22;
inline constexpr std::uint8_t AppleTypeData = 23;

// The number kinds a number node reads as: whole numbers as 64-bit integers (4), reals as
// doubles (6).
inline constexpr std::int32_t AppleNumberSInt64 = 4;
inline constexpr std::int32_t AppleNumberFloat64 = 6;

// A number's value: 16-, 32- or 64-bit integer, a double, or none.
using TAppleNumberValue
    = std::variant<std::monostate, std::int16_t, std::int32_t, std::int64_t, double>;

// The value of a number of kind NumType held in the first bytes of Bytes (little-endian, at
// least 16 bytes): 2 Int16; 3, 9 Int32; 4 Int64; 5, 12 a single widened to a double; 6, 13 a
// double. Any other kind raises platform::rtl::ENotSupportedException.
TAppleNumberValue DecodeAppleNumber(std::int32_t NumType, const QByteArray &Bytes);

// The interfaces of the wrappers: what a value says about itself, by kind.
class IAppleObject
{
public:
    virtual ~IAppleObject() = default;
    virtual std::uint8_t ObjectType() const = 0;
};

class IAppleBoolean : public virtual IAppleObject
{
public:
    virtual bool Value() const = 0;
};

class IAppleNumber : public virtual IAppleObject
{
public:
    virtual std::int32_t NumberTyp() const = 0;
    virtual TAppleNumberValue Value() const = 0;
};

class IAppleString : public virtual IAppleObject
{
public:
    virtual const QString &Value() const = 0;
};

class IAppleData : public virtual IAppleObject
{
public:
    virtual std::int32_t Length() const = 0;
    virtual const QByteArray &Value() = 0;
};

class TAppleObject : public virtual IAppleObject
{
public:
    TAppleObject(plist_t Handle, std::uint8_t Type)
        : FHandle(Handle)
        , FType(Type)
    {
    }
    ~TAppleObject() override = default;
    TAppleObject(const TAppleObject &) = delete;
    TAppleObject &operator=(const TAppleObject &) = delete;

    std::uint8_t ObjectType() const override { return FType; }
    plist_t Handle() const { return FHandle; }
    virtual QString ToString() const = 0;

protected:
    plist_t FHandle;
    std::uint8_t FType;
};

class TAppleBoolean : public TAppleObject, public IAppleBoolean
{
public:
    explicit TAppleBoolean(plist_t Handle);
    bool Value() const override { return FValue; }
    QString ToString() const override;

private:
    bool FValue = false;
};

class TAppleNumber : public TAppleObject, public IAppleNumber
{
public:
    explicit TAppleNumber(plist_t Handle);
    std::int32_t NumberTyp() const override { return FNumType; }
    TAppleNumberValue Value() const override { return FValue; }
    QString ToString() const override;

private:
    std::int32_t FNumType = 0;
    TAppleNumberValue FValue;
};

class TAppleString : public TAppleObject, public IAppleString
{
public:
    explicit TAppleString(plist_t Handle);
    const QString &Value() const override { return FValue; }
    QString ToString() const override;

private:
    QString FValue;
};

// Data bytes are copied on the first call of Value.
class TAppleData : public TAppleObject, public IAppleData
{
public:
    explicit TAppleData(plist_t Handle);
    std::int32_t Length() const override { return FLength; }
    const QByteArray &Value() override;
    QString ToString() const override;

private:
    QByteArray FValue;
    bool FLoaded = false;
    std::int32_t FLength = 0;
};

class TAppleArray : public TAppleObject
{
public:
    explicit TAppleArray(plist_t Handle);
    std::int32_t Count() const { return FCount; }
    // A new wrapper for the element, owned by the caller; none outside the array.
    std::unique_ptr<TAppleObject> GetItem(std::int32_t Index) const;
    QString ToString() const override;

private:
    std::int32_t FCount = 0;
};

class TAppleDictionaryValEnumerator;

// Keys are read at creation; a value is wrapped when first asked for and kept.
class TAppleDictionary : public TAppleObject
{
public:
    explicit TAppleDictionary(plist_t Handle);
    ~TAppleDictionary() override;
    // A wrapper around a new empty dictionary node that it owns.
    static std::unique_ptr<TAppleDictionary> CreateNew();

    std::int32_t Count() const { return FCount; }
    // Index 0 to Count - 1 and the keys compare exactly; anything else raises
    // platform::rtl::EArgumentOutOfRangeException.
    const QString &GetKey(std::int32_t Index) const;
    TAppleObject &GetItem(std::int32_t Index);
    TAppleObject &GetItem(const QString &Key);
    bool ContainsKey(const QString &Key) const;
    bool TryGetValue(const QString &Key, TAppleObject *&Value);
    template <class T> bool TryGetValue(const QString &Key, T *&Value)
    {
        TAppleObject *found = nullptr;
        if (!TryGetValue(Key, found))
            return false;
        T *typed = dynamic_cast<T *>(found);
        if (!typed)
            return false;
        Value = typed;
        return true;
    }
    // The value of Key when it is there and of class T, else Default.
    template <class T> T &GetValue(const QString &Key, T &Default)
    {
        T *found = nullptr;
        return TryGetValue(Key, found) ? *found : Default;
    }
    TAppleDictionaryValEnumerator GetEnumerator();
    // One line per pair, for the debugger.
    void DebugPrint();
    QString ToString() const override;

private:
    std::int32_t indexOf(const QString &Key) const;

    std::int32_t FCount = 0;
    QStringList FKeys;
    std::vector<plist_t> FValues;
    std::map<plist_t, std::unique_ptr<TAppleObject>> FPairs;
    bool FNeedRelease = false;
};

// Walks the pairs of a dictionary in key order: MoveNext, then Current.
class TAppleDictionaryValEnumerator
{
public:
    explicit TAppleDictionaryValEnumerator(TAppleDictionary &Dictionary)
        : FDictionary(Dictionary)
    {
    }
    bool MoveNext();
    std::pair<QString, TAppleObject *> Current() const;

private:
    TAppleDictionary &FDictionary;
    std::int32_t FIndex = -1;
};

// The wrapper for the node's kind, owned by the caller: string, dictionary, array, boolean,
// number, and data for every other kind.
std::unique_ptr<TAppleObject> CreateAppleObject(plist_t Handle);
// A new string node, or none for an empty text; the caller hands it to ReleaseCF. Constant
// strings carry only the text's ASCII form.
plist_t CreateCFString(const QString &Text, bool Constant);
// The text as ASCII or UTF-8 bytes, with one zero byte at the end when asked.
QByteArray StringToBytes(const QString &Text, bool ZeroTerminated, bool Ascii);
// The text of a string node; empty for none or another kind.
QString CFStringToString(plist_t Handle);
// Frees the node and clears the variable; none does nothing.
void ReleaseCF(plist_t &Handle);

// The pairs of a dictionary node in its order. A damaged list can hold a pair whose key is
// no key (libplist's binary reader lets that pass, and its own lookups stop the process on
// it): such pairs are left out. Nothing for none or another kind of node.
std::vector<std::pair<QByteArray, plist_t>> DictionaryPairs(plist_t Dictionary);
// The value of the first pair with exactly that key, read as DictionaryPairs does; none
// when it is not there.
plist_t DictionaryItem(plist_t Dictionary, const char *Key);

// A list that came from outside, rewritten so that every text and key holds exactly what its
// length says: libplist's binary reader keeps keys with NUL characters inside, on which its
// own key reading stops the process. Takes the node and gives the new one (none for none).
plist_t NormalisedPropertyList(plist_t Node);

// A node with its ownership: frees it when it goes.
struct PlistDeleter
{
    void operator()(plist_t Node) const
    {
        if (Node)
            plist_free(Node);
    }
};
using TPlistPtr = std::unique_ptr<void, PlistDeleter>;

} // namespace synchronisation::apple::direct
