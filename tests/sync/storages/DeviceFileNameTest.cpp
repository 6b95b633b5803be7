/*
 * Feeds a table of picture file names to EnsureBareDeviceFileName: a bare name has to pass
 * silently, while one with a path part, a drive colon or a control character, or an empty one, has
 * to be refused with an EFileException that carries the name unchanged.
 */
#include "sync/storages/DeviceFileName.h"
#include "sync/core/SyncTypes.h"

#include <gtest/gtest.h>

using namespace synchronisation;

namespace {

TEST(DeviceFileNameTest, OnlyBareNamesPass)
{
    struct Case
    {
        QString name;
        bool bare;
    };
    const Case cases[] = {
        { QStringLiteral("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b.jpg"), true },
        { QStringLiteral("Foto 1.JPG"), true },
        { QStringLiteral("..jpg"), true },
        { QStringLiteral("../AppData.db3"), false },
        { QStringLiteral(".."), false },
        { QStringLiteral("."), false },
        { QStringLiteral(""), false },
        { QStringLiteral("/x.jpg"), false },
        { QStringLiteral("a\\b.jpg"), false },
        { QStringLiteral("Images/x.jpg"), false },
        { QStringLiteral("C:x.jpg"), false },
        { QStringLiteral("x\n.jpg"), false },
        { QStringLiteral("x") + QChar(0) + QStringLiteral(".jpg"), false },
        { QStringLiteral("x\x7f.jpg"), false },
    };
    for (const Case &c : cases) {
        if (c.bare) {
            EXPECT_NO_THROW(EnsureBareDeviceFileName(c.name)) << c.name.toStdString();
            continue;
        }
        // An explicit try takes the place of EXPECT_THROW because the path inside the exception is
        // checked as well; ADD_FAILURE is reached only if the call returns.
        try {
            EnsureBareDeviceFileName(c.name);
            ADD_FAILURE() << "accepted: " << c.name.toStdString();
        } catch (const EFileException &e) {
            EXPECT_EQ(e.FilePath(), c.name);
        }
    }
}

} // namespace
