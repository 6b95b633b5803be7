#pragma once

#include "platform/rtl/DateTime.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace synchronisation {

// A small text-to-text record with typed accessors and one stored text form: pairs joined
// by "&", key and value joined by "=", both URL-encoded (letters, digits and ! $ ' ( ) * - .
// @ _ stay, a blank is "+", everything else %XX of its UTF-8 bytes). Stored texts must stay
// readable, so this form is fixed. Keys compare case-sensitively and occur once.
class TSyncValues
{
public:
    // Raises platform::rtl::EArgumentException when the key exists.
    void Add(const QString &Key, const QString &Value);
    void AddOrSetValue(const QString &Key, const QString &Value) { FItems.insert(Key, Value); }
    bool ContainsKey(const QString &Key) const { return FItems.contains(Key); }
    bool TryGetValue(const QString &Key, QString &Value) const;
    void Remove(const QString &Key) { FItems.remove(Key); }
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }
    const QMap<QString, QString> &Items() const { return FItems; }

    // The stored value, or Alternative when the key is missing.
    QString AsString(const QString &Key, const QString &Alternative) const;
    // "0" is false, any other text true.
    bool AsBool(const QString &Key, bool Alternative) const;
    // A text that is no integer gives Alternative; a 16-bit read keeps the low 16 bits.
    std::int16_t AsInt16(const QString &Key, std::int16_t Alternative) const;
    std::int32_t AsInt32(const QString &Key, std::int32_t Alternative) const;
    std::int64_t AsInt64(const QString &Key, std::int64_t Alternative) const;
    // Point as decimal separator; a text that is no number raises EConvertError.
    float AsSingle(const QString &Key, float Alternative) const;
    double AsDouble(const QString &Key, double Alternative) const;
    // The compact digit form (yyyymmddhhnnss and its shorter kin); other lengths give -1.
    platform::rtl::TDateTime AsDateTime(
        const QString &Key, platform::rtl::TDateTime Alternative) const;

    void AddBool(const QString &Key, bool Value);
    void AddInt16(const QString &Key, std::int16_t Value);
    void AddInt32(const QString &Key, std::int32_t Value);
    void AddInt64(const QString &Key, std::int64_t Value);
    // At most 15 significant digits, point as decimal separator; a single is widened first.
    void AddSingle(const QString &Key, float Value);
    void AddDouble(const QString &Key, double Value);
    // Fourteen digits yyyymmddhhnnss.
    void AddDateTime(const QString &Key, platform::rtl::TDateTime Value);

    QString Encode() const;
    // Replaces the contents with the pairs of Data. A pair that does not decode as UTF-8
    // escapes is read byte-wise in Windows-1252; a repeated key keeps its first value.
    void Decode(const QString &Data);
    // "key=value" lines, not encoded.
    QStringList ToList() const;

private:
    QMap<QString, QString> FItems;
};

} // namespace synchronisation
