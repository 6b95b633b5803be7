// Pictures imported from files the user picks: a file of any name (the input's first part)
// and content (a small PNG or JPEG, or the input's own bytes) gets its icon and becomes a
// picture row that owns the prepared files. The row deletes only what lies inside the
// temporary folder: a picture file elsewhere, or reached through a link out of the folder,
// stays.
#include "../ChecklistFile.h"

#include "checklists/model/CheckListBildNode.h"
#include "checklists/model/CheckListItemNode.h"
#include "checklists/model/ListInfos.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/model/StruktureTree.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>

using namespace checklists;

namespace {

QByteArray encoded(const char *format)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A file name of the input's bytes: one name, never a path.
QString nameFrom(const QByteArray &bytes)
{
    QString name = QString::fromUtf8(bytes);
    name.replace(u'/', u'_');
    name.replace(QChar(0), u'_');
    if (name.isEmpty() || name == u"." || name == u".." || name == u"link")
        name = QStringLiteral("Foto.jpg");
    // room for the icon's ending within the system's limit of a name
    while (name.toUtf8().size() > 200)
        name.chop(1);
    return name;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fuzzsupport::Fail("cannot write the picture file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::OpenChecklistFile(); // the temporary folder and the application
    static const QByteArray png = encoded("PNG");
    static const QByteArray jpeg = encoded("JPG");
    const QString import = fuzzsupport::WorkFolder() + QStringLiteral("/import");
    static const bool prepared = [&] {
        QDir().mkpath(import);
        return QFile::link(import, TempPath + QStringLiteral("/link"));
    }();
    (void)prepared;

    fuzzsupport::InputReader input { data, size };
    const uint8_t kind = input.Byte();
    const QString name = nameFrom(input.Bytes(input.Byte()));
    const QByteArray content = kind % 3 == 0 ? png : kind % 3 == 1 ? jpeg : input.Bytes(size);

    // The picture file where the user keeps it, and where the row is told it lies: in the
    // temporary folder, beside it, or behind the link out of it.
    const QString source = import + u'/' + name;
    writeFile(source, content);
    const QString places[]
        = { TempPath + u'/' + name, TempPath + QStringLiteral("/../import/") + name,
              TempPath + QStringLiteral("/link/") + name };
    const QString picture = places[(kind / 3) % 3];
    if (picture.startsWith(TempPath + u'/') && !picture.contains(QStringLiteral("/link/"))
        && !picture.contains(QStringLiteral("/../")))
        writeFile(picture, content);
    const QString icon = TempPath + u'/' + name + QStringLiteral("_ico.png");

    bool thumbnail = true;
    try {
        SaveThumbnail(source, icon, 150);
        const QImage made(icon);
        FUZZ_CHECK(!made.isNull() && std::max(made.width(), made.height()) == 150);
    } catch (const platform::rtl::EReadError &) {
        thumbnail = false;
        FUZZ_CHECK(QImageReader(source).read().isNull());
    }
    {
        TListInfos infos;
        TTreeList tree;
        auto *row = static_cast<TCheckListItemNode *>(
            tree.Root()->AddChild(std::make_unique<TCheckListItemNode>()));
        row->Init(&infos, citEntry, 0, infos.LayoutList()->DefaultLayout());
        auto *node = static_cast<TCheckListBildNode *>(
            row->AddChild(std::make_unique<TCheckListBildNode>()));
        node->Init(&infos, picture, icon, name, infos.LayoutList()->ImagesLayout());
        FUZZ_CHECK(node->FileName() == name);
        FUZZ_CHECK(node->HasIcon() == thumbnail);
    }
    // the row took its files with it, and nothing outside the temporary folder
    FUZZ_CHECK(!QFileInfo::exists(icon));
    FUZZ_CHECK(QFileInfo::exists(source));
    QFile::remove(source);
    QFile::remove(TempPath + u'/' + name);
    return 0;
}
