/*
 * Tests the choice of plan, import and picture files, the shortening of file names and the digit
 * form of a bool. The dialog tests install a scripted dialog service, queue the path a user would
 * pick with AddPath, call the function under test and then read from Calls() what it asked for. A
 * call with no path left in the queue acts as a cancelled dialog, so the order of AddPath and the
 * calls matters.
 */
#include "plan/core/PlanGraphics.h"
#include "plan/files/PlanFileDialogs.h"

#include "platform/dialogs/DialogService.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace plan;
using platform::dialogs::TDialogCall;

namespace {

// Keeps the reload flag of each refresh, so a test can tell no refresh at all from one with the
// wrong flag.
class FakeReference : public TXRefFileTarget
{
public:
    void RefreshXREF(bool reload) override { refreshes << reload; }
    QList<bool> refreshes;
};

class PlanFileDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
        platform::dialogs::SetDialogService(dialogs);
    }
    // Takes the script out again, so it does not stay installed for tests that run later.
    void TearDown() override { platform::dialogs::SetDialogService(nullptr); }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(dir.filePath(name));
        // EXPECT rather than ASSERT, because the ASSERT macros return no value and do not compile
        // in a function that has to return one.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The file closes as it goes out of scope, so the bytes are written before the caller uses
        // the name.
        return file.fileName();
    }

    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs;
    QTemporaryDir dir;
};

} // namespace

TEST(ShortenFileName, FoldersGiveWayFromTheInside)
{
    struct Case
    {
        const char *file;
        int max;
        const char *expected;
    };
    // The limit itself is already too long: the first path has 29 characters and is still cut at
    // 29, giving 26. At 25 those 26 do not fit, so Site goes too and 21 remain. The bare name is
    // the last resort and comes back whole even when its 11 characters exceed the limit, as with
    // 10 or 5.
    const Case cases[] = {
        { "/Plans/Site/House/plan.zokcad", 25, "/Plans/../plan.zokcad" },
        { "/Plans/Site/House/plan.zokcad", 40, "/Plans/Site/House/plan.zokcad" },
        { "/Plans/Site/House/plan.zokcad", 10, "plan.zokcad" },
        { "/Plans/Site/House/plan.zokcad", 29, "/Plans/Site/../plan.zokcad" },
        { "/Plans/Site/House/plan.zokcad", 16, "/../plan.zokcad" },
        { "/plan.zokcad", 20, "/plan.zokcad" },
        { "Plans/House/plan.zokcad", 22, "Plans/../plan.zokcad" },
        { "plan.zokcad", 5, "plan.zokcad" },
        // Plans made on Windows name their files with backslashes.
        { "C:\\Plans\\Site\\House\\plan.zokcad", 25, "C:\\Plans\\..\\plan.zokcad" },
        { "C:\\Plans\\Site\\House\\plan.zokcad", 40, "C:\\Plans\\Site\\House\\plan.zokcad" },
        { "C:\\Plans\\Site\\House\\plan.zokcad", 10, "plan.zokcad" },
        { "C:\\Plans\\Site\\House\\plan.zokcad", 20, "C:\\..\\plan.zokcad" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShortenFileName(QString::fromUtf8(c.file), c.max), QString::fromUtf8(c.expected))
            << c.file << " " << c.max;
}

TEST(BoolToDigit, Digits)
{
    EXPECT_EQ(BoolToDigit(true), QStringLiteral("1"));
    EXPECT_EQ(BoolToDigit(false), QStringLiteral("0"));
}

TEST_F(PlanFileDialogs, SelectXRefFileTakesOnlyPlanFiles)
{
    FakeReference reference;
    reference.FLoaded = true;
    reference.FReferenceFile = QStringLiteral("/old.zokcad");

    // The wrong extension uses up the queued path, so the second call finds none. Neither call may
    // change the reference or refresh it.
    dialogs->AddPath(QStringLiteral("/plans/plan.bak"));
    SelectXRefFile(reference);
    SelectXRefFile(reference); // cancelled
    EXPECT_TRUE(reference.FLoaded);
    EXPECT_EQ(reference.FReferenceFile, QStringLiteral("/old.zokcad"));
    EXPECT_TRUE(reference.refreshes.isEmpty());

    // Mixed case shows that the extension matches in any case while the path is stored as picked.
    dialogs->AddPath(QStringLiteral("/plans/plan.ZokCad"));
    SelectXRefFile(reference);
    EXPECT_FALSE(reference.FLoaded);
    EXPECT_EQ(reference.FReferenceFile, QStringLiteral("/plans/plan.ZokCad"));
    EXPECT_EQ(reference.refreshes, QList<bool>({ true }));

    const TDialogCall call = dialogs->Calls().last();
    EXPECT_EQ(call.operation, TDialogCall::ChooseOpenFile);
    EXPECT_EQ(
        call.filter, QStringLiteral("ZOKCAD-Datei (*.zokcad)|*.zokcad|Alle Dateien (*.*)|*.*"));
    EXPECT_EQ(call.filterIndex, 1);
}

TEST_F(PlanFileDialogs, SelectImportFile)
{
    dialogs->AddPath(QStringLiteral("/x/drawing.dxf"));
    EXPECT_EQ(SelectImportFile(), QStringLiteral("/x/drawing.dxf"));
    EXPECT_EQ(SelectImportFile(), QString());
    const TDialogCall call = dialogs->Calls().first();
    EXPECT_EQ(call.caption, QStringLiteral("In Bereich einfügen"));
    EXPECT_TRUE(call.filter.startsWith(
        QStringLiteral("Alle unterstützten Formate (*.dxf,*.dwg,*.pdf,*.zokcad)|")));
    EXPECT_EQ(call.filterIndex, 1);
}

TEST_F(PlanFileDialogs, LoadGraphicFromFileDialog)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The upper-case extension must still lead to the PNG class.
    const QString png = dir.filePath(QStringLiteral("good.PNG"));
    ASSERT_TRUE(image.save(png, "PNG"));
    // The eight signature bytes are right but no image data follows, so the file passes for a PNG
    // and fails only on loading.
    const QString corrupt
        = writeFile(QStringLiteral("corrupt.png"), QByteArray("\x89PNG\r\n\x1A\nxx"));
    const QString sheet = writeFile(QStringLiteral("book.xlsx"), QByteArray("PK"));

    std::unique_ptr<TGraphic> graphic;
    dialogs->AddPath(png);
    EXPECT_TRUE(LoadGraphicFromFileDialog(graphic));
    ASSERT_TRUE(graphic);
    EXPECT_EQ(graphic->ClassName(), QStringLiteral("TPngImage"));
    EXPECT_EQ(dialogs->Calls().last().filter, PictureFileFilter);
    EXPECT_EQ(dialogs->Calls().last().filterIndex, 4);

    // Only the address is kept, to show that a cancel and a workbook both leave the same object in
    // place.
    TGraphic *before = graphic.get();
    EXPECT_FALSE(LoadGraphicFromFileDialog(graphic)) << "cancelled";
    EXPECT_EQ(graphic.get(), before);
    dialogs->AddPath(sheet);
    EXPECT_FALSE(LoadGraphicFromFileDialog(graphic, PictureAndWorkbookFileFilter, 5));
    EXPECT_EQ(graphic.get(), before) << "a workbook leaves the picture as it was";
    EXPECT_EQ(dialogs->Calls().last().filter, PictureAndWorkbookFileFilter);
    EXPECT_EQ(dialogs->Calls().last().filterIndex, 5);

    dialogs->AddPath(corrupt);
    EXPECT_FALSE(LoadGraphicFromFileDialog(graphic));
    EXPECT_FALSE(graphic) << "a picture that fails to load leaves no graphic";
}
