#pragma once

#include <QString>

// A temporary file of its own in the application context's temporary folder for one picture
// save: two runs (or two threads) never write into each other's file, and the file is removed
// when the object goes, whether the save succeeded or not.
namespace synchronisation {

class PictureTempFile
{
public:
    // Reserves a new empty file named after Prefix; raises EFileException when the folder
    // cannot take one.
    explicit PictureTempFile(const QString &Prefix);
    ~PictureTempFile();
    PictureTempFile(const PictureTempFile &) = delete;
    PictureTempFile &operator=(const PictureTempFile &) = delete;

    const QString &path() const { return FPath; }

private:
    QString FPath;
};

} // namespace synchronisation
