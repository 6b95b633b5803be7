/*
 * Reads and builds libplist property lists through typed wrapper objects. CreateAppleObject picks
 * the wrapper for a node's kind, and arrays and dictionaries call it for their members when these
 * are asked for. The wrappers borrow their nodes, so the tree must outlive them; a dictionary from
 * CreateNew owns its node and frees it. Counts, keys and plain values are read at construction,
 * while the bytes of a data node are copied on first use. The free functions at the end convert
 * text, walk dictionaries and release trees.
 */
#include "sync/devices/PropertyList.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/RegionalSettings.h"
#include "sync/core/StreamPrimitives.h"

#include <QtDebug>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace synchronisation::apple::direct {

namespace {

bool isType(plist_t Node, plist_type Type)
{
    return Node && plist_get_node_type(Node) == Type;
}

[[noreturn]] void outOfRange()
{
    throw platform::rtl::EArgumentOutOfRangeException(QStringLiteral("Argument out of range"));
}

// A length the 32-bit counts of the wrappers can hold.
std::int32_t clampedCount(std::uint64_t Count)
{
    // A count of 3,000,000,000 becomes 2,147,483,647 instead of wrapping to a negative number.
    return Count > std::uint64_t(std::numeric_limits<std::int32_t>::max())
        ? std::numeric_limits<std::int32_t>::max()
        : std::int32_t(Count);
}

} // namespace

// A single is widened, so the value holds each float kind as a double, and ToString reads it back
// as one. Kinds outside the table throw.
TAppleNumberValue DecodeAppleNumber(std::int32_t NumType, const QByteArray &Bytes)
{
    switch (NumType) {
    case 2:
        return BytesToInt16(Bytes);
    case 3:
    case 9:
        return BytesToInt32(Bytes);
    case 4:
        return BytesToInt64(Bytes);
    case 5:
    case 12:
        return double(BytesToSingle(Bytes));
    case 6:
    case 13:
        return BytesToDouble(Bytes);
    default:
        throw platform::rtl::ENotSupportedException(
            QStringLiteral("CFNumberType not implemented: "));
    }
}

TAppleBoolean::TAppleBoolean(plist_t Handle)
    : TAppleObject(Handle, AppleTypeBoolean)
{
    if (isType(Handle, PLIST_BOOLEAN)) {
        std::uint8_t value = 0;
        plist_get_bool_val(Handle, &value);
        FValue = value != 0;
    }
}

QString TAppleBoolean::ToString() const
{
    return FValue ? QStringLiteral("[Boolean: True]") : QStringLiteral("[Boolean: False]");
}

TAppleNumber::TAppleNumber(plist_t Handle)
    : TAppleObject(Handle, AppleTypeNumber)
{
    if (!Handle)
        return;
    // The node's value in the 16-byte form of its kind, then read by the kind's table.
    QByteArray buffer(16, '\0');
    if (isType(Handle, PLIST_REAL)) {
        FNumType = AppleNumberFloat64;
        double value = 0;
        plist_get_real_val(Handle, &value);
        std::memcpy(buffer.data(), &value, sizeof value);
    } else if (isType(Handle, PLIST_UINT)) {
        FNumType = AppleNumberSInt64;
        std::uint64_t value = 0;
        plist_get_uint_val(Handle, &value);
        std::memcpy(buffer.data(), &value, sizeof value);
    } else {
        // Kind 0 is not in the table, so for a node that is no number DecodeAppleNumber throws and
        // the object is not built.
        FNumType = 0;
    }
    FValue = DecodeAppleNumber(FNumType, buffer);
}

QString TAppleNumber::ToString() const
{
    const platform::rtl::TFormatSettings fs = platform::rtl::RegionalSettings();
    switch (FNumType) {
    case 2:
        return QStringLiteral("[Int16: %1]").arg(std::get<std::int16_t>(FValue));
    case 3:
    case 9:
        return QStringLiteral("[Int32: %1]").arg(std::get<std::int32_t>(FValue));
    case 4:
        return QStringLiteral("[Int64: %1]").arg(std::get<std::int64_t>(FValue));
    case 5:
    case 12:
        // Seven digits are about what a single holds: its 0.1, widened to a double, is
        // 0.10000000149 and would otherwise show the stray digits.
        return QStringLiteral("[Single: %1]")
            .arg(platform::rtl::FloatToStrF(
                std::get<double>(FValue), platform::rtl::TFloatFormat::ffGeneral, 7, 0, fs));
    case 6:
    case 13:
        return QStringLiteral("[Double: %1]")
            .arg(platform::rtl::FloatToStr(std::get<double>(FValue), fs));
    default:
        break;
    }
    const QString head = QStringLiteral("[Number(%1): ").arg(FType);
    QString text;
    if (const auto *i = std::get_if<std::int64_t>(&FValue))
        text = QString::number(*i);
    else if (const auto *d = std::get_if<double>(&FValue))
        text = platform::rtl::FloatToStr(*d, fs);
    else
        return head + QStringLiteral("Fehler]");
    return head + text + QStringLiteral("]");
}

TAppleString::TAppleString(plist_t Handle)
    : TAppleObject(Handle, AppleTypeString)
    , FValue(CFStringToString(Handle))
{
}

QString TAppleString::ToString() const
{
    return QStringLiteral("[String: '") + FValue + QStringLiteral("']");
}

TAppleData::TAppleData(plist_t Handle)
    : TAppleObject(Handle, AppleTypeData)
{
    if (isType(Handle, PLIST_DATA)) {
        std::uint64_t length = 0;
        // Only the length is taken here; Value fetches the bytes, so the node must still be alive
        // at its first call.
        plist_get_data_ptr(Handle, &length);
        FLength = clampedCount(length);
    } else {
        // A node of another kind has no bytes to fetch, so Value returns its empty array without
        // touching the handle.
        FLoaded = true;
    }
}

const QByteArray &TAppleData::Value()
{
    if (!FLoaded) {
        std::uint64_t length = 0;
        const char *bytes = plist_get_data_ptr(FHandle, &length);
        FValue
            = QByteArray(bytes, qsizetype(std::min<std::uint64_t>(length, std::uint64_t(FLength))));
        FLoaded = true;
    }
    return FValue;
}

QString TAppleData::ToString() const
{
    return QStringLiteral("[Data: %1 Bytes]").arg(FLength);
}

TAppleArray::TAppleArray(plist_t Handle)
    : TAppleObject(Handle, AppleTypeArray)
{
    if (isType(Handle, PLIST_ARRAY))
        FCount = clampedCount(plist_array_get_size(Handle));
}

// Each call makes a new wrapper that belongs to the caller, while the node stays the array's. An
// index outside the array gives null, unlike the dictionary's GetItem, which throws.
std::unique_ptr<TAppleObject> TAppleArray::GetItem(std::int32_t Index) const
{
    if (Index < 0 || Index >= FCount)
        return nullptr;
    plist_t item = plist_array_get_item(FHandle, std::uint32_t(Index));
    return item ? CreateAppleObject(item) : nullptr;
}

QString TAppleArray::ToString() const
{
    return QStringLiteral("[Array: %1 Items]").arg(FCount);
}

TAppleDictionary::TAppleDictionary(plist_t Handle)
    : TAppleObject(Handle, AppleTypeDictionary)
{
    if (!isType(Handle, PLIST_DICT))
        return;
    // This is a snapshot: FKeys and FValues share their index, and entries added to the node later
    // do not show up here.
    for (auto &[key, value] : DictionaryPairs(Handle)) {
        FKeys.append(QString::fromUtf8(key));
        FValues.push_back(value);
    }
    FCount = clampedCount(FValues.size());
}

TAppleDictionary::~TAppleDictionary()
{
    // The wrappers point into the tree that ReleaseCF frees, so they go first.
    FPairs.clear();
    if (FNeedRelease)
        ReleaseCF(FHandle);
}

std::unique_ptr<TAppleDictionary> TAppleDictionary::CreateNew()
{
    auto dictionary = std::make_unique<TAppleDictionary>(plist_new_dict());
    dictionary->FNeedRelease = true;
    return dictionary;
}

const QString &TAppleDictionary::GetKey(std::int32_t Index) const
{
    if (Index < 0 || Index >= FCount)
        outOfRange();
    return FKeys[Index];
}

// A wrapper is made on first access and kept by its node, so the same index gives the same object
// again. The reference lasts as long as the dictionary.
TAppleObject &TAppleDictionary::GetItem(std::int32_t Index)
{
    if (Index < 0 || Index >= FCount)
        outOfRange();
    plist_t value = FValues[std::size_t(Index)];
    auto found = FPairs.find(value);
    if (found == FPairs.end())
        found = FPairs.emplace(value, CreateAppleObject(value)).first;
    return *found->second;
}

TAppleObject &TAppleDictionary::GetItem(const QString &Key)
{
    const std::int32_t index = indexOf(Key);
    if (index < 0)
        outOfRange();
    return GetItem(index);
}

bool TAppleDictionary::ContainsKey(const QString &Key) const
{
    return indexOf(Key) >= 0;
}

// Asks without throwing: for a missing key Value keeps what it had. The object found stays owned
// by the dictionary.
bool TAppleDictionary::TryGetValue(const QString &Key, TAppleObject *&Value)
{
    const std::int32_t index = indexOf(Key);
    if (index < 0)
        return false;
    Value = &GetItem(index);
    return true;
}

TAppleDictionaryValEnumerator TAppleDictionary::GetEnumerator()
{
    return TAppleDictionaryValEnumerator(*this);
}

void TAppleDictionary::DebugPrint()
{
    for (std::int32_t i = 0; i < FCount; ++i)
        qDebug().noquote() << QStringLiteral("--- ") + FKeys[i] + QStringLiteral(" = ")
                + GetItem(i).ToString() + QStringLiteral(" --- ");
}

QString TAppleDictionary::ToString() const
{
    return QStringLiteral("[Dictionary: %1 Pairs]").arg(FCount);
}

// Exact, case-sensitive search from the front; a missing key gives -1, which the callers test for.
std::int32_t TAppleDictionary::indexOf(const QString &Key) const
{
    return std::int32_t(FKeys.indexOf(Key));
}

bool TAppleDictionaryValEnumerator::MoveNext()
{
    // With two entries, moving on from index 1 gives 2 and false; a further call leaves it at 2.
    // Current may be read only after a true, since GetKey throws for an index outside the entries.
    if (FIndex >= FDictionary.Count())
        return false;
    ++FIndex;
    return FIndex < FDictionary.Count();
}

std::pair<QString, TAppleObject *> TAppleDictionaryValEnumerator::Current() const
{
    return { FDictionary.GetKey(FIndex), &FDictionary.GetItem(FIndex) };
}

std::unique_ptr<TAppleObject> CreateAppleObject(plist_t Handle)
{
    // Null and kinds without a wrapper of their own, such as dates, end as TAppleData, so the
    // result is never null.
    switch (Handle ? plist_get_node_type(Handle) : PLIST_NONE) {
    case PLIST_STRING:
        return std::make_unique<TAppleString>(Handle);
    case PLIST_DICT:
        return std::make_unique<TAppleDictionary>(Handle);
    case PLIST_ARRAY:
        return std::make_unique<TAppleArray>(Handle);
    case PLIST_BOOLEAN:
        return std::make_unique<TAppleBoolean>(Handle);
    case PLIST_UINT:
    case PLIST_REAL:
        return std::make_unique<TAppleNumber>(Handle);
    default:
        return std::make_unique<TAppleData>(Handle);
    }
}

plist_t CreateCFString(const QString &Text, bool Constant)
{
    // Empty text gives null, not an empty string node, so callers must expect it. Otherwise the
    // caller owns the new node.
    if (Text.isEmpty())
        return nullptr;
    return plist_new_string(StringToBytes(Text, true, Constant).constData());
}

QByteArray StringToBytes(const QString &Text, bool ZeroTerminated, bool Ascii)
{
    QByteArray bytes = Ascii ? Text.toLatin1() : Text.toUtf8();
    if (Ascii) {
        for (char &c : bytes) {
            // An "é" is 0xE9 in Latin-1, above 0x7F, and so becomes "?".
            if (static_cast<unsigned char>(c) > 0x7F)
                c = '?';
        }
    }
    // The terminator counts in the size: "ab" gives 3 bytes.
    if (ZeroTerminated)
        bytes.append('\0');
    return bytes;
}

QString CFStringToString(plist_t Handle)
{
    if (!isType(Handle, PLIST_STRING))
        return {};
    std::uint64_t length = 0;
    const char *text = plist_get_string_ptr(Handle, &length);
    return text ? QString::fromUtf8(text, qsizetype(length)) : QString();
}

// The keys are copies, but the values are borrowed and last only as long as the dictionary. A node
// of another kind gives no pairs.
std::vector<std::pair<QByteArray, plist_t>> DictionaryPairs(plist_t Dictionary)
{
    std::vector<std::pair<QByteArray, plist_t>> pairs;
    if (!isType(Dictionary, PLIST_DICT))
        return pairs;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(Dictionary, &iter);
    if (!iter)
        return pairs;
    for (;;) {
        // Values only: asking for the key would check its kind with an assertion.
        plist_t value = nullptr;
        plist_dict_next_item(Dictionary, iter, nullptr, &value);
        if (!value)
            break;
        const plist_t key = plist_dict_item_get_key(value);
        if (!isType(key, PLIST_KEY))
            continue;
        char *text = nullptr;
        plist_get_key_val(key, &text);
        if (text)
            pairs.emplace_back(QByteArray(text), value);
        std::free(text);
    }
    std::free(iter);
    return pairs;
}

// Returns the first match, still owned by the dictionary, or null. Each call reads all pairs
// afresh, so several lookups cost less over one DictionaryPairs.
plist_t DictionaryItem(plist_t Dictionary, const char *Key)
{
    for (const auto &[key, value] : DictionaryPairs(Dictionary)) {
        if (key == Key)
            return value;
    }
    return nullptr;
}

// Takes over Node, which is gone after the call even on failure, and returns a new tree read back
// from its XML. Null means that there was no node or that the XML could not be written or read;
// otherwise the caller owns the result.
plist_t NormalisedPropertyList(plist_t Node)
{
    if (!Node)
        return nullptr;
    char *xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(Node, &xml, &length);
    plist_free(Node);
    plist_t result = nullptr;
    if (xml)
        plist_from_xml(xml, length, &result);
    std::free(xml);
    return result;
}

// The caller's pointer is set to null, so a second call does nothing; copies of it kept elsewhere
// must not be used any more.
void ReleaseCF(plist_t &Handle)
{
    if (Handle) {
        plist_free(Handle);
        Handle = nullptr;
    }
}

} // namespace synchronisation::apple::direct
