/*
 * Plays the app's side of the file protocol on byte arrays alone, without a connection.
 * AnswerRequest reads the kind byte, takes the arguments in order through a Reader, works on the
 * real files below the given folder and builds the reply from the header, number and stamp
 * helpers. Nothing is kept in memory between requests: what one request writes, a later one finds
 * only in the folder. Numbers are little-endian in both directions, and a text is a 4-byte length
 * followed by UTF-8.
 */
#include "FakeAppFilesSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace fakeapp {

namespace {

// Reads the request's values in order; a short request reads as empty values.
class Reader
{
public:
    explicit Reader(const QByteArray &Bytes)
        : FBytes(Bytes)
    {
    }
    // Past the end this gives 0 and leaves the position alone, so numbers cut short are filled up
    // with zero bytes.
    std::uint8_t Byte() { return FPos < FBytes.size() ? std::uint8_t(FBytes.at(FPos++)) : 0; }
    std::int64_t Int(int Size)
    {
        std::uint64_t value = 0;
        for (int i = 0; i < Size; ++i)
            value |= std::uint64_t(Byte()) << (8 * i);
        // A 4-byte value needs its sign extended: FF FF FF FF is to read as -1, not 4294967295.
        // Eight bytes already fill the whole value.
        if (Size == 4)
            return std::int32_t(std::uint32_t(value));
        return std::int64_t(value);
    }
    QByteArray Bytes(std::int64_t Count)
    {
        // mid returns fewer bytes when the request ends early, so the position advances by what
        // was really taken, not by Count.
        const QByteArray part = FBytes.mid(FPos, Count);
        FPos += part.size();
        return part;
    }
    QString Text() { return QString::fromUtf8(Bytes(Int(4))); }

private:
    QByteArray FBytes;
    qsizetype FPos = 0;
};

QString pathIn(const QString &Folder, const QString &Path)
{
    // The leading slash has to go because QDir::filePath returns an absolute path unchanged and
    // would ignore Folder. "/Images/a.jpg" becomes "Images/a.jpg" below Folder.
    return QDir(Folder).filePath(QDir::cleanPath(Path).remove(0, Path.startsWith(u'/') ? 1 : 0));
}

QByteArray stampOf(const QString &File)
{
    // lastModified is in local time, so the stamp carries local clock values, cut to whole
    // seconds.
    const QDateTime t = QFileInfo(File).lastModified();
    return TimeStampBytes(t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
        t.time().minute(), t.time().second());
}

} // namespace

QByteArray OkHeader(std::uint8_t Kind)
{
    return QByteArray(1, char(Kind)) + QByteArray(1, '\1');
}

QByteArray Int64Bytes(std::int64_t Value)
{
    QByteArray bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[i] = char((std::uint64_t(Value) >> (8 * i)) & 0xFF);
    return bytes;
}

static QByteArray int32Bytes(std::int32_t Value)
{
    // The low four bytes come first, so cutting the 8-byte form also holds for negative values.
    return Int64Bytes(Value).left(4);
}

QByteArray ErrorAnswer(
    std::uint8_t Kind, std::int32_t Code, const QByteArray &Desc, const QByteArray &Text)
{
    // The code follows the kind and a zero ok byte. Below 2 the answer ends there, after 6 bytes,
    // and Desc and Text are dropped. With code 2, "Upload" and "not written", it has 6 + 4 + 6 + 4
    // + 11 = 31 bytes.
    QByteArray answer = QByteArray(1, char(Kind)) + QByteArray(1, '\0') + int32Bytes(Code);
    if (Code >= 2)
        answer += int32Bytes(std::int32_t(Desc.size())) + Desc
            + int32Bytes(std::int32_t(Text.size())) + Text;
    return answer;
}

QByteArray TimeStampBytes(int Year, int Month, int Day, int Hour, int Minute, int Second)
{
    QByteArray bytes(2, '\0');
    // Low byte first: 2024 is 0x07E8 and goes out as E8 07.
    bytes[0] = char(Year & 0xFF);
    bytes[1] = char((Year >> 8) & 0xFF);
    for (int part : { Month, Day, Hour, Minute, Second })
        bytes += char(part);
    return bytes;
}

std::uint8_t RequestKind(const QByteArray &Request)
{
    return Reader(Request).Byte();
}

QString RequestPath(const QByteArray &Request)
{
    Reader reader(Request);
    reader.Byte();
    return reader.Text();
}

QByteArray AnswerRequest(const QByteArray &Request, const QString &Folder)
{
    Reader reader(Request);
    const std::uint8_t kind = reader.Byte();
    switch (kind) {
    case 2: {
        const QString file = pathIn(Folder, reader.Text());
        // A missing file is a successful answer with a 0 byte and no stamp, unlike kind 3, which
        // answers with an error.
        if (!QFileInfo(file).isFile())
            return OkHeader(kind) + QByteArray(1, '\0');
        return OkHeader(kind) + QByteArray(1, '\1') + stampOf(file);
    }
    case 3: {
        QFile file(pathIn(Folder, reader.Text()));
        if (!file.open(QIODevice::ReadOnly))
            return ErrorAnswer(kind, 0);
        const QByteArray bytes = file.readAll();
        return OkHeader(kind) + Int64Bytes(bytes.size()) + bytes;
    }
    case 4: {
        const QString path = pathIn(Folder, reader.Text());
        const std::int64_t size = reader.Int(8);
        // A file may be put into a subfolder that does not exist yet, and opening for writing does
        // not create folders.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A request with less content than its size announces makes write return a smaller count,
        // which is answered as an error.
        if (!file.open(QIODevice::WriteOnly) || file.write(reader.Bytes(size)) != size)
            return ErrorAnswer(kind, 0);
        return OkHeader(kind);
    }
    case 5: {
        // Two statements fix the order in which the paths are read; as arguments of one call their
        // order would be unspecified.
        const QString from = pathIn(Folder, reader.Text());
        const QString to = pathIn(Folder, reader.Text());
        // QFile::rename refuses an existing target, so the old file is removed first. Its result
        // is ignored, as there may be none.
        QFile::remove(to);
        return QFile::rename(from, to) ? OkHeader(kind) : ErrorAnswer(kind, 0);
    }
    case 6:
        return QFile::remove(pathIn(Folder, reader.Text())) ? OkHeader(kind) : ErrorAnswer(kind, 0);
    case 7:
        return OkHeader(kind)
            + QByteArray(1, QFileInfo(pathIn(Folder, reader.Text())).isFile() ? '\1' : '\0');
    case 9: {
        const QFileInfo info(pathIn(Folder, reader.Text()));
        // Size -1 marks a missing file and keeps it apart from an empty one, which gives 0.
        return OkHeader(kind) + Int64Bytes(info.isFile() ? info.size() : -1);
    }
    case 10:
    case 11:
        return OkHeader(kind);
    case 12: {
        const std::int64_t size = reader.Int(8);
        const QString path = pathIn(Folder, QStringLiteral("AppData.db3"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(reader.Bytes(size)) != size)
            return ErrorAnswer(kind, 2, "Upload", "not written");
        // Closing writes out the buffered bytes, so the stamp read next is that of the finished
        // file.
        file.close();
        return OkHeader(kind) + stampOf(path);
    }
    default:
        return ErrorAnswer(kind, 0);
    }
}

} // namespace fakeapp
