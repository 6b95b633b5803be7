#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <cstdint>

namespace synchronisation {

// How an installation is set up: one server for several workplaces, or a single workplace.
enum TDistribution : uint8_t { CS = 0, Einzelplatz = 1 };
// Sort orders of the register's folder and project lists.
enum TSortierung : uint8_t { tsName = 0, tsErstellDatum = 1, tsAenderungsDatum = 2 };

// The maker's desktop products that share the project register. Only the construction diary
// is served by this library; the others are known to the register by their number.
enum TZokProdukte : int32_t {
    zpProdukt0 = 0,
    zpProdukt1 = 1,
    zpProdukt2 = 2,
    zpProdukt3 = 3,
    zpProdukt4 = 4,
    zpProdukt5 = 5,
    Varnok = 6, // the construction diary
    zpProdukt7 = 7
};

// A product's identity in the register: product, year version and sub-version. Twelve bytes
// in a buffer: the three fields as Integers in this order.
struct TProgKey
{
    TZokProdukte app = TZokProdukte(0);
    int32_t jahr = 0;
    int32_t unterversion = 0;

    void setDefault() { *this = TProgKey(); }
    bool isEqual(const TProgKey &andererKey) const;
    int32_t getCode() const;
    void setCode(int32_t code);
    // The product's display name, with " " and the year when the sub-version is 0.
    QString getKnotenName() const;

    int64_t write(uint8_t *&buffer, int64_t &size) const;
    bool read(const uint8_t *&buffer, int64_t &size);

    bool operator==(const TProgKey &other) const { return isEqual(other); }
};

// The display name of a product as the register shows it.
QString ZokProductName(TZokProdukte app);

// Orders GUIDs by D1 (unsigned 32 bits), D2, D3 (unsigned 16 bits) and then D4 byte by byte.
struct TGuidComparer
{
    static int Compare(const QUuid &left, const QUuid &right);
    static bool Equals(const QUuid &left, const QUuid &right) { return left == right; }
};

struct TProgKeyComparer
{
    static int Compare(const TProgKey &left, const TProgKey &right);
    static bool Equals(const TProgKey &left, const TProgKey &right) { return left.isEqual(right); }
    static int32_t GetHashCode(const TProgKey &value) { return value.getCode(); }
};

inline size_t qHash(const TProgKey &key, size_t seed = 0)
{
    return ::qHash(TProgKeyComparer::GetHashCode(key), seed);
}

} // namespace synchronisation
