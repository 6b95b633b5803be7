/*
 * Encodes and decodes the basic values of the register buffers. The public overloads pass through
 * a few helpers that move the cursor and the remaining size together, and that check the room
 * before they move either. A null buffer turns a write into a pure size count, so a caller can
 * measure first and write in a second pass; for a read it is an error. Failures are raised as
 * EZokWrapperException, so the tryRead overloads return nothing but true.
 */
#include "sync/register/Wrapper.h"

#include <QtEndian>

#include <cstring>

// Doubles, GUID parts and string units are copied in the machine's own byte order, with no
// conversion, so the layout holds on such a platform alone.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the register buffers are little-endian");

namespace synchronisation {

namespace {

const QString unitName = QStringLiteral("uBasisWrapper");
const QString wrapperClass = QStringLiteral("TWrapper");
const QString exceptionClass = QStringLiteral("EZokWrapperException");
const QString prefix = QStringLiteral("WrapperException: ");

// The exception is built for its formatted text and is not thrown.
QString codeText(int code, const QVariantList &args)
{
    return EZokException::CreateFmt(logERR, code, args, unitName, wrapperClass, QString())
        .Message();
}

// Puts the wrapper's own message in place of the code's text: the base keeps the code, the
// level and the place, only the text gets the prefix and the detail.
void setMessage(EZokException &e, const QString &text)
{
    static_cast<platform::rtl::Exception &>(e) = platform::rtl::Exception(text);
}

[[noreturn]] void raiseSize(int code, const char *typeName)
{
    throw EZokWrapperException(code,
        code == WrapperWriteError ? QStringLiteral("write") : QStringLiteral("tryRead"),
        QVariantList { QString::fromLatin1(typeName) });
}

template <typename T>
int64_t writeRaw(uint8_t *&buffer, const T &value, int64_t &size, const char *typeName)
{
    constexpr int64_t n = sizeof(T);
    // Counting mode: size is neither checked nor reduced.
    if (!buffer)
        return n;
    if (size < n)
        raiseSize(WrapperWriteError, typeName);
    // Copied bytewise because the cursor may be unaligned: after a one-byte Boolean the next
    // integer can start at an odd address.
    std::memcpy(buffer, &value, n);
    buffer += n;
    size -= n;
    return n;
}

template <typename T>
void readRaw(const uint8_t *&buffer, T &value, int64_t &size, const char *typeName)
{
    constexpr int64_t n = sizeof(T);
    // Raised before value is touched, so the caller's variable keeps its content on a short
    // buffer.
    if (!buffer || size < n)
        raiseSize(WrapperReadError, typeName);
    std::memcpy(&value, buffer, n);
    buffer += n;
    size -= n;
}

int64_t writeUnits(uint8_t *&buffer, const char16_t *units, int64_t n, int64_t &size)
{
    // The layout is a four-byte unit count, the UTF-16 units and a two-byte zero, so "AB" takes 4
    // + 4 + 2 = 10 bytes.
    const int64_t needed = TWrapper::stringSize(n);
    if (!buffer)
        return needed;
    if (n > INT32_MAX)
        raiseSize(WrapperWriteError, "String");
    if (size < 4)
        raiseSize(WrapperWriteError, "Integer");
    // Both room checks come before the first byte is stored, so no partial string is left behind.
    // For "AB", size 9 leaves 5 < 6 and raises, while size 10 just fits.
    if (size - 4 < 2 * n + 2)
        raiseSize(WrapperWriteError, "String");
    const int32_t count = int32_t(n);
    std::memcpy(buffer, &count, 4);
    // units may be null for an empty string, and memcpy must not get a null pointer even for zero
    // bytes.
    if (n > 0)
        std::memcpy(buffer + 4, units, size_t(2 * n));
    std::memset(buffer + 4 + 2 * n, 0, 2);
    buffer += needed;
    size -= needed;
    return needed;
}

// Reads a string's units into out; see the header for the checks.
void readUnits(const uint8_t *&buffer, std::u16string &out, int64_t &size)
{
    int32_t count = 0;
    readRaw(buffer, count, size, "Integer");
    // The count is already consumed from the caller's view only when the whole string is
    // good, so a failure leaves the buffer where it was.
    buffer -= 4;
    size += 4;
    const int64_t rest = size - 4;
    // Room for the counted units and the terminator; the 64-bit product keeps a huge count from
    // overflowing.
    if (count < 0 || rest < 2 * int64_t(count) + 2)
        raiseSize(WrapperReadError, "String");
    const uint8_t *units = buffer + 4;
    int64_t zeroAt = -1;
    // Steps by whole units, so two zero bytes from neighbouring units do not count as the end: 41
    // 00 00 01 is U+0041 followed by U+0100. An odd last byte is ignored.
    for (int64_t i = 0; i + 1 < rest; i += 2) {
        if (units[i] == 0 && units[i + 1] == 0) {
            zeroAt = i / 2;
            break;
        }
    }
    if (zeroAt < 0)
        throw EZokWrapperException(WrapperReadError, QStringLiteral("tryRead"),
            QVariantList { QStringLiteral("String") },
            QStringLiteral("nicht im allozierten Bereich des Speichers terminiert"));
    // The first zero unit must sit exactly at the count. For count 2, the units A B 0 pass; A 0 B
    // gives 1 and A B C 0 gives 3, and both raise.
    if (zeroAt != count)
        throw EZokWrapperException(WrapperReadError, QStringLiteral("tryRead"),
            QVariantList { QStringLiteral("String") },
            QStringLiteral("angegebene Länge des Strings stimmt nicht mit Länge des "
                           "nullterminierten Strings überein"));
    // out changes after all checks have passed, so a refused string leaves it as it was.
    out.resize(size_t(count));
    if (count > 0)
        std::memcpy(out.data(), units, size_t(2 * int64_t(count)));
    const int64_t used = TWrapper::stringSize(count);
    buffer += used;
    size -= used;
}

} // namespace

EZokWrapperException::EZokWrapperException(int fehlerCode, const QString &methodName)
    : EZokException(logCRIT, fehlerCode, unitName, wrapperClass, methodName)
{
    setMessage(*this, prefix + Message());
}

EZokWrapperException::EZokWrapperException(
    int fehlerCode, const QString &methodName, const QVariantList &args)
    : EZokException(logCRIT, fehlerCode, unitName, wrapperClass, methodName)
{
    // The base was built without args, so the code's text is formatted again with them and
    // replaces the first one.
    setMessage(*this, prefix + codeText(fehlerCode, args));
}

// The constructors with a detail report logERR and the exception's own class name; the two without
// it report logCRIT and the wrapper's.
EZokWrapperException::EZokWrapperException(
    int fehlerCode, const QString &methodName, const QString &detail)
    : EZokException(logERR, fehlerCode, unitName, exceptionClass, methodName)
{
    setMessage(*this, prefix + Message() + QStringLiteral(" (") + detail + QLatin1Char(')'));
}

EZokWrapperException::EZokWrapperException(
    int fehlerCode, const QString &methodName, const QVariantList &args, const QString &detail)
    : EZokException(logERR, fehlerCode, unitName, exceptionClass, methodName)
{
    setMessage(*this,
        prefix + codeText(fehlerCode, args) + QStringLiteral(" (") + detail + QLatin1Char(')'));
}

int64_t TWrapper::write(uint8_t *&buffer, bool value, int64_t &size)
{
    const uint8_t b = value ? 1 : 0;
    return writeRaw(buffer, b, size, "Boolean");
}

int64_t TWrapper::write(uint8_t *&buffer, int32_t value, int64_t &size)
{
    return writeRaw(buffer, qToLittleEndian(value), size, "Integer");
}

int64_t TWrapper::write(uint8_t *&buffer, double value, int64_t &size)
{
    return writeRaw(buffer, value, size, "Double");
}

int64_t TWrapper::write(uint8_t *&buffer, const QUuid &value, int64_t &size)
{
    struct
    {
        // The first three parts go out little-endian and the last eight bytes as they stand: a
        // GUID starting 00112233-4455 begins with the bytes 33 22 11 00 55 44. The size assertion
        // rules out padding between the parts.
        uint32_t d1;
        uint16_t d2;
        uint16_t d3;
        uint8_t d4[8];
    } raw { value.data1, value.data2, value.data3, {} };
    static_assert(sizeof(raw) == 16);
    std::memcpy(raw.d4, value.data4, 8);
    return writeRaw(buffer, raw, size, "TGUID");
}

int64_t TWrapper::write(uint8_t *&buffer, const QString &value, int64_t &size)
{
    return writeUnits(
        buffer, reinterpret_cast<const char16_t *>(value.utf16()), value.size(), size);
}

int64_t TWrapper::write(uint8_t *&buffer, const char16_t *value, int64_t &size)
{
    // A null pointer is written like an empty string; otherwise the length runs to the first zero
    // unit.
    const std::u16string_view view = value ? std::u16string_view(value) : std::u16string_view();
    return writeUnits(buffer, view.data(), int64_t(view.size()), size);
}

bool TWrapper::tryRead(const uint8_t *&buffer, bool &value, int64_t &size)
{
    // Read as a byte first, since a bool may not hold a bit pattern such as 2; any nonzero byte
    // becomes true.
    uint8_t b = 0;
    readRaw(buffer, b, size, "Boolean");
    value = b != 0;
    return true;
}

bool TWrapper::tryRead(const uint8_t *&buffer, int32_t &value, int64_t &size)
{
    readRaw(buffer, value, size, "Integer");
    value = qFromLittleEndian(value);
    return true;
}

bool TWrapper::tryRead(const uint8_t *&buffer, double &value, int64_t &size)
{
    readRaw(buffer, value, size, "Double");
    return true;
}

bool TWrapper::tryReadDateTime(const uint8_t *&buffer, double &value, int64_t &size)
{
    readRaw(buffer, value, size, "TDateTime");
    return true;
}

bool TWrapper::tryRead(const uint8_t *&buffer, QUuid &value, int64_t &size)
{
    uint8_t raw[16];
    readRaw(buffer, raw, size, "TGUID");
    uint32_t d1;
    uint16_t d2, d3;
    // The offsets 0, 4, 6 and 8 mirror the struct that the GUID's write fills.
    std::memcpy(&d1, raw, 4);
    std::memcpy(&d2, raw + 4, 2);
    std::memcpy(&d3, raw + 6, 2);
    value = QUuid(d1, d2, d3, raw[8], raw[9], raw[10], raw[11], raw[12], raw[13], raw[14], raw[15]);
    return true;
}

bool TWrapper::tryRead(const uint8_t *&buffer, QString &value, int64_t &size)
{
    std::u16string units;
    readUnits(buffer, units, size);
    // The units as they are: fromUtf16 would take a leading U+FEFF or U+FFFE for a byte
    // order mark, drop it and swap the bytes of the rest.
    value = QString(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()));
    return true;
}

bool TWrapper::tryRead(const uint8_t *&buffer, std::u16string &value, int64_t &size)
{
    readUnits(buffer, value, size);
    return true;
}

void TWrapper::checkCount(int32_t count, int64_t minElementSize, int64_t size)
{
    // Each element needs at least minElementSize bytes, so 1000 bytes at 110 each allow 9 elements
    // and a count of 10 raises. With a minimum of zero or less, just the sign is checked.
    if (count < 0 || (minElementSize > 0 && int64_t(count) > size / minElementSize))
        raiseSize(WrapperReadError, "Integer");
}

} // namespace synchronisation
