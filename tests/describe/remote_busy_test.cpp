// The remote client against a busy service ("429 too many requests", "529 overloaded"), and
// a stop request.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "describe/remote.h"
#include "support/http_server.h"

using namespace Engine;
using namespace std::chrono_literals;
using json = nlohmann::json;
using TestSupport::HttpServer;
using TestSupport::messagesReply;

namespace {

const std::string key = "sk-ant-test-0123456789-secret";

const std::string overloaded = R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})";
const std::string tooMany = R"({"type":"error","error":{"type":"rate_limit_error","message":"Too many"}})";

Info document(const std::string& name) {
    Info i;
    i.path = "/d/" + name;
    i.text = "Notes from the planning meeting";
    return i;
}

// An HTTP date `seconds` from now.
std::string httpDate(int seconds) {
    const std::time_t at = std::time(nullptr) + seconds;
    std::tm tm{};
    gmtime_r(&at, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return text;
}

RemoteOptions quick(const HttpServer& server) {
    RemoteOptions o{server.url(), 10s};
    o.backoff = 10ms;
    o.backoffCap = 40ms;
    return o;
}

}  // namespace

TEST(RetryAfter, SecondsOrAnHttpDate) {
    const std::time_t now = 1'700'000'000;  // Tue, 14 Nov 2023 22:13:20 GMT
    const std::pair<std::string, std::optional<std::chrono::milliseconds>> cases[] = {
        {"3", 3s},
        {" 0 ", 0s},
        {"120", 120s},
        {"99999999999999999999", 999999999s},
        {"Tue, 14 Nov 2023 22:13:50 GMT", 30s},
        {"Tuesday, 14-Nov-23 22:14:20 GMT", 60s},
        {"Tue Nov 14 22:13:25 2023", 5s},
        {"Mon, 13 Nov 2023 22:13:20 GMT", 0s},  // already past
        {"", std::nullopt},
        {"soon", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const auto& [value, wait] : cases) EXPECT_EQ(retryAfterWait(value, now), wait) << value;
}

// Each case: the statuses the service answers in turn (the last one from then on) with the
// "retry-after" it sends, how many requests the client makes, and what it gives.
TEST(RemoteBusy, RetriesOnlyWhatTheServiceAsksAndGivesUpAfterTheCap) {
    struct Case {
        const char* what;
        std::vector<int> statuses;
        std::string retryAfter;
        std::size_t attempts;
        bool described;
    };
    const Case cases[] = {
        {"429 then an answer", {429, 200}, "0", 2, true},
        {"429 without retry-after backs off", {429, 200}, "", 2, true},
        {"529 twice then an answer", {529, 529, 200}, "", 3, true},
        {"529 for good: the retry cap", {529}, "", 3, false},
        {"429 for good", {429}, "0", 3, false},
        {"a wait past the longest kept", {429, 200}, "3600", 1, false},
        {"a date past the longest kept", {529, 200}, httpDate(7200), 1, false},
        {"another error is not retried", {500, 200}, "0", 1, false},
        {"a refused key is not retried", {401, 200}, "", 1, false},
    };
    for (const Case& c : cases) {
        HttpServer server;
        server.answerWith([&](const HttpServer::Request&, std::size_t n) {
            const int status = c.statuses[std::min(n, c.statuses.size() - 1)];
            HttpServer::Reply r{status, status == 200   ? messagesReply("Planning meeting notes")
                                        : status == 429 ? tooMany
                                                        : overloaded};
            if (!c.retryAfter.empty()) r.headers["retry-after"] = c.retryAfter;
            return r;
        });
        const auto got = describeAI(document("Untitled.txt"), "", key, quick(server));
        EXPECT_EQ(server.requests().size(), c.attempts) << c.what;
        EXPECT_EQ(got, c.described ? std::optional<std::string>("Planning meeting notes") : std::nullopt) << c.what;
    }
}

TEST(RemoteBusy, TheRetryWaitsWhatRetryAfterSays) {
    // In seconds, or as a date three seconds on when the service answers: a date counts whole
    // seconds, so at least two remain when the client reads it, however slow the machine.
    for (const bool asDate : {false, true}) {
        HttpServer server;
        server.answerWith([&](const HttpServer::Request&, std::size_t n) {
            if (n > 0) return HttpServer::Reply{200, messagesReply("Planning meeting notes")};
            return HttpServer::Reply{429, tooMany, {{"retry-after", asDate ? httpDate(3) : "1"}}};
        });
        EXPECT_EQ(describeAI(document("Untitled.txt"), "", key, quick(server)), "Planning meeting notes");
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u) << asDate;
        // Not sooner than asked.
        EXPECT_GE(requests[1].arrived - requests[0].arrived, 1s) << asDate;
        EXPECT_EQ(requests[1].body, requests[0].body) << "the same request again";
    }
}

TEST(RemoteBusy, AStopEndsAWaitForTheServiceOrForItsAnswer) {
    // Stopped during the wait after a busy answer: no further request.
    {
        HttpServer server;
        server.respond(429, tooMany);
        std::atomic<bool> stop = false;
        RemoteOptions o = quick(server);
        o.backoff = o.backoffCap = 30s;
        o.stop = [&] { return stop.load(); };
        auto asked = std::async(std::launch::async, [&] { return describeAI(document("Untitled.txt"), "", key, o); });
        while (server.answered() == 0) std::this_thread::sleep_for(5ms);
        stop = true;
        EXPECT_EQ(asked.get(), std::nullopt);
        EXPECT_EQ(server.requests().size(), 1u);
    }
    // Stopped while the service holds the answer back: given up before the answer comes.
    {
        HttpServer server;
        server.answerWith([](const HttpServer::Request&, std::size_t) {
            return HttpServer::Reply{200, messagesReply("Planning meeting notes"), {}, 60s};
        });
        std::atomic<bool> stop = false;
        RemoteOptions o = quick(server);
        o.timeout = 120s;
        o.stop = [&] { return stop.load(); };
        auto asked = std::async(std::launch::async, [&] { return describeAI(document("Untitled.txt"), "", key, o); });
        while (server.requests().empty()) std::this_thread::sleep_for(5ms);
        stop = true;
        EXPECT_EQ(asked.get(), std::nullopt);
        EXPECT_EQ(server.answered(), 0u) << "the answer was not waited for";
    }
}
