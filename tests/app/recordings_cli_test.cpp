// Recordings through the command line: described by the folder they are in, their kind and
// their length, numbered when equal, left for the user outside a meaningful folder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "support/support.h"

using namespace TestSupport;
using nlohmann::json;

namespace {

const std::string kFixtures = QUILLORY_FIXTURES "/describe/";

std::map<std::string, std::optional<std::string>> homeEnv(const TempDir& dir, const std::string& offset = "") {
    std::map<std::string, std::optional<std::string>> e{
        {"HOME", dir.str() + "/home"}, {"QUILLORY_DATA", dir.str() + "/data"}, {"QUILLORY_API_KEY", std::nullopt}};
    return offset.empty() ? e : movedClock(std::move(e), offset);
}

std::string place(const TempDir& dir, const std::string& fixture, const std::string& relative) {
    const fs::path to = dir.path() / "home" / relative;
    fs::create_directories(to.parent_path());
    fs::copy_file(kFixtures + fixture, to);
    return to.string();
}

}  // namespace

TEST(RecordingsCommand, DescribedByFolderKindAndLength) {
    TempDir dir;
    const std::string lecture =
        place(dir, "clip.webm", "Documents/Lectures/Physics/Screen Recording 2024-05-01 at 10.00.00.webm");
    const std::string take1 = place(dir, "streamed.wav", "Documents/Band practice/IMG_0001.wav");
    const std::string take2 = place(dir, "streamed.wav", "Documents/Band practice/IMG_0002.wav");
    const std::string loose = place(dir, "tone.opus", "Desktop/IMG_0003.opus");

    auto r = runQuillory({"describe", "--json", lecture, loose}, homeEnv(dir));
    ASSERT_EQ(r.status, 0) << r.err;
    const json described = json::parse(r.out);
    ASSERT_EQ(described.size(), 2u) << r.out;
    ASSERT_TRUE(described[0]["dur"].is_number()) << r.out;
    EXPECT_NEAR(described[0]["dur"].get<double>(), 2.6, 0.05);
    EXPECT_EQ(described[0]["local"], "Lectures - Physics screen recording (2 sec)");
    EXPECT_EQ(described[0]["remote"], nullptr);
    ASSERT_TRUE(described[1]["dur"].is_number()) << r.out;
    EXPECT_EQ(described[1]["local"], nullptr) << "no folder says what it is";

    r = runQuillory({"preview", "--json"}, homeEnv(dir, "+2d"));
    ASSERT_EQ(r.status, 0) << r.err;
    const json plan = json::parse(r.out);
    std::map<std::string, json> byPath;
    for (const auto& row : plan) byPath[row["oldPath"].get<std::string>()] = row;
    ASSERT_EQ(byPath.size(), 4u) << r.out;
    EXPECT_EQ(byPath[lecture], (json{{"status", "renamed"},
                                     {"oldPath", lecture},
                                     {"newName", "2024-05-01 Lectures - Physics screen recording (2 sec).webm"}}));
    // Two takes of one length in one folder: numbered in the order they were made.
    const std::regex take(R"(\d{4}-\d\d-\d\d Band practice audio recording \(1 sec\) ([12])\.wav)");
    std::smatch m;
    const std::string name1 = byPath[take1]["newName"], name2 = byPath[take2]["newName"];
    ASSERT_TRUE(std::regex_match(name1, m, take)) << name1;
    EXPECT_EQ(m[1], "1");
    ASSERT_TRUE(std::regex_match(name2, m, take)) << name2;
    EXPECT_EQ(m[1], "2");
    EXPECT_EQ(byPath[take1]["status"], "renamed");
    EXPECT_EQ(
        byPath[loose],
        (json{{"status", "needs a name from you (not enough to describe)"}, {"oldPath", loose}, {"newName", ""}}));
}
