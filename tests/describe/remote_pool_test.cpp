// Several remote requests at once: never more in flight than allowed, each answer to its file.
#include "describe/remote_pool.h"

#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>

#include "support/http_server.h"
#include "support/support.h"

using namespace Engine;
using namespace std::chrono_literals;
using json = nlohmann::json;
using TestSupport::HttpServer;
using TestSupport::messagesReply;

namespace {

const std::string key = "sk-ant-test-0123456789-secret";

Info document(const std::string& name) {
    Info i;
    i.path = "/d/" + name;
    i.text = "Notes from the planning meeting";
    return i;
}

// The file name a request asks about.
std::string askedName(const HttpServer::Request& r) {
    const std::string rules = json::parse(r.body)["messages"][0]["content"][1]["text"];
    return rules.substr(rules.rfind(": ") + 2);
}

}  // namespace

TEST(RemoteRequests, NeverMoreThanTheLimitInFlightAndEachAnswerToItsFile) {
    for (const unsigned limit : {1u, 4u}) {
        HttpServer server;
        server.answerWith([](const HttpServer::Request& r, std::size_t n) {
            // Later requests answer sooner, so answers come back out of order.
            const std::string name = askedName(r);
            return HttpServer::Reply{200,
                                     messagesReply("Notes on " + name.substr(0, name.rfind('.'))),
                                     {},
                                     std::chrono::milliseconds(300 - 20 * n)};
        });
        std::vector<std::future<std::optional<std::string>>> answers;
        {
            RemoteRequests requests(limit);
            for (int i = 1; i <= 12; ++i)
                answers.push_back(requests.ask(document("Untitled " + std::to_string(i) + ".txt"), "", key,
                                               RemoteOptions{server.url(), 10s}));
            for (int i = 1; i <= 12; ++i)
                EXPECT_EQ(answers[i - 1].get(), "Notes on Untitled " + std::to_string(i)) << limit;
        }
        EXPECT_EQ(server.requests().size(), 12u);
        EXPECT_LE(server.mostInFlight(), limit);
        EXPECT_EQ(server.mostInFlight(), limit) << "the requests overlapped up to the limit";
    }
}

namespace {

const std::string givenUpLine =
    "The description service did not answer 3 times in a row; the remaining files are "
    "described on this computer.";

// Asks for twelve documents `limit` at a time, each attempt given `timeout`, and takes every answer.
std::vector<std::optional<std::string>> askTwelve(const HttpServer& server, unsigned limit,
                                                  std::chrono::milliseconds timeout) {
    std::vector<std::future<std::optional<std::string>>> answers;
    std::vector<std::optional<std::string>> got;
    RemoteRequests requests(limit);
    for (int i = 1; i <= 12; ++i)
        answers.push_back(requests.ask(document("Untitled " + std::to_string(i) + ".txt"), "", key,
                                       RemoteOptions{server.url(), timeout}));
    for (auto& a : answers) got.push_back(a.get());
    return got;
}

}  // namespace

TEST(RemoteRequests, AServiceThatDoesNotAnswerThreeTimesInARowIsAskedNoMore) {
    ASSERT_EQ(remoteGiveUpAfter, 3u);
    HttpServer server;
    server.answerWith([](const HttpServer::Request&, std::size_t) {
        return HttpServer::Reply{200, messagesReply("Too late"), {}, 120s};
    });
    const TestSupport::LogCapture log;
    for (const auto& answer : askTwelve(server, 4, 300ms)) EXPECT_EQ(answer, std::nullopt);
    // Four sent at first; while the first three time out, each frees a thread for one more
    // request, until the third gives the service up.
    EXPECT_LE(server.requests().size(), remoteGiveUpAfter + 4 - 1);
    EXPECT_GE(server.requests().size(), 3u);
    EXPECT_EQ(log.lines(), std::vector<std::string>{givenUpLine}) << "said once";
}

TEST(RemoteRequests, AServiceThatAnswersBetweenTimeOutsIsStillAsked) {
    HttpServer server;
    // Two time-outs, an answer, two time-outs, an answer...
    server.answerWith([](const HttpServer::Request& r, std::size_t n) {
        if (n % 3 != 2) return HttpServer::Reply{200, messagesReply("Too late"), {}, 120s};
        const std::string name = askedName(r);
        return HttpServer::Reply{200, messagesReply("Notes on " + name.substr(0, name.rfind('.')))};
    });
    const TestSupport::LogCapture log;
    const auto answers = askTwelve(server, 1, 300ms);
    EXPECT_EQ(server.requests().size(), 12u);
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(answers[i - 1], i % 3 ? std::nullopt : std::optional("Notes on Untitled " + std::to_string(i))) << i;
    EXPECT_TRUE(log.lines().empty());
}

TEST(RemoteRequests, ErrorAnswersAboutFilesAreNoReasonToStopAsking) {
    HttpServer server;
    server.respond(400, R"({"type":"error","error":{"type":"invalid_request_error"}})");
    const TestSupport::LogCapture log;
    for (const auto& answer : askTwelve(server, 4, 10s)) EXPECT_EQ(answer, std::nullopt);
    EXPECT_EQ(server.requests().size(), 12u);
    EXPECT_TRUE(log.lines().empty());
}

TEST(RemoteRequests, AServiceNoOneListensForIsGivenUp) {
    // A port that was free a moment ago: every connection is refused at once.
    std::string url;
    {
        HttpServer gone;
        url = gone.url();
    }
    const TestSupport::LogCapture log;
    std::vector<std::future<std::optional<std::string>>> answers;
    RemoteRequests requests(1);
    for (int i = 1; i <= 12; ++i)
        answers.push_back(
            requests.ask(document("Untitled " + std::to_string(i) + ".txt"), "", key, RemoteOptions{url, 10s}));
    for (auto& a : answers) EXPECT_EQ(a.get(), std::nullopt);
    EXPECT_TRUE(requests.givenUp());
    EXPECT_EQ(log.lines(), std::vector<std::string>{givenUpLine});
}
