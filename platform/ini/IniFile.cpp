#include "platform/ini/IniFile.h"

#include "platform/ini/FileLock.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>

#include <limits>

namespace platform::ini {

namespace {

// One line of the file. Lines are written back exactly as read unless a write replaced them.
struct Line
{
    QString raw;
    QString key; // empty for comments, blank and unknown lines
    QString value;
};

// A section and the lines below its header. The lines before the first header form a
// section without header, which the read operations never see.
struct Section
{
    QString name;
    bool hasHeader = true;
    QList<Line> lines;
};

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString decodeFile(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
        return QString::fromUtf8(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? platform::rtl::Cp1252ToString(bytes) : text;
}

QList<Section> parse(const QString &text)
{
    QList<Section> sections;
    sections.append(Section { QString(), false, {} });
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the line break that ends the last line
    for (QString &raw : lines) {
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        const QString trimmed = raw.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            qsizetype close = trimmed.indexOf(QLatin1Char(']'));
            if (close < 0)
                close = trimmed.size();
            sections.append(Section { trimmed.mid(1, close - 1).trimmed(), true, {} });
            sections.last().lines.append(Line { raw, {}, {} });
            continue;
        }
        Line line { raw, {}, {} };
        const qsizetype eq = raw.indexOf(QLatin1Char('='));
        if (sections.last().hasHeader && eq > 0 && !trimmed.startsWith(QLatin1Char(';'))) {
            line.key = raw.left(eq).trimmed();
            line.value = raw.mid(eq + 1).trimmed();
        }
        sections.last().lines.append(line);
    }
    return sections;
}

bool isBlank(const Line &line)
{
    return line.key.isEmpty() && line.raw.trimmed().isEmpty();
}

// Decimal, "$hex" or "0xhex" with an optional sign; hex values wrap to 32 bits.
std::optional<int> parseInteger(QString s)
{
    s = s.trimmed();
    bool negative = false;
    if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
        negative = s.startsWith(QLatin1Char('-'));
        s.remove(0, 1);
    }
    bool ok = false;
    if (s.startsWith(QLatin1Char('$')) || s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        s.remove(0, s.startsWith(QLatin1Char('$')) ? 1 : 2);
        if (s.isEmpty() || s.startsWith(QLatin1Char('+')) || s.startsWith(QLatin1Char('-')))
            return std::nullopt;
        const quint32 v = s.toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        return static_cast<int>(negative ? 0u - v : v);
    }
    if (s.isEmpty() || s.startsWith(QLatin1Char('+')) || s.startsWith(QLatin1Char('-')))
        return std::nullopt;
    const qint64 v = s.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    const qint64 signedValue = negative ? -v : v;
    if (signedValue < std::numeric_limits<int>::min()
        || signedValue > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(signedValue);
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

} // namespace

struct TIniFile::Data
{
    QList<Section> sections;
    // The file exists but could not be read: saving would replace what we never saw.
    bool unreadable = false;

    // The first line of the key in any section of that name. The non-const form detaches the
    // lists, so a copy taken before a change keeps the old contents.
    template <typename Self>
    static auto findIn(Self &self, const QString &section, const QString &ident)
        -> decltype(&self.sections.first().lines.first())
    {
        for (auto &s : self.sections) {
            if (!s.hasHeader || !sameName(s.name, section))
                continue;
            for (auto &line : s.lines)
                if (!line.key.isEmpty() && sameName(line.key, ident))
                    return &line;
        }
        return nullptr;
    }
    const Line *find(const QString &section, const QString &ident) const
    {
        return findIn(*this, section, ident);
    }
    Line *find(const QString &section, const QString &ident)
    {
        return findIn(*this, section, ident);
    }

    std::optional<QString> value(const QString &section, const QString &ident) const
    {
        const Line *line = find(section, ident);
        return line ? std::optional<QString>(line->value) : std::nullopt;
    }

    QByteArray serialize() const
    {
        QString text;
        for (const Section &s : sections)
            for (const Line &line : s.lines) {
                text += line.raw;
                text += QLatin1Char('\n');
            }
        return text.toUtf8();
    }
};

TIniFile::TIniFile(const QString &fileName)
    : TIniFile(fileName, true)
{
}

TIniFile::TIniFile(const QString &fileName, bool autoSave)
    : FFileName(fileName)
    , FAutoSave(autoSave)
    , d(std::make_unique<Data>())
{
    Reload();
}

TIniFile::~TIniFile() = default;

QString TIniFile::FileName() const
{
    return FFileName;
}

// Reads the file as it is now. A path that exists but is no regular file (a folder, a pipe, a
// device) or whose bytes cannot be read marks the contents unreadable; a pipe is never opened,
// as that could wait for a writer forever.
std::unique_ptr<TIniFile::Data> TIniFile::readFile() const
{
    auto data = std::make_unique<Data>();
    const QFileInfo info(FFileName);
    if (info.exists()) {
        QFile file(FFileName);
        if (info.isFile() && file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            if (file.error() == QFileDevice::NoError)
                data->sections = parse(decodeFile(bytes));
            else
                data->unreadable = true;
        } else {
            data->unreadable = true;
        }
    }
    if (data->sections.isEmpty())
        data->sections.append(Section { QString(), false, {} });
    return data;
}

void TIniFile::Reload()
{
    d = readFile();
    FPending.clear();
}

void TIniFile::writeFile(const Data &data) const
{
    if (data.unreadable)
        throw platform::rtl::EWriteError(
            QStringLiteral("Cannot write ini file \"%1\": the existing file cannot be read")
                .arg(FFileName));
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw platform::rtl::EWriteError(
            QStringLiteral("Cannot write ini file \"%1\": %2").arg(FFileName, file.errorString()));
    const QByteArray bytes = data.serialize();
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw platform::rtl::EWriteError(
            QStringLiteral("Cannot write ini file \"%1\": %2").arg(FFileName, file.errorString()));
}

// Saves under the lock: the file is read again and only the changes made through this object
// since it was last saved are applied to what other writers left there. On failure the file
// and the pending changes stay as they were.
void TIniFile::UpdateFile()
{
    save(false);
}

void TIniFile::save(bool onlyWhenChanged)
{
    const TFileLock lock(FFileName);
    std::unique_ptr<Data> fresh = readFile();
    if (fresh->unreadable)
        writeFile(*fresh); // raises
    bool changed = false;
    for (const Change &apply : FPending)
        changed = apply(*fresh) || changed;
    if (changed || !onlyWhenChanged)
        writeFile(*fresh);
    d = std::move(fresh);
    FPending.clear();
}

// Applies a change to the contents. With automatic saving, the change is saved at once and
// the contents in memory are unchanged when that fails; otherwise it waits for UpdateFile.
void TIniFile::change(Change apply)
{
    if (!FAutoSave) {
        apply(*d);
        FPending.push_back(std::move(apply));
        return;
    }
    FPending.push_back(std::move(apply));
    try {
        save(true);
    } catch (...) {
        FPending.clear();
        throw;
    }
}

QString TIniFile::ReadString(const QString &section, const QString &ident, const QString &def) const
{
    return d->value(section, ident).value_or(def);
}

int TIniFile::ReadInteger(const QString &section, const QString &ident, int def) const
{
    const auto text = d->value(section, ident);
    return text ? parseInteger(*text).value_or(def) : def;
}

bool TIniFile::ReadBool(const QString &section, const QString &ident, bool def) const
{
    const auto text = d->value(section, ident);
    if (!text)
        return def;
    const QString s = text->trimmed();
    if (sameName(s, QStringLiteral("true")))
        return true;
    if (sameName(s, QStringLiteral("false")))
        return false;
    const auto number = parseInteger(s);
    return number ? *number != 0 : def;
}

double TIniFile::ReadFloat(const QString &section, const QString &ident, double def) const
{
    const auto text = d->value(section, ident);
    if (!text)
        return def;
    QString s = text->trimmed();
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(s, &ok);
    return ok ? v : def;
}

void TIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    // A line break, or a name that reads back as something else, would let the written text
    // change other keys or sections of the file.
    const QString name = section.trimmed();
    const QString key = ident.trimmed();
    if (name.isEmpty() || name.contains(QLatin1Char(']')) || hasLineBreak(name) || key.isEmpty()
        || key.contains(QLatin1Char('=')) || key.startsWith(QLatin1Char(';'))
        || key.startsWith(QLatin1Char('[')) || hasLineBreak(key))
        throw platform::rtl::EWriteError(
            QStringLiteral("Cannot write key \"%1\" of section \"%2\" to \"%3\": invalid name")
                .arg(ident, section, FFileName));
    if (hasLineBreak(value))
        throw platform::rtl::EWriteError(
            QStringLiteral("Cannot write key \"%1\" of section \"%2\" to \"%3\": the value "
                           "contains a line break")
                .arg(ident, section, FFileName));
    const QString trimmedValue = value.trimmed();
    change([name, key, trimmedValue](Data &data) {
        if (Line *line = data.find(name, key)) {
            const QString raw = line->key + QLatin1Char('=') + trimmedValue;
            if (line->raw == raw)
                return false;
            line->value = trimmedValue;
            line->raw = raw;
            return true;
        }
        const Line added { key + QLatin1Char('=') + trimmedValue, key, trimmedValue };
        for (Section &s : data.sections) {
            if (!s.hasHeader || !sameName(s.name, name))
                continue;
            qsizetype at = s.lines.size();
            while (at > 1 && isBlank(s.lines.at(at - 1)))
                --at;
            s.lines.insert(at, added);
            return true;
        }
        Section &last = data.sections.last();
        if (!last.lines.isEmpty() && !isBlank(last.lines.last()))
            last.lines.append(Line { QString(), {}, {} });
        Section created { name, true, {} };
        created.lines.append(Line { QLatin1Char('[') + name + QLatin1Char(']'), {}, {} });
        created.lines.append(added);
        data.sections.append(created);
        return true;
    });
}

void TIniFile::WriteInteger(const QString &section, const QString &ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteFloat(const QString &section, const QString &ident, double value)
{
    WriteString(section, ident, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

bool TIniFile::SectionExists(const QString &section) const
{
    for (const Section &s : d->sections)
        if (s.hasHeader && sameName(s.name, section))
            return true;
    return false;
}

bool TIniFile::ValueExists(const QString &section, const QString &ident) const
{
    return d->find(section, ident) != nullptr;
}

QStringList TIniFile::ReadSections() const
{
    QStringList names;
    for (const Section &s : d->sections)
        if (s.hasHeader && !names.contains(s.name, Qt::CaseInsensitive))
            names.append(s.name);
    return names;
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    QStringList keys;
    for (const Section &s : d->sections) {
        if (!s.hasHeader || !sameName(s.name, section))
            continue;
        for (const Line &line : s.lines)
            if (!line.key.isEmpty() && !keys.contains(line.key, Qt::CaseInsensitive))
                keys.append(line.key);
    }
    return keys;
}

void TIniFile::EraseSection(const QString &section)
{
    change([section](Data &data) {
        return data.sections.removeIf([&](const Section &s) {
            return s.hasHeader && sameName(s.name, section);
        }) > 0;
    });
}

void TIniFile::DeleteKey(const QString &section, const QString &ident)
{
    change([section, ident](Data &data) {
        qsizetype removed = 0;
        for (Section &s : data.sections)
            if (s.hasHeader && sameName(s.name, section))
                removed += s.lines.removeIf([&](const Line &line) {
                    return !line.key.isEmpty() && sameName(line.key, ident);
                });
        return removed > 0;
    });
}

} // namespace platform::ini
