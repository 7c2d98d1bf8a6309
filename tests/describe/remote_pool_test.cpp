// Several remote requests at once: never more in flight than allowed, each answer to its file.
#include "describe/remote_pool.h"

#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>

#include "support/http_server.h"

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
            return HttpServer::Reply{
                200, messagesReply("Notes on " + name.substr(0, name.rfind('.'))), {}, std::chrono::milliseconds(300 - 20 * n)};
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
