/*
 * Gives every test a fresh fake server over HTTPS and clients whose settings lead to it, and
 * offers a log sink that collects entries for checking. The certificates are made once for the
 * suite and shared by its tests through a static pointer. SetUp() has to run before Settings() or
 * Client(), because both read from the running fake. A test with a server of its own passes that
 * address to Settings() instead.
 */
#pragma once

#include "FakeDropbox.h"

#include "sync/devices/SyncDropBox.h"
#include "sync/utils/SyncLog.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <mutex>

namespace dropboxtest {

// Every entry of the library's log, with debug logging on.
class TRecordingLog : public synchronisation::ISyncLogSink
{
public:
    bool DebugLogging() const override { return true; }
    void Log(synchronisation::TSyncLogLevel Level, const QString &Caption,
        const QString &Text) override
    {
        std::lock_guard lock(FLock);
        // Caption and Text go in with one arg() call, so a "%3" within the caption is not taken
        // for the next placeholder.
        FEntries.append(QStringLiteral("%1|%2|%3").arg(int(Level)).arg(Caption, Text));
    }
    void LogEx(synchronisation::TSyncLogLevel Level, const QString &Caption,
        const std::exception &Ex, const QString &ExtraText) override
    {
        // Leaves the locking to Log(): std::mutex is not recursive, so FLock must not be taken
        // here as well.
        Log(Level, Caption, QString::fromUtf8(Ex.what()) + u' ' + ExtraText);
    }
    QStringList Entries() const
    {
        std::lock_guard lock(FLock);
        return FEntries;
    }

private:
    mutable std::mutex FLock;
    QStringList FEntries;
};

// A fake service over HTTPS with the test authority's certificate, and a token it accepts.
class DropBoxFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Certificates = new testsupport::TTestCertificates; }
    static void TearDownTestSuite()
    {
        delete Certificates;
        Certificates = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(Certificates->Made()) << Certificates->Error().toStdString();
        Fake = std::make_unique<TFakeDropbox>(
            Certificates->ServerCert(), Certificates->ServerKey());
        Fake->AddToken(QStringLiteral("tok-7f3a"));
    }

    // Takes off a sink that a test has set, since one living in the test body is already gone by
    // now.
    void TearDown() override { synchronisation::SetSyncLogSink(nullptr); }

    synchronisation::TSyncDropBoxSettings Settings(const QString &Base = QString()) const
    {
        synchronisation::TSyncDropBoxSettings settings;
        const QString base = Base.isEmpty() ? Fake->BaseUrl() : Base;
        settings.ApiUrl = base;
        settings.ContentUrl = base;
        settings.TokenUrl = base + QStringLiteral("/oauth2/token");
        settings.AuthorizeUrl = base + QStringLiteral("/oauth2/authorize");
        settings.AppKey = Fake->AppKey;
        settings.CaFile = Certificates->CaFile();
        settings.ConnectTimeoutMs = 5000;
        settings.ReadTimeoutMs = 20000;
        return settings;
    }

    std::unique_ptr<synchronisation::TSyncDropBox> Client(const QString &Token = QStringLiteral("tok-7f3a"))
    {
        return std::make_unique<synchronisation::TSyncDropBox>(
            Token, QStringLiteral("DE"), true, Settings());
    }

    static inline testsupport::TTestCertificates *Certificates = nullptr;
    std::unique_ptr<TFakeDropbox> Fake;
};

} // namespace dropboxtest
