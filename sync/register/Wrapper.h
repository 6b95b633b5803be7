#pragma once

#include "sync/utils/ZokException.h"

#include <QString>
#include <QUuid>
#include <QVariantList>

#include <cstdint>
#include <vector>

namespace synchronisation {

// Error of the flat buffers: code 1220 when a value does not fit the room left for writing,
// code 1230 when a buffer holds fewer bytes than the value read from it needs, or a string
// that is not terminated where its count says.
class EZokWrapperException : public EZokException
{
public:
    EZokWrapperException(int fehlerCode, const QString &methodName);
    EZokWrapperException(int fehlerCode, const QString &methodName, const QVariantList &args);
    EZokWrapperException(int fehlerCode, const QString &methodName, const QString &detail);
    EZokWrapperException(
        int fehlerCode, const QString &methodName, const QVariantList &args, const QString &detail);
};

constexpr int WrapperWriteError = 1220;
constexpr int WrapperReadError = 1230;

// The typed writer and reader of the flat buffers the register library exchanges. A buffer is
// a pointer and the bytes left; every write or read advances the pointer and lowers the size.
// Numbers are little-endian; a string is its 32-bit count, the UTF-16LE units and a zero unit.
// write with a null buffer only returns the bytes the value needs. tryRead never returns
// false: a short buffer raises code 1230, and no read looks beyond the bytes left.
class TWrapper
{
public:
    TWrapper() = delete;

    static int64_t write(uint8_t *&buffer, bool value, int64_t &size);
    static int64_t write(uint8_t *&buffer, int32_t value, int64_t &size);
    static int64_t write(uint8_t *&buffer, double value, int64_t &size);
    static int64_t write(uint8_t *&buffer, const QUuid &value, int64_t &size);
    static int64_t write(uint8_t *&buffer, const QString &value, int64_t &size);
    static int64_t write(uint8_t *&buffer, const char16_t *value, int64_t &size);
    // A narrow literal would otherwise be taken for a Boolean.
    static int64_t write(uint8_t *&buffer, const char *value, int64_t &size) = delete;

    static bool tryRead(const uint8_t *&buffer, bool &value, int64_t &size);
    static bool tryRead(const uint8_t *&buffer, int32_t &value, int64_t &size);
    static bool tryRead(const uint8_t *&buffer, double &value, int64_t &size);
    // A date-time: the same eight bytes as a double, named apart in the error.
    static bool tryReadDateTime(const uint8_t *&buffer, double &value, int64_t &size);
    static bool tryRead(const uint8_t *&buffer, QUuid &value, int64_t &size);
    static bool tryRead(const uint8_t *&buffer, QString &value, int64_t &size);
    static bool tryRead(const uint8_t *&buffer, std::u16string &value, int64_t &size);

    // Bytes a string of n code units takes.
    static int64_t stringSize(int64_t n) { return 4 + 2 * n + 2; }
    // Raises code 1230 for a list count that is negative or promises more elements of at
    // least minElementSize bytes than the bytes left hold, before anything is reserved.
    static void checkCount(int32_t count, int64_t minElementSize, int64_t size);
};

// A buffer of exactly the size the writer reports, then written by it. write has the shape of
// the records' write (buffer, size) -> bytes.
template <typename Write> std::vector<uint8_t> WrapperBytes(Write write)
{
    uint8_t *none = nullptr;
    int64_t unused = 0;
    const int64_t n = write(none, unused);
    std::vector<uint8_t> bytes(size_t(n > 0 ? n : 0));
    uint8_t *p = bytes.data();
    int64_t size = int64_t(bytes.size());
    if (size > 0)
        write(p, size);
    return bytes;
}

template <typename Record> std::vector<uint8_t> RecordBytes(const Record &value)
{
    return WrapperBytes([&](uint8_t *&p, int64_t &size) { return value.write(p, size); });
}

inline std::vector<uint8_t> TextBytes(const QString &value)
{
    return WrapperBytes(
        [&](uint8_t *&p, int64_t &size) { return TWrapper::write(p, value, size); });
}

} // namespace synchronisation
