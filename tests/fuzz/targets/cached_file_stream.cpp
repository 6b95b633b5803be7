// The cached file streams the plan files are read and written through, against a plain byte
// array: the input is a program of writes, seeks, reads, size changes and cache switches at
// small cache sizes, so that every cache boundary is crossed. What a stream reads must be
// what was written; the file on disk must hold it after Close; a read-only stream over a view
// window of the file must read that window's bytes.
#include "../FuzzSupport.h"

#include "plan/core/CachedFileStream.h"
#include "platform/rtl/Exception.h"

#include <QFile>

#include <algorithm>

using namespace platform::rtl;
using namespace plan;

namespace {

// Reads the program's bytes one by one; zeros once it is used up.
struct Program
{
    const uint8_t *data;
    size_t size;
    size_t at = 0;

    bool done() const { return at >= size; }
    uint8_t next() { return at < size ? data[at++] : 0; }
};

// What the file holds after the writes so far, and the stream's position.
struct Model
{
    QByteArray bytes;
    std::int64_t position = 0;

    void write(const char *in, qsizetype count)
    {
        if (count <= 0)
            return; // writes nothing, so the file keeps its size
        if (position + count > bytes.size())
            bytes.resize(position + count, '\0');
        std::copy(in, in + count, bytes.begin() + position);
        position += count;
    }
};

void checkRead(TStream &stream, const QByteArray &expected, std::int64_t position, int count)
{
    char buffer[64];
    const std::int64_t n = stream.Read(buffer, count);
    const std::int64_t available = std::max<std::int64_t>(0, expected.size() - position);
    FUZZ_CHECK(n == std::min<std::int64_t>(count, available));
    FUZZ_CHECK(QByteArray(buffer, qsizetype(n)) == expected.mid(position, n));
    FUZZ_CHECK(stream.Position() == position + n);
}

void readWindow(const QString &path, const QByteArray &file, Program &program)
{
    const int cacheSize = 1 + program.next() % 24;
    const bool aligned = program.next() & 1;
    TReadOnlyCachedFileStream stream(path, cacheSize, NoFileHandle, aligned);
    FUZZ_CHECK(stream.Size() == file.size());
    const std::int64_t start = program.next() % (file.size() + 2);
    const std::int64_t length = program.next() % (file.size() + 2);
    try {
        stream.SetViewWindow(start, length);
    } catch (const EAssertionFailed &) {
        FUZZ_CHECK(start + length > file.size());
        return;
    }
    FUZZ_CHECK(start + length <= file.size());
    const QByteArray window = file.mid(start, length);
    for (int step = 0; step < 32 && !program.done(); ++step) {
        const uint8_t op = program.next();
        if (op % 3 == 0) {
            stream.Seek(program.next() % (length + 1), TSeekOrigin::soBeginning);
        } else if (op % 3 == 1) {
            // reads that stay inside the window
            const std::int64_t position = stream.Position();
            const int count = int(std::min<std::int64_t>(1 + op / 4, length - position));
            if (count > 0)
                checkRead(stream, window, position, count);
        } else {
            stream.DisableReadCache();
            const std::int64_t position = stream.Position();
            const int count = int(std::min<std::int64_t>(1 + op / 4, length - position));
            if (count > 0) {
                char buffer[64];
                const std::int64_t n = stream.Read(buffer, count);
                FUZZ_CHECK(n == count);
                FUZZ_CHECK(QByteArray(buffer, qsizetype(n)) == window.mid(position, n));
            }
            stream.EnableReadCache();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Program program { data, size };
    const int cacheSize = 1 + program.next() % 32;
    const int readCacheSize = 1 + program.next() % 32;
    const bool aligned = program.next() & 1;
    const QString path = fuzzsupport::WorkFolder() + QStringLiteral("/cached.bin");

    Model model;
    {
        TWriteCachedFileStream stream(path, cacheSize, readCacheSize, aligned);
        for (int step = 0; step < 64 && !program.done(); ++step) {
            const uint8_t op = program.next();
            switch (op % 6) {
            case 0: {
                char bytes[40];
                const int count = program.next() % 40;
                for (int i = 0; i < count; ++i)
                    bytes[i] = char(program.next());
                FUZZ_CHECK(stream.Write(bytes, count) == count);
                model.write(bytes, count);
                break;
            }
            case 1: {
                const int offset = program.next() - 128;
                const TSeekOrigin origin = TSeekOrigin(op / 6 % 3);
                const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                    : origin == TSeekOrigin::soCurrent                       ? model.position
                                                                             : model.bytes.size();
                try {
                    FUZZ_CHECK(stream.Seek(offset, origin) == base + offset);
                    model.position = base + offset;
                } catch (const EStreamError &) {
                    FUZZ_CHECK(base + offset < 0);
                }
                break;
            }
            case 2: {
                const std::int64_t position = model.position;
                checkRead(stream, model.bytes, position, 1 + op / 6 % 40);
                model.position = stream.Position();
                break;
            }
            case 3: {
                const int newSize = program.next();
                stream.SetSize(newSize);
                model.bytes.resize(newSize, '\0');
                model.position = newSize;
                break;
            }
            case 4:
                stream.DisableReadCache();
                checkRead(stream, model.bytes, model.position, 1 + op / 6 % 40);
                model.position = stream.Position();
                stream.EnableReadCache();
                break;
            default:
                stream.WriteBackCache();
                break;
            }
            FUZZ_CHECK(stream.Position() == model.position);
            FUZZ_CHECK(stream.Size() == model.bytes.size());
        }
        stream.Close();
    }
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    FUZZ_CHECK(file.readAll() == model.bytes);
    file.close();
    readWindow(path, model.bytes, program);
    return 0;
}
