#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace platform::ini {

// An ini file read and written with the rules of Windows private-profile files:
// section and key names compare without case, values are the raw text after the first
// '=' up to the end of the line (no quoting, no escaping; blanks around key and value are
// trimmed), lines starting with ';' are comments. Comments, unknown lines and the order of
// sections and keys survive a rewrite. The file is read as UTF-8 (BOM optional, falling
// back to Windows-1252 for bytes that are not UTF-8, CRLF or LF) and written as UTF-8
// with LF through a temporary file that replaces the old one only after a complete write.
// A missing file reads as empty.
//
// Several writers may share one file (other objects, other processes): every save takes an
// exclusive lock that spans processes (TFileLock), reads the file again and applies only the
// changes made through this object, so keys written by others survive. An existing path that
// cannot be read as a file is never replaced: saving it raises EWriteError.
//
// TIniFile saves every Write/Erase/Delete to disk at once; reads see the file as it was
// last loaded or saved by this object (Reload re-reads it). A failed save raises
// platform::rtl::EWriteError and leaves both the file and this object unchanged.
class TIniFile
{
public:
    explicit TIniFile(const QString &fileName);
    virtual ~TIniFile();

    TIniFile(const TIniFile &) = delete;
    TIniFile &operator=(const TIniFile &) = delete;

    QString FileName() const;

    // Missing key or section gives def.
    QString ReadString(const QString &section, const QString &ident, const QString &def) const;
    // Decimal, "0x" or "$" hex; anything else (also an empty value) gives def.
    int ReadInteger(const QString &section, const QString &ident, int def) const;
    // "true"/"false" (any case) or an integer (non-zero is true); anything else gives def.
    bool ReadBool(const QString &section, const QString &ident, bool def) const;
    // A decimal number with '.' or ',' as decimal separator; anything else gives def.
    double ReadFloat(const QString &section, const QString &ident, double def) const;

    void WriteString(const QString &section, const QString &ident, const QString &value);
    void WriteInteger(const QString &section, const QString &ident, int value);
    // Written as "1" or "0".
    void WriteBool(const QString &section, const QString &ident, bool value);
    // Written with '.' and the shortest text that reads back to the same double.
    void WriteFloat(const QString &section, const QString &ident, double value);

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &ident) const;
    // Section names in file order, each once, spelled as in the file.
    QStringList ReadSections() const;
    // Key names of a section in file order, spelled as in the file.
    QStringList ReadSection(const QString &section) const;

    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &ident);

    // Saves the changes made since the last save into the file as it is now (atomic); raises
    // EWriteError on failure, keeping the changes in memory for another try.
    void UpdateFile();
    // Drops everything held in memory, unsaved changes included, and reads the file again.
    void Reload();

protected:
    // autoSave false: writes stay in memory until UpdateFile().
    TIniFile(const QString &fileName, bool autoSave);

private:
    struct Data;
    // One change to the contents; true when it changed anything.
    using Change = std::function<bool(Data &)>;
    std::unique_ptr<Data> readFile() const;
    void writeFile(const Data &data) const;
    void save(bool onlyWhenChanged);
    void change(Change apply);

    QString FFileName;
    bool FAutoSave;
    std::unique_ptr<Data> d;
    // Changes not saved yet, replayed on the file's current contents when saving.
    std::vector<Change> FPending;
};

// The same file kept in memory: Write/Erase/Delete change only the copy in memory until
// UpdateFile() saves them (on top of whatever other writers saved meanwhile).
class TMemIniFile : public TIniFile
{
public:
    explicit TMemIniFile(const QString &fileName)
        : TIniFile(fileName, false)
    {
    }
};

} // namespace platform::ini
