// Reads an enhanced metafile back for tests: every record's type, size and bytes, with
// checks that each record lies inside the file.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>

#include <cstring>

namespace emftest {

struct Record
{
    quint32 Type = 0;
    QByteArray Bytes; // the whole record, type and size included

    quint32 u32(int Offset) const
    {
        if (Offset + 4 > Bytes.size())
            return 0;
        return qFromLittleEndian<quint32>(Bytes.constData() + Offset);
    }
    qint32 i32(int Offset) const { return qint32(u32(Offset)); }
    qint16 i16(int Offset) const
    {
        if (Offset + 2 > Bytes.size())
            return 0;
        return qFromLittleEndian<qint16>(Bytes.constData() + Offset);
    }
};

// Empty with Error set when a record's size is not a multiple of 4, below 8 or past the end.
inline QList<Record> readRecords(const QByteArray &File, QString *Error = nullptr)
{
    QList<Record> records;
    qsizetype at = 0;
    while (at + 8 <= File.size()) {
        const quint32 type = qFromLittleEndian<quint32>(File.constData() + at);
        const quint32 size = qFromLittleEndian<quint32>(File.constData() + at + 4);
        if (size < 8 || size % 4 || at + qsizetype(size) > File.size()) {
            if (Error)
                *Error = QStringLiteral("record %1 at %2 has size %3").arg(type).arg(at).arg(size);
            return {};
        }
        records.append({ type, File.mid(at, size) });
        at += size;
    }
    if (at != File.size() && Error)
        *Error = QStringLiteral("%1 bytes after the last record").arg(File.size() - at);
    return records;
}

// The text of an EMR_EXTTEXTOUTW record.
inline QString textOf(const Record &R)
{
    const quint32 chars = R.u32(44);
    const quint32 offset = R.u32(48);
    if (offset + chars * 2 > quint32(R.Bytes.size()))
        return QString();
    QString text(qsizetype(chars), QChar(u' '));
    std::memcpy(text.data(), R.Bytes.constData() + offset, chars * 2);
    return text;
}

} // namespace emftest
