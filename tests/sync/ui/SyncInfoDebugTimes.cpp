// The information window's edit times follow the network handler's log level: with the debug
// level they carry milliseconds.

#include "SyncFindSupport.h"

#include "platform/rtl/DateTime.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/network/SyncHandler.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/ui/SyncInfoForm.h"

#include <QLabel>
#include <QNetworkInterface>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace findtest;

namespace {

bool InPrivateNetworkNamespace()
{
    const QList<QNetworkInterface> faces = QNetworkInterface::allInterfaces();
    return faces.size() == 1 && faces.front().flags().testFlag(QNetworkInterface::IsLoopBack);
}

} // namespace

TEST_F(ComparedData, DebugLevelShowsMilliseconds)
{
    ASSERT_TRUE(InPrivateNetworkNamespace());
    MakeDifferences();
    // Only on the host: the app's two times read "-". Meta items keep whole seconds.
    TSyncTreeData *design = Row(pxListTemplate, NewDesign);
    ASSERT_NE(design, nullptr);
    design->LocalItem()->SetMyEditTime(platform::rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 123));

    TSyncHandler *handler = CreateSyncHandler();
    TSyncInfoForm form;
    const struct
    {
        bool debug;
        QString dates;
    } cases[] = {
        { true, QStringLiteral("05.03.2024 14:07:09:000\n-\n-") },
        { false, QStringLiteral("05.03.2024 14:07:09\n-\n-") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.debug);
        handler->SetLogDebugLevel(c.debug);
        QString shown;
        QTimer::singleShot(0, &form, [&] {
            shown = form.LabelDates->text();
            form.Button1->click();
        });
        form.Info(design);
        EXPECT_EQ(shown, c.dates);
    }
    FreeSyncHandler();
}
