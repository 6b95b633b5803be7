#include "db/FormSaver.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace db;

namespace {

// A position saved on the second screen is taken again; a coordinate beyond every screen is
// not.
TEST(FormSaverScreensTest, APositionOnTheSecondScreenIsKept)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2)
        << "the offscreen platform did not get its two screens";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("Layout.ini"));
    struct Case
    {
        const char *text;
        QPoint expected;
    };
    const Case cases[] = {
        { "[TBrevand]\nPosX=2500\nPosY=100\nWidth=300\nHeight=200\n", QPoint(2500, 100) },
        { "[TBrevand]\nPosX=200\nPosY=900\nWidth=300\nHeight=200\n", QPoint(200, 900) },
        // Each coordinate is taken on its own when it lies on the desktop.
        { "[TBrevand]\nPosX=5000\nPosY=100\nWidth=300\nHeight=200\n", QPoint(100, 100) },
        { "[TBrevand]\nPosX=2500\nPosY=1500\nWidth=300\nHeight=200\n", QPoint(2500, 120) },
    };
    for (const Case &c : cases) {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        QWidget form;
        form.setObjectName(QStringLiteral("TBrevand"));
        form.setGeometry(QRect(100, 120, 640, 480));
        TFormSaver(ini, stIni).LoadFormState(&form);
        EXPECT_EQ(form.pos(), c.expected) << c.text;
    }
}

} // namespace
