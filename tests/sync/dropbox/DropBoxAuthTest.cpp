// The sign-in's proof key, the code exchange without an app secret and the refresh of
// short-lived access tokens, against the fake token endpoint.
#include "DropBoxFixture.h"

#include "sync/devices/SyncDropBoxAuth.h"

#include <QUrlQuery>

using namespace synchronisation;
using namespace dropboxtest;

namespace {

const QString Redirect = QStringLiteral("http://127.0.0.1:57200/");

// The verifier goes to the token endpoint and its SHA-256 hash, the challenge, into the browser
// address, so the two have to match. After the fixed pair, the test checks fresh keys and then
// each parameter of the authorisation address.
TEST(DropBoxProofKeyTest, VerifierChallengeAndAuthorisationAddress)
{
    // The worked example of the proof-key standard.
    EXPECT_EQ(DropBoxChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
        QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    const TDropBoxProofKey first = NewDropBoxProofKey();
    const TDropBoxProofKey second = NewDropBoxProofKey();
    // 43 characters is the shortest verifier the proof-key standard allows; a shorter one could be
    // refused by the service.
    EXPECT_EQ(first.Verifier.size(), 43);
    EXPECT_NE(first.Verifier, second.Verifier);
    EXPECT_EQ(first.Challenge, DropBoxChallenge(first.Verifier));
    // Letters, digits, '-' and '_' are the URL-safe base64 alphabet, so the verifier needs no
    // escaping in a form body.
    for (const QChar c : first.Verifier)
        EXPECT_TRUE(c.isLetterOrNumber() || c == u'-' || c == u'_') << first.Verifier.toStdString();

    TSyncDropBoxSettings settings;
    // The app key holds a space and an ampersand on purpose. Without escaping, the '&' would end
    // the value and client_id would read back as "key 1".
    settings.AuthorizeUrl = QStringLiteral("https://auth.example/oauth2/authorize");
    settings.AppKey = QStringLiteral("key 1&2");
    const QUrl url(DropBoxAuthorizeUrl(
        settings, Redirect, QStringLiteral("state-1"), QStringLiteral("EN"), first.Challenge));
    EXPECT_EQ(url.path(), QStringLiteral("/oauth2/authorize"));
    const QUrlQuery query(url);
    const struct
    {
        const char *Name;
        QString Value;
    } expected[] = { { "response_type", QStringLiteral("code") },
        { "client_id", QStringLiteral("key 1&2") }, { "redirect_uri", Redirect },
        { "force_reauthentication", QStringLiteral("true") }, { "locale", QStringLiteral("EN") },
        { "state", QStringLiteral("state-1") }, { "code_challenge", first.Challenge },
        { "code_challenge_method", QStringLiteral("S256") },
        { "token_access_type", QStringLiteral("offline") } };
    // FullyDecoded undoes all percent-encoding. The default form leaves some sequences encoded,
    // and the redirect address and the key would then not compare equal.
    for (const auto &e : expected)
        EXPECT_EQ(query.queryItemValue(QLatin1String(e.Name), QUrl::FullyDecoded), e.Value) << e.Name;
    EXPECT_FALSE(url.toString().contains(QStringLiteral("secret")));
}

using DropBoxAuthTest = DropBoxFixture;

// A code is exchanged with the proof key, the form that went out is read back field by field, and
// the log is searched for anything that must stay out of it.
TEST_F(DropBoxAuthTest, CodeExchangeWithTheProofKeyKeepsBothTokens)
{
    const TDropBoxProofKey key = NewDropBoxProofKey();
    // The fake ties the code to this challenge and redirect address; an exchange succeeds only
    // with the matching verifier and the same address.
    Fake->AddCode(QStringLiteral("code-1"), key.Challenge, Redirect);
    auto log = std::make_shared<TRecordingLog>();
    // The sink is set before the client is created, so that the log also covers the code exchange
    // itself.
    SetSyncLogSink(log);
    const auto client = TSyncDropBox::CreateByCode(
        QStringLiteral("code-1"), Redirect, key.Verifier, QStringLiteral("DE"), true, Settings());
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->IsConnected());
    EXPECT_TRUE(client->Token().startsWith(QStringLiteral("access-")));
    EXPECT_TRUE(client->RefreshToken().startsWith(QStringLiteral("refresh-")));
    // The exchange is the first request the fake sees, as nothing was sent before CreateByCode.
    const TReceived exchange = Fake->Received().first();
    EXPECT_EQ(exchange.Path, "/oauth2/token");
    // There is no bearer token yet and no app secret: the app names itself by client_id in the
    // body, and the verifier is the proof.
    EXPECT_TRUE(exchange.Authorization.isEmpty());
    EXPECT_EQ(exchange.ContentType, "application/x-www-form-urlencoded");
    const QUrlQuery form(QString::fromLatin1(exchange.Body));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("code")), QStringLiteral("code-1"));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("grant_type")), QStringLiteral("authorization_code"));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), Redirect);
    EXPECT_EQ(form.queryItemValue(QStringLiteral("code_verifier")), key.Verifier);
    EXPECT_EQ(form.queryItemValue(QStringLiteral("client_id")), Fake->AppKey);
    EXPECT_FALSE(form.hasQueryItem(QStringLiteral("client_secret")));

    TSyncDropBoxAccountInfo info;
    // One ordinary call follows the exchange, so the log also holds an answer with personal data
    // when it is searched below.
    ASSERT_TRUE(client->GetAccountInfo(info));
    const QString text = log->Entries().join(u'\n');
    for (const QString &secret : { client->Token(), client->RefreshToken(), key.Verifier,
             QStringLiteral("code-1"), QStringLiteral("ann@site.example") })
        EXPECT_FALSE(text.contains(secret)) << secret.toStdString() << " in " << text.toStdString();
}

// Each refusal has to come out as EDropBoxAuthException; a call that returns normally runs into
// ADD_FAILURE.
TEST_F(DropBoxAuthTest, RefusedCodesAndAMissingAppKey)
{
    // One key serves all three codes, so each row of the table differs from a valid exchange in a
    // single point.
    const TDropBoxProofKey key = NewDropBoxProofKey();
    Fake->AddCode(QStringLiteral("once"), key.Challenge, Redirect);
    Fake->AddCode(QStringLiteral("other-verifier"), key.Challenge, Redirect);
    Fake->AddCode(QStringLiteral("other-redirect"), key.Challenge, Redirect);
    // This redeems "once" successfully, which makes the first row of the table a second use of the
    // same code.
    ASSERT_NE(TSyncDropBox::CreateByCode(
                  QStringLiteral("once"), Redirect, key.Verifier, QString(), true, Settings()),
        nullptr);
    const struct
    {
        const char *Code;
        QString RedirectUri;
        QString Verifier;
    } refused[] = {
        { "once", Redirect, key.Verifier }, // a code is redeemed once only
        { "other-verifier", Redirect, NewDropBoxProofKey().Verifier },
        { "other-redirect", QStringLiteral("http://127.0.0.1:57201/"), key.Verifier },
        { "unknown", Redirect, key.Verifier },
    };
    for (const auto &r : refused) {
        try {
            TSyncDropBox::CreateByCode(
                QLatin1String(r.Code), r.RedirectUri, r.Verifier, QString(), true, Settings());
            ADD_FAILURE() << r.Code << ": accepted";
        } catch (const EDropBoxAuthException &e) {
            EXPECT_EQ(e.StatusCode(), 400) << r.Code;
            // The message may reach a user or a log, so it must not repeat the code.
            EXPECT_FALSE(e.Message().contains(QLatin1String(r.Code))) << e.what();
        }
    }
    // The list is emptied here so that the check after the keyless attempt sees only requests made
    // by that attempt.
    Fake->ClearReceived();
    TSyncDropBoxSettings keyless = Settings();
    keyless.AppKey.clear();
    try {
        TSyncDropBox::CreateByCode(
            QStringLiteral("x"), Redirect, key.Verifier, QString(), true, keyless);
        ADD_FAILURE() << "signed in without an app key";
    } catch (const EDropBoxAuthException &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("app key"))) << e.what();
    }
    // The missing key is noticed before anything is sent, so the fake has received no request.
    EXPECT_TRUE(Fake->Received().isEmpty());

    // A token that would add header lines to every later request is refused.
    Fake->SetInjector([](const TReceived &) -> std::optional<TInjected> {
        // In the raw string \r\n stays as JSON escapes, and the JSON parser turns them into a real
        // line break inside the token. Sent in an Authorization header, it would start a new
        // header line.
        return TInjected { 200, R"({"access_token": "a\r\nX-Injected: 1", "refresh_token": "r"})",
            "application/json", {} };
    });
    EXPECT_THROW(TSyncDropBox::CreateByCode(
                     QStringLiteral("x"), Redirect, key.Verifier, QString(), true, Settings()),
        EDropBoxAuthException);
}

// Tokens that run out after two calls make the client refresh in the middle of a series; then the
// refresh token is withdrawn, and the failure has to reach the caller.
TEST_F(DropBoxAuthTest, ExpiredTokensAreRefreshedOnceAndARefusedRefreshRaises)
{
    Fake->AddFile(QStringLiteral("/a.txt"), "a");
    const TDropBoxProofKey key = NewDropBoxProofKey();
    // Every access token serves two calls.
    Fake->AddCode(QStringLiteral("c"), key.Challenge, Redirect, 2);
    auto log = std::make_shared<TRecordingLog>();
    SetSyncLogSink(log);
    const auto client = TSyncDropBox::CreateByCode(
        QStringLiteral("c"), Redirect, key.Verifier, QString(), true, Settings());
    const QString first = client->Token();
    // The caller notices nothing of the refreshes: each of the five calls returns an item.
    for (int call = 0; call < 5; ++call)
        ASSERT_NE(client->GetFileInfo(QStringLiteral("/a.txt"), false), nullptr) << call;
    EXPECT_NE(client->Token(), first);
    // Calls 1, 2 on the first token, 3 and 4 on the second, 5 on the third.
    EXPECT_EQ(Fake->Count("/oauth2/token"), 3);
    // Five calls plus two repeats: calls 3 and 5 are first refused with the used-up token and sent
    // again after the refresh. The three token requests are one code exchange and two refreshes.
    EXPECT_EQ(Fake->Count("/2/files/get_metadata"), 7);
    for (const TReceived &r : Fake->Received()) {
        if (r.Path == "/oauth2/token") {
            EXPECT_TRUE(r.Authorization.isEmpty());
        }
    }

    Fake->RevokeRefreshTokens();
    // The third token has served only call 5, so it is still good for one more call although no
    // refresh is possible now.
    ASSERT_NE(client->GetFileInfo(QStringLiteral("/a.txt"), false), nullptr);
    try {
        // Now the third token is used up as well. The call is refused, the refresh fails, and the
        // client raises instead of trying again.
        client->GetFileInfo(QStringLiteral("/a.txt"), false);
        ADD_FAILURE() << "no exception";
    } catch (const EDropBoxAuthException &e) {
        EXPECT_EQ(e.StatusCode(), 401);
        EXPECT_EQ(e.Message(), QStringLiteral("Bad or expired token"));
    }
    // The log is read only now, so that it also covers the refreshes and the failed one.
    const QString text = log->Entries().join(u'\n');
    EXPECT_FALSE(text.contains(QStringLiteral("access-"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("refresh-"))) << text.toStdString();

    // A client without a refresh token raises at once.
    Fake->AddToken(QStringLiteral("short"), 0);
    EXPECT_THROW(Client(QStringLiteral("short"))->GetFileInfo(QStringLiteral("/a.txt"), false),
        EDropBoxAuthException);
}

} // namespace
