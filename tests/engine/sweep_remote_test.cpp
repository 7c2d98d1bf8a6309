// A sweep's plan with remote descriptions asked several at a time: the same plan as asking
// one file after another, never more requests out than allowed, no private photo sent, and a
// stop that does not wait for the service, nor a file whose analysis gave up.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/text.h"
#include "engine/describe_file.h"
#include "engine/sandbox.h"
#include "engine/sweep.h"
#include "support/http_server.h"

using namespace Engine;
using namespace TestSupport;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

const std::string key = "sk-ant-test-0123456789-secret";

// The file name a request asks about.
std::string askedName(const HttpServer::Request& r) {
    const std::string rules = json::parse(r.body)["messages"][0]["content"][1]["text"];
    return rules.substr(rules.rfind(": ") + 2);
}

// The service: equal answers for two files of one folder, a refusal, one file it is always
// too busy for, and answers that take longer for earlier files, so they come back out of order.
HttpServer::Reply answer(const HttpServer::Request& r, std::size_t) {
    const std::string name = askedName(r);
    const int number = std::atoi(name.c_str() + name.find_first_of("0123456789"));
    const auto delay = std::chrono::milliseconds(400 - 30 * number);
    if (name == "Untitled 1.txt" || name == "Untitled 2.txt")
        return {200, messagesReply("Garden plan notes"), {}, delay};
    if (name == "Untitled 3.txt") return {200, messagesReply("SKIP"), {}, delay};
    if (name == "Untitled 4.txt") return {529, R"({"type":"error","error":{"type":"overloaded_error"}})", {}, delay};
    return {200, messagesReply("Notes on " + name.substr(0, name.rfind('.'))), {}, delay};
}

}  // namespace

TEST(MakePlan, RemoteRequestsSideBySideDecideAsOneAtATime) {
    Sandbox box;
    for (int i = 1; i <= 10; ++i)
        box.file((i % 3 ? "Documents/Untitled " : "Desktop/Untitled ") + std::to_string(i) + ".txt",
                 "Minutes of the planning meeting number " + std::to_string(i) + " about the garden project");
    box.file("Documents/Budget notes.txt", "notes");
    fs::copy_file("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg", box.path("Desktop/IMG_0001.jpg"));
    const ScopedClock later(Clock::now() + 48h);

    struct Run {
        SweepPlan plan;
        std::vector<std::string> asked;
        std::size_t mostInFlight;
    };
    const auto run = [&](unsigned inFlight) {
        HttpServer server;
        server.answerWith(answer);
        const ScopedEnv url("QUILLORY_API_URL", server.url());
        const SweepPlan plan = makePlan(box.settings, Clock::now() - 72h, key, {}, 0, inFlight);
        std::vector<std::string> asked;
        for (const auto& r : server.requests()) asked.push_back(askedName(r));
        std::sort(asked.begin(), asked.end());
        return Run{plan, asked, server.mostInFlight()};
    };
    const Run one = run(1);
    const Run four = run(4);

    EXPECT_EQ(four.plan.entries, one.plan.entries);
    EXPECT_EQ(four.plan.groups, one.plan.groups);
    EXPECT_EQ(four.plan.needs, one.plan.needs);
    EXPECT_EQ(four.asked, one.asked);
    EXPECT_EQ(one.mostInFlight, 1u);
    EXPECT_LE(four.mostInFlight, 4u);
    EXPECT_GT(four.mostInFlight, 1u) << "requests went out side by side";

    // Ten files asked, the busy one three times; never the photo of a person.
    EXPECT_EQ(four.asked.size(), 12u);
    EXPECT_EQ(std::count(four.asked.begin(), four.asked.end(), "IMG_0001.jpg"), 0);
    EXPECT_EQ(std::count(four.asked.begin(), four.asked.end(), "Untitled 4.txt"), 3);
    // Remote answers won, equal ones were numbered, and the declined and busy files fell back
    // to what this computer made of them.
    std::map<std::string, std::string> named;
    for (const auto& e : four.plan.entries) named[lastPathComponent(e.path)] = e.newName;
    EXPECT_TRUE(named["Untitled 1.txt"].ends_with("Garden plan notes 1.txt")) << named["Untitled 1.txt"];
    EXPECT_TRUE(named["Untitled 2.txt"].ends_with("Garden plan notes 2.txt")) << named["Untitled 2.txt"];
    EXPECT_TRUE(named["Untitled 10.txt"].ends_with("Notes on Untitled 10.txt")) << named["Untitled 10.txt"];
    for (const char* local : {"Untitled 3.txt", "Untitled 4.txt"})
        EXPECT_EQ(named[local].find("Notes on"), std::string::npos) << named[local];
    EXPECT_TRUE(named.count("Budget notes.txt"));
}

TEST(MakePlan, AStopDoesNotWaitForRemoteAnswers) {
    Sandbox box;
    box.file("Documents/Agenda.txt", "agenda");
    for (int i = 1; i <= 6; ++i) box.file("Documents/Untitled " + std::to_string(i) + ".txt", "meeting notes");
    const ScopedClock later(Clock::now() + 48h);
    HttpServer server;
    server.answerWith([](const HttpServer::Request&, std::size_t) {
        return HttpServer::Reply{200, messagesReply("Meeting notes"), {}, 120s};
    });
    const ScopedEnv url("QUILLORY_API_URL", server.url());
    std::stop_source stopping;
    std::thread stopper([&] {
        // Four requests out (or, should they never come, a while later).
        for (int i = 0; i < 6000 && server.requests().size() < 4; ++i) std::this_thread::sleep_for(5ms);
        stopping.request_stop();
    });
    const SweepPlan plan = makePlan(box.settings, Clock::now() - 72h, key, {}, 1, 4, stopping.get_token());
    EXPECT_EQ(server.answered(), 0u) << "it waited for an answer";
    stopper.join();
    // The named file before the first one that was being described is still planned.
    ASSERT_EQ(plan.entries.size(), 1u);
    EXPECT_EQ(lastPathComponent(plan.entries[0].path), "Agenda.txt");
    EXPECT_TRUE(plan.needs.empty());
    EXPECT_EQ(server.requests().size(), 4u) << "more than four were out";

    // The stop belonged to that plan: the next one, with a token of its own, reaches every file.
    const SweepPlan next = makePlan(box.settings, Clock::now() - 72h, "", {}, 1, 4);
    EXPECT_EQ(next.entries.size() + next.needs.size(), 7u);
}

// A photo whose analysis gave up (its worker crashed or ran out of time) was never searched
// for people: it is not sent, though a plain photo that was analysed is.
TEST(DescribeFile, APhotoWhoseAnalysisGaveUpIsNotSent) {
    Sandbox box;
    fs::copy_file("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg", box.path("Desktop/IMG_0001.jpg"));
    box.file("Desktop/Untitled 1.txt", "Minutes of the planning meeting about the garden project");
    HttpServer server;
    server.answerWith([](const HttpServer::Request&, std::size_t) {
        return HttpServer::Reply{200, messagesReply("Garden plan notes"), {}, {}};
    });
    const ScopedEnv url("QUILLORY_API_URL", server.url());
    RemoteRequests requests(1);

    Info gaveUp;
    gaveUp.path = box.path("Desktop/IMG_0001.jpg");
    gaveUp.finished = false;
    Descriptions photo = describeFile(gaveUp, gaveUp.path, box.settings, key, requests);
    EXPECT_FALSE(photo.remote.has_value());
    EXPECT_FALSE(photo.local.has_value());

    Info notes;
    notes.path = box.path("Desktop/Untitled 1.txt");
    notes.text = "Minutes of the planning meeting about the garden project";
    Descriptions text = describeFile(notes, notes.path, box.settings, key, requests);
    ASSERT_TRUE(text.remote.has_value());
    EXPECT_EQ(text.remote->get(), std::optional<std::string>("Garden plan notes"));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(askedName(server.requests()[0]), "Untitled 1.txt");
}

namespace {

// Every request's time-out cut to a moment for the life of the object.
struct ShortTimeOuts {
    ShortTimeOuts() { setRemoteTimeoutLimitForTesting(300ms); }
    ~ShortTimeOuts() { setRemoteTimeoutLimitForTesting(std::nullopt); }
};

}  // namespace

// A service that never answers is asked until it has not answered remoteGiveUpAfter times in a
// row; the other files are described on this computer, and the next plan asks it again.
TEST(MakePlan, ADeadServiceIsGivenUpForTheRestOfThePlanOnly) {
    Sandbox box;
    for (int i = 1; i <= 12; ++i)
        box.file("Documents/Untitled " + std::to_string(i) + ".txt",
                 "Minutes of the planning meeting number " + std::to_string(i) + " about the garden project");
    const ScopedClock later(Clock::now() + 48h);
    const ShortTimeOuts shortTimeOuts;
    const LogCapture log;
    {
        HttpServer dead;
        dead.answerWith([](const HttpServer::Request&, std::size_t) {
            return HttpServer::Reply{200, messagesReply("Too late"), {}, 120s};
        });
        const ScopedEnv url("QUILLORY_API_URL", dead.url());
        const SweepPlan plan = makePlan(box.settings, Clock::now() - 72h, key, {}, 0, 4);
        EXPECT_LE(dead.requests().size(), remoteGiveUpAfter + 4 - 1) << "it kept asking";
        EXPECT_TRUE(plan.needs.empty());
        ASSERT_EQ(plan.entries.size(), 12u) << "every file described on this computer";
        for (const auto& e : plan.entries) EXPECT_EQ(e.newName.find("Too late"), std::string::npos) << e.newName;
    }
    EXPECT_EQ(log.lines(), std::vector<std::string>{"The description service did not answer 3 times in a row; the "
                                                    "remaining files are described on this computer."});

    HttpServer alive;
    alive.answerWith([](const HttpServer::Request& r, std::size_t) {
        const std::string name = askedName(r);
        return HttpServer::Reply{200, messagesReply("Notes on " + name.substr(0, name.rfind('.')))};
    });
    const ScopedEnv url("QUILLORY_API_URL", alive.url());
    const SweepPlan plan = makePlan(box.settings, Clock::now() - 72h, key, {}, 0, 4);
    EXPECT_EQ(alive.requests().size(), 12u);
    ASSERT_EQ(plan.entries.size(), 12u);
    for (const auto& e : plan.entries)
        EXPECT_TRUE(e.newName.ends_with("Notes on " + lastPathComponent(e.path))) << e.newName;
    EXPECT_EQ(log.lines().size(), 1u);
}

// Time-outs with answers between them, one file at a time: never three in a row, so every
// file is asked.
TEST(MakePlan, AServiceThatAnswersBetweenTimeOutsIsAskedForEveryFile) {
    Sandbox box;
    for (int i = 1; i <= 12; ++i)
        box.file("Documents/Untitled " + std::to_string(i) + ".txt",
                 "Minutes of the planning meeting number " + std::to_string(i) + " about the garden project");
    const ScopedClock later(Clock::now() + 48h);
    const ShortTimeOuts shortTimeOuts;
    const LogCapture log;
    HttpServer server;
    server.answerWith([](const HttpServer::Request& r, std::size_t n) {
        if (n % 3 != 2) return HttpServer::Reply{200, messagesReply("Too late"), {}, 120s};
        const std::string name = askedName(r);
        return HttpServer::Reply{200, messagesReply("Notes on " + name.substr(0, name.rfind('.')))};
    });
    const ScopedEnv url("QUILLORY_API_URL", server.url());
    const SweepPlan plan = makePlan(box.settings, Clock::now() - 72h, key, {}, 0, 1);
    EXPECT_EQ(server.requests().size(), 12u);
    ASSERT_EQ(plan.entries.size(), 12u);
    EXPECT_EQ(std::count_if(plan.entries.begin(), plan.entries.end(),
                            [](const PlanEntry& e) { return e.newName.find("Notes on") != std::string::npos; }),
              4);
    EXPECT_TRUE(log.lines().empty());
}
