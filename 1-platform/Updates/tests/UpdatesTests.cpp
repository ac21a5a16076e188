/*
 * Tests version ordering, feed decoding, the choice of address, the automatic check's gates and
 * the real HTTPS fetch. The checker runs against a scripted session and a clock moved by hand, so
 * no network or waiting is involved and each fetch can be counted. The last test uses the real
 * session against a local server. Replies are queued in both cases, so a test must let the event
 * loop run before it looks at a result.
 */
#include "Updates/AppChannel.h"
#include "Updates/UpdateChecker.h"
#include "Updates/UpdateSession.h"
#include "Updates/VersionOrder.h"

#include "LocalHTTPSServer.h"
#include "Platform/Clock.h"
#include "Platform/MainQueue.h"
#include "Platform/UserDefaults.h"
#include "TestSupport.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// A session that answers every fetch with a set response and counts the fetches.
class ScriptedSession : public UpdateSession
{
public:
    // Empty until answer() is called, which looks to the checker like a failed fetch.
    FeedResponse response;
    int fetches = 0;
    QUrl lastURL;

    void fetch(const QUrl &url, bool, QObject *context, std::function<void(FeedResponse)> done) override
    {
        ++fetches;
        lastURL = url;
        // The response is copied when the fetch is made, so a later answer() does not alter a
        // reply already queued. Queuing it keeps the rule of the real session that `done` runs
        // after fetch() returns.
        MainQueue::async(context, [done, r = response] { done(r); });
    }
    void answer(const QByteArray &body) { response = {true, 200, body}; }
};

std::unique_ptr<UserDefaults> freshDefaults()
{
    // Numbers the stores, so each call gets its own name and no test sees keys set by another.
    static int serial = 0;
    return std::make_unique<UserDefaults>(QStringLiteral("tolm-updates-test-%1").arg(++serial));
}

const QUrl feed(QStringLiteral("https://example.org/tolm-version.json"));
const QUrl page(QStringLiteral("https://example.org/tolm"));

} // namespace

TEST(VersionOrder, ComparesDottedVersionsAsNumbers)
{
    // `older` tells whether a comes before b. "1.2b3" and "1.23" appear in both orders because
    // each reads as 1 and 23, so neither is older. The empty string has no parts and counts as 0,
    // below "1", and "1..2" loses its empty part and equals "1.2".
    const struct {
        const char16_t *a, *b;
        bool older;
    } cases[] = {
        {u"1.2", u"1.10", true},   {u"0", u"1", true},        {u"", u"1", true},
        {u"1.2", u"1.2.0", false}, {u"1.2.0", u"1.2", false}, {u"1.10", u"1.9", false},
        {u"2.0", u"2.0", false},   {u"1.2b3", u"1.23", false}, {u"1.23", u"1.2b3", false},
        {u"1..2", u"1.2", false},  {u"1.beta", u"1.0", false}, {u"1.9", u"1.10.1", true},
        {u"1.²", u"1.1", true},    // a number that is no decimal digit reads as 0
        {u"99999999999999999999", u"1", true}, // too large to read: 0
        {u"1.2.3", u"1.2.3.1", true}, {u"10", u"9.99", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VersionOrder::isVersion(QStringView(c.a), QStringView(c.b)), c.older)
            << QString::fromUtf16(c.a).toStdString() << " vs " << QString::fromUtf16(c.b).toStdString();
}

TEST(UpdateChecker, AutoCheckIsDueAfterTwentyThreeHours)
{
    const QDateTime last(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
    EXPECT_TRUE(UpdateChecker::autoCheckIsDue(last, std::nullopt));
    // One second short of 82800 is not due, and the exact interval is: the limit itself counts.
    EXPECT_FALSE(UpdateChecker::autoCheckIsDue(last.addSecs(82799), last));
    EXPECT_TRUE(UpdateChecker::autoCheckIsDue(last.addSecs(82800), last));
    // Here the last check lies a minute after `now`, as when the clock has been set back.
    EXPECT_FALSE(UpdateChecker::autoCheckIsDue(last.addSecs(-60), last));

    // The switch has three states: never set, off and on. Only off stops the check.
    auto defaults = freshDefaults();
    EXPECT_TRUE(UpdateChecker::isAutoCheckEnabled(*defaults));
    defaults->setValue(UpdateChecker::enabledKey, false);
    EXPECT_FALSE(UpdateChecker::isAutoCheckEnabled(*defaults));
    defaults->setValue(UpdateChecker::enabledKey, true);
    EXPECT_TRUE(UpdateChecker::isAutoCheckEnabled(*defaults));
    EXPECT_TRUE(AppChannel::offersItsOwnUpdates());
    EXPECT_FALSE(AppChannel::isMacAppStore());
}

TEST(UpdateChecker, FeedDecoding)
{
    using Feed = UpdateChecker::Feed;
    // The first three decode, and the third case alone carries an address. The others fail on a
    // version that is a number or absent, an address of the wrong type, a top-level array, a
    // missing closing brace, text that is not JSON, and empty data.
    const struct {
        QByteArray json;
        std::optional<Feed> feed;
    } cases[] = {
        {R"({"version":"1.4"})", Feed{u"1.4"_qs, std::nullopt}},
        {R"({"version":"1.4","downloadURL":null,"notes":[1]})", Feed{u"1.4"_qs, std::nullopt}},
        {R"({"version":"1.4","downloadURL":"https://x.org/t.tar"})", Feed{u"1.4"_qs, u"https://x.org/t.tar"_qs}},
        {R"({"version":1.4})", std::nullopt},
        {R"({"downloadURL":"https://x.org"})", std::nullopt},
        {R"({"version":"1.4","downloadURL":5})", std::nullopt},
        {R"(["1.4"])", std::nullopt},
        {R"({"version":"1.4")", std::nullopt},
        {"<html>Not found</html>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Feed::decode(c.json), c.feed) << c.json.toStdString();
}

TEST(UpdateChecker, OffersOnlyNewerVersionsAndOnlySecureAddresses)
{
    using Update = UpdateChecker::Update;
    // The feed always announces 1.4, so running 1.4 or 1.5 gives no update at all. With an older
    // version, unsuitable addresses do not suppress the update; they only replace the address with
    // `page`. The last case shows that an upper-case scheme is accepted and comes back in lower
    // case.
    const struct {
        QString current;
        std::optional<QString> download;
        bool prefersFallback;
        std::optional<Update> update;
    } cases[] = {
        {u"1.4"_qs, u"https://x.org/a"_qs, false, std::nullopt},
        {u"1.5"_qs, u"https://x.org/a"_qs, false, std::nullopt},
        {u"1.3"_qs, u"https://x.org/a"_qs, false, Update{u"1.4"_qs, QUrl(u"https://x.org/a"_qs)}},
        {u"1.3"_qs, u"https://x.org/a"_qs, true, Update{u"1.4"_qs, page}},
        {u"1.3"_qs, std::nullopt, false, Update{u"1.4"_qs, page}},
        {u"1.3"_qs, u"not an address at all"_qs, false, Update{u"1.4"_qs, page}},
        {u"1.3"_qs, u"http://x.org/a"_qs, false, Update{u"1.4"_qs, page}},
        {u"1.3"_qs, u"file:///usr/bin/xterm"_qs, false, Update{u"1.4"_qs, page}},
        {u"1.3"_qs, u"javascript:alert(1)"_qs, false, Update{u"1.4"_qs, page}},
        {u"1.3"_qs, u"https://"_qs, false, Update{u"1.4"_qs, page}},
        {u"0"_qs, u"HTTPS://x.org/b"_qs, false, Update{u"1.4"_qs, QUrl(u"https://x.org/b"_qs)}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(UpdateChecker::updateAvailable(c.current, {u"1.4"_qs, c.download}, page, c.prefersFallback), c.update)
            << c.current.toStdString() << " " << c.download.value_or(u"-"_qs).toStdString();
    }
}

TEST(UpdateChecker, AutomaticCheckAnnouncesEachVersionOnceAndRecordsReadsOnly)
{
    auto defaults = freshDefaults();
    ScriptedSession session;
    // The checker records times from this clock and the test passes its now() as the current time,
    // so moving it moves both.
    ManualClock clock(QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC));
    UpdateChecker checker(u"1.0"_qs, feed, page, false, *defaults, session, &clock);
    QList<UpdateChecker::Update> announced;
    auto check = [&] {
        const int before = session.fetches;
        checker.autoCheckIfDue(clock.now(), [&](UpdateChecker::Update u) { announced.append(u); });
        // Events are processed only if a fetch was made; a check stopped by a gate has queued no
        // reply.
        if (session.fetches > before)
            QCoreApplication::processEvents(); // the reply arrives on the next turn
    };

    // A feed without a version: nothing announced, nothing recorded, so the next launch retries.
    session.answer(R"({"downloadURL":"https://x.org"})");
    check();
    EXPECT_EQ(session.fetches, 1);
    EXPECT_EQ(session.lastURL, feed);
    EXPECT_FALSE(defaults->dateValue(UpdateChecker::lastCheckKey));
    check();
    // The clock has not moved, so this second fetch shows that the unreadable feed left the check
    // still due.
    EXPECT_EQ(session.fetches, 2);

    session.answer(R"({"version":"1.1"})");
    check();
    ASSERT_EQ(announced.size(), 1);
    // This feed names no address, so the fallback is offered.
    EXPECT_EQ(announced[0], (UpdateChecker::Update{u"1.1"_qs, page}));
    EXPECT_EQ(defaults->dateValue(UpdateChecker::lastCheckKey), clock.now());
    EXPECT_EQ(defaults->stringValue(UpdateChecker::notifiedVersionKey), u"1.1");

    // 82799 s after the recorded check is one second short; the step of 1 s further down completes
    // the interval.
    clock.advance(82799);
    check();
    EXPECT_EQ(session.fetches, 3) << "not yet due";
    clock.advance(1);
    check();
    // The fetch is made, since the interval has passed, but the version already stored keeps it
    // from being announced again.
    EXPECT_EQ(session.fetches, 4);
    EXPECT_EQ(announced.size(), 1) << "1.1 was announced before";

    // A full interval again, because the previous check recorded its time although it announced
    // nothing.
    clock.advance(82800);
    session.answer(R"({"version":"1.2","downloadURL":"https://x.org/1.2"})");
    check();
    ASSERT_EQ(announced.size(), 2);
    EXPECT_EQ(announced[1].url, QUrl(u"https://x.org/1.2"_qs));

    // Switched off from outside: no request at all.
    clock.advance(82800);
    // The interval has passed, so the switch alone holds the check back and the count stays at 5,
    // the fetch that brought 1.2.
    defaults->setValue(UpdateChecker::enabledKey, false);
    check();
    EXPECT_EQ(session.fetches, 5);
}

TEST(UpdateChecker, NothingIsReportedAfterTheCheckerIsGone)
{
    auto defaults = freshDefaults();
    ScriptedSession session;
    session.answer(R"({"version":"9"})");
    bool called = false;
    {
        // The inner block destroys the checker while the reply is still waiting in the queue.
        UpdateChecker checker(u"1.0"_qs, feed, page, false, *defaults, session);
        checker.checkNow([&](std::optional<UpdateChecker::Update>) { called = true; });
    }
    // Gives the queued reply its turn; without this the test would pass simply because nothing had
    // run yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    // The recording is skipped along with the callback, so a late reply leaves no trace in the
    // defaults.
    EXPECT_FALSE(defaults->dateValue(UpdateChecker::lastCheckKey));
}

TEST(UpdateSession, FetchesOverVerifiedHTTPSWithinItsLimits)
{
    // The path selects the behaviour. "/limit" is exactly 1048576 bytes, the most allowed, and
    // "/large" is one byte more, so together they fix the boundary.
    LocalHTTPSServer server([](const QByteArray &path) -> LocalHTTPSServer::Reply {
        if (path == "/feed")
            return {200, R"({"version":"2.0"})"};
        if (path == "/missing")
            return {404, "gone"};
        if (path == "/large")
            return {200, QByteArray(1024 * 1024 + 1, ' ')};
        if (path == "/limit")
            return {200, QByteArray(1024 * 1024, ' ')};
        return {200, {}, false}; // never answers
    });
    ASSERT_TRUE(server.isListening());
    // The size limit is tested with a time limit no loaded machine reaches; the time limit
    // only against a server that never answers, so neither hangs on the machine's speed.
    UpdateSession session({120000, 1024 * 1024}, server.certificates());
    UpdateSession hurried({400, 1024 * 1024}, server.certificates());
    // Given no certificates of its own, this session relies on the system's authorities, which do
    // not vouch for the local server.
    UpdateSession untrusting({120000, 1024 * 1024});

    auto fetch = [](UpdateSession &s, const QUrl &url) {
        std::optional<FeedResponse> got;
        // The cache is bypassed so that each call reaches the server. Without a context the answer
        // is always delivered, and it is written to `got`, which stays alive during the wait
        // below.
        s.fetch(url, true, nullptr, [&](FeedResponse r) { got = r; });
        // Waits up to 180 s, longer than the 120 s limit of the slowest session, so a stalled
        // fetch ends by the session's own limit first.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return got.has_value(); }, 180000)) << url.toString().toStdString();
        return got.value_or(FeedResponse{});
    };
    EXPECT_EQ(fetch(session, server.url(u"/feed"_qs)), (FeedResponse{true, 200, QByteArray(R"({"version":"2.0"})")}));
    EXPECT_EQ(fetch(session, server.url(u"/missing"_qs)), (FeedResponse{true, 404, QByteArray("gone")}));
    EXPECT_EQ(fetch(session, server.url(u"/limit"_qs)).data->size(), 1024 * 1024);
    // An aborted reply gives the empty response, without even the 200 the server sent.
    EXPECT_EQ(fetch(session, server.url(u"/large"_qs)), FeedResponse{}) << "over 1 MB";
    EXPECT_EQ(fetch(hurried, server.url(u"/slow"_qs)), FeedResponse{}) << "over the time limit";
    // A certificate nobody vouches for, and plain HTTP, never reach the reader.
    EXPECT_EQ(fetch(untrusting, server.url(u"/feed"_qs)), FeedResponse{});
    QUrl plain = server.url(u"/feed"_qs);
    plain.setScheme(u"http"_qs);
    const int before = server.requests();
    EXPECT_EQ(fetch(session, plain), FeedResponse{});
    // An unchanged count shows that plain HTTP is refused before any request is sent, not after an
    // answer.
    EXPECT_EQ(server.requests(), before);
}
