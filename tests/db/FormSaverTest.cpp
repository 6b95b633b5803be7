/*
 * Saves widgets with one TFormSaver, loads them with another and compares geometry and window
 * state. The ini tests use a file in a temporary folder, the registry test an in-memory store that
 * SetUp installs globally and TearDown removes. Most tests go through a subclass with a fixed
 * scale and desktop, so the expected numbers do not depend on the machine. Whether saved settings
 * exist is decided when a saver is created, so the tests make a new saver after writing the file
 * or key.
 */
#include "db/FormSaver.h"

#include "platform/registry/Registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace db;
using platform::registry::TMemoryRegistryStore;
using platform::registry::TRootKey;

namespace {

// A saver whose scale and virtual desktop the test decides.
class TestFormSaver : public TFormSaver
{
public:
    // The defaults, scale 1 and a single 1920 x 1080 screen, keep sizes unchanged and accept
    // ordinary positions.
    TestFormSaver(const QString &path, TSaveType type, double scale = 1.0,
        QRect desktop = QRect(0, 0, 1920, 1080))
        : TFormSaver(path, type)
        , Scale(scale)
        , Desktop(desktop)
    {
    }
    double Scale;
    QRect Desktop;

protected:
    double FormScale(const QWidget *) const override { return Scale; }
    QRect VirtualDesktop() const override { return Desktop; }
};

std::unique_ptr<QWidget> makeForm(QRect geometry = QRect(100, 120, 640, 480))
{
    auto form = std::make_unique<QWidget>();
    // The object name selects the ini section or registry subkey, so it has to match the
    // [TBrevand] sections that the tests write.
    form->setObjectName(QStringLiteral("TBrevand"));
    form->setGeometry(geometry);
    return form;
}

class FormSaverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ini = dir.filePath(QStringLiteral("Layout.ini"));
        store = std::make_shared<TMemoryRegistryStore>();
        // Replaces the registry for the whole process, so it has to be undone in TearDown.
        platform::registry::SetRegistryStore(store);
    }
    void TearDown() override { platform::registry::SetRegistryStore(nullptr); }

    // Truncates, so nothing from an earlier case in the same test remains in the file.
    void writeIni(const QByteArray &text)
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    QTemporaryDir dir;
    QString ini;
    std::shared_ptr<TMemoryRegistryStore> store;
};

} // namespace

TEST_F(FormSaverTest, IniRoundTripRestoresSizePositionAndState)
{
    auto saved = makeForm(QRect(210, 330, 700, 500));
    TestFormSaver first(ini, stIni);
    EXPECT_TRUE(first.DefaultSettings()) << "no file yet";
    first.SaveFormState(saved.get());
    EXPECT_TRUE(first.DefaultSettings()) << "decided once, at creation";

    TestFormSaver next(ini, stIni);
    EXPECT_FALSE(next.DefaultSettings());
    auto restored = makeForm();
    // makeForm starts at another place and size, so the match can come only from the file.
    next.LoadFormState(restored.get());
    EXPECT_EQ(restored->geometry(), QRect(210, 330, 700, 500));
    EXPECT_TRUE(restored->testAttribute(Qt::WA_Moved)) << "placed where it was saved";

    // A saver made before the file existed keeps skipping LoadFormState.
    auto untouched = makeForm();
    first.LoadFormState(untouched.get());
    EXPECT_EQ(untouched->geometry(), QRect(100, 120, 640, 480));
}

TEST_F(FormSaverTest, IniSizesAreIndependentOfScale)
{
    auto big = makeForm(QRect(50, 60, 1600, 1000));
    // Ini sizes are divided by the scale on saving: 1600 x 1000 at scale 2 is written as 800 x
    // 500. Loading multiplies again, so scale 1.5 gives 1200 x 750.
    TestFormSaver(ini, stIni, 2.0).SaveFormState(big.get());
    const QByteArray text = [this] {
        QFile f(ini);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_TRUE(text.contains("Width=800")) << text.constData();
    EXPECT_TRUE(text.contains("Height=500")) << text.constData();

    auto small = makeForm();
    TestFormSaver(ini, stIni, 1.0).LoadFormState(small.get());
    EXPECT_EQ(small->size(), QSize(800, 500));
    auto large = makeForm();
    TestFormSaver(ini, stIni, 1.5).LoadFormState(large.get());
    EXPECT_EQ(large->size(), QSize(1200, 750));
}

TEST_F(FormSaverTest, IniValuesThatAreNotTaken)
{
    struct Case
    {
        const char *name;
        const char *values;
        QRect desktop;
        QRect expected;
    };
    const QRect current(100, 120, 640, 480);
    const QRect single(0, 0, 1920, 1080);
    // Covers x from -1920 to 1919, so a negative position can be on a screen.
    const QRect leftOfPrimary(-1920, 0, 3840, 1080); // second screen left of the primary one
    // Each value is judged by itself, and a refused one keeps the form's current value: PosX=-5
    // with PosY=6 gives x 100 and y 6. On the single screen 0 is refused as well, and 1920 is the
    // first column past the right edge, 1919.
    const Case cases[] = {
        { "all taken", "Height=300\nWidth=400\nPosX=5\nPosY=6", single, QRect(5, 6, 400, 300) },
        { "negative PosX", "PosX=-5\nPosY=6", single, QRect(100, 6, 640, 480) },
        { "PosX on the left edge", "PosX=0\nPosY=0", single, current },
        { "PosX beyond the desktop", "PosX=1920\nPosY=1080", single, current },
        { "negative size", "Height=-1\nWidth=-1", single, current },
        { "missing values", "", single, current },
        { "screen left of the primary", "PosX=-1000\nPosY=10", leftOfPrimary,
            QRect(-1000, 10, 640, 480) },
        { "right of the whole desktop", "PosX=2500\nPosY=10", leftOfPrimary,
            QRect(100, 10, 640, 480) },
        { "below the whole desktop", "PosX=10\nPosY=1500", leftOfPrimary,
            QRect(10, 120, 640, 480) },
    };
    for (const Case &c : cases) {
        writeIni(QByteArray("[TBrevand]\n") + c.values + "\n");
        auto form = makeForm(current);
        // A fresh saver for each case, because it has to be created after the file was written.
        TestFormSaver(ini, stIni, 1.0, c.desktop).LoadFormState(form.get());
        EXPECT_EQ(form->geometry(), c.expected) << c.name;
    }
}

TEST_F(FormSaverTest, IniWithoutTheFormsSectionLeavesItAlone)
{
    writeIni("[OtherForm]\nHeight=300\nWidth=400\nPosX=5\nPosY=6\nWindowState=2\n");
    // Built without makeForm, whose setGeometry would set WA_Moved. A resize leaves that attribute
    // clear, so the test can see whether loading placed the form.
    QWidget form;
    form.setObjectName(QStringLiteral("TBrevand"));
    form.resize(640, 480);
    const QRect before = form.geometry();
    ASSERT_FALSE(form.testAttribute(Qt::WA_Moved));
    TestFormSaver(ini, stIni).LoadFormState(&form);
    EXPECT_EQ(form.geometry(), before);
    EXPECT_FALSE(form.testAttribute(Qt::WA_Moved)) << "still placed automatically";
    EXPECT_EQ(form.windowState(), Qt::WindowNoState);
}

TEST_F(FormSaverTest, WindowStates)
{
    auto maximised = makeForm();
    maximised->show();
    maximised->setWindowState(Qt::WindowMaximized);
    TestFormSaver(ini, stIni).SaveFormState(maximised.get());
    auto restored = makeForm();
    TestFormSaver(ini, stIni).LoadFormState(restored.get());
    EXPECT_TRUE(restored->windowState().testFlag(Qt::WindowMaximized));

    writeIni("[TBrevand]\nWindowState=1\n");
    auto notMinimised = makeForm();
    TestFormSaver(ini, stIni).LoadFormState(notMinimised.get());
    EXPECT_EQ(notMinimised->windowState(), Qt::WindowNoState) << "never restored minimised";

    writeIni("[TBrevand]\nWindowState=0\n");
    // Loads into the form that is already maximised, so state 0 has to clear the flag and not
    // merely leave it alone.
    TestFormSaver(ini, stIni).LoadFormState(restored.get());
    EXPECT_FALSE(restored->windowState().testFlag(Qt::WindowMaximized));
}

TEST_F(FormSaverTest, IniWriteFailureRaises)
{
    // A plain file stands where the saver needs a folder, so Layout.ini cannot be created below
    // it.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto form = makeForm();
    TestFormSaver saver(dir.filePath(QStringLiteral("file/Layout.ini")), stIni);
    EXPECT_THROW(saver.SaveFormState(form.get()), std::exception);
}

TEST_F(FormSaverTest, RegistryRoundTripInPixels)
{
    const QString key = QStringLiteral("Software\\Zok GmbH\\Pellix\\Forms");
    // With scale 2, a width treated as in the ini form would be written as 350. The 700 expected
    // below shows that the registry form leaves the scale out.
    TestFormSaver first(key, stReg, 2.0);
    EXPECT_TRUE(first.DefaultSettings()) << "key missing";
    auto saved = makeForm(QRect(210, 330, 700, 500));
    first.SaveFormState(saved.get());

    const QString formKey = key + QStringLiteral("\\TBrevand");
    EXPECT_EQ(store->ReadValue(TRootKey::HKEY_CURRENT_USER, formKey, QStringLiteral("width")),
        QStringLiteral("700"))
        << "pixels, unscaled";
    EXPECT_EQ(store->ReadValue(TRootKey::HKEY_CURRENT_USER, formKey, QStringLiteral("PosY")),
        QStringLiteral("330"));
    EXPECT_EQ(store->ReadValue(TRootKey::HKEY_CURRENT_USER, formKey, QStringLiteral("WindowState")),
        QStringLiteral("0"));

    TestFormSaver next(key, stReg, 2.0);
    EXPECT_FALSE(next.DefaultSettings());
    auto restored = makeForm();
    next.LoadFormState(restored.get());
    EXPECT_EQ(restored->geometry(), QRect(210, 330, 700, 500));

    // Another form has no key: nothing happens.
    auto other = makeForm();
    other->setObjectName(QStringLiteral("TTbleForm"));
    next.LoadFormState(other.get());
    EXPECT_EQ(other->geometry(), QRect(100, 120, 640, 480));

    // A missing value raises before the form is touched.
    ASSERT_TRUE(store->DeleteValue(TRootKey::HKEY_CURRENT_USER, formKey, QStringLiteral("PosX")));
    auto broken = makeForm();
    EXPECT_THROW(next.LoadFormState(broken.get()), platform::registry::ERegistryException);
    EXPECT_EQ(broken->geometry(), QRect(100, 120, 640, 480));
}

TEST_F(FormSaverTest, RealScreenIsTheVirtualDesktop)
{
    // The plain saver measures the screens of the running (offscreen) platform.
    writeIni("[TBrevand]\nPosX=100000\nPosY=100000\nWidth=300\nHeight=200\n");
    auto form = makeForm();
    // The position lies far outside the screens and is dropped, while the size from the same
    // section is still applied.
    TFormSaver(ini, stIni).LoadFormState(form.get());
    EXPECT_EQ(form->geometry(), QRect(100, 120, 300, 200));

    // Without size values the position is taken alone. The same form is used again, so this also
    // moves a form that an earlier load has already changed.
    writeIni("[TBrevand]\nPosX=20\nPosY=30\n");
    TFormSaver(ini, stIni).LoadFormState(form.get());
    EXPECT_EQ(form->pos(), QPoint(20, 30));
}
