// `quillory models [fetch]` and the line `status` adds, run as the user runs them. The real
// download is the store's tests' (tests/describe/models/model_store_test.cpp), against a server of
// their own: here the pinned 605 MB file is never fetched.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "support/http_server.h"
#include "support/support.h"

using namespace TestSupport;

namespace {

const std::string photoLabels = "Photo labels (CLIP ViT-B/32 image encoder, OpenAI weights)";
const std::string statusLine =
    "Photo labels: the better classifier is not installed; \"quillory models fetch\" downloads it (605 MB).\n";

struct Home {
    TempDir dir;
    std::map<std::string, std::optional<std::string>> env{{"HOME", dir.str() + "/home"},
                                                          {"QUILLORY_DATA", dir.str() + "/data"},
                                                          {"XDG_CACHE_HOME", dir.str() + "/cache"},
                                                          {"QUILLORY_MODELS", std::nullopt},
                                                          {"QUILLORY_MODELS_URL", std::nullopt}};
};

}  // namespace

TEST(ModelsCommand, ListsTheMissingModelWithItsSizeAndSource) {
    Home h;
    const RunResult r = runQuillory({"models"}, h.env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string cached =
        h.dir.str() + "/cache/quillory/models/vit_base_patch32_clip_224.openai/open_clip_model.safetensors";
    EXPECT_EQ(r.out.rfind(photoLabels +
                              ": not installed\n"
                              "  size: 605 MB\n"
                              "  source: https://huggingface.co/timm/vit_base_patch32_clip_224.openai/resolve/"
                              "a6f597a30f7b82c51704746581f9a4e41421e878/open_clip_model.safetensors\n"
                              "  licence: Apache-2.0\n"
                              "  downloads to: " +
                              cached +
                              "\n"
                              "  Run \"quillory models fetch\" to download it (605 MB).\n",
                          0),
              0u)
        << r.out;
    for (const char* local :
         {"Object detector (CenterNet, COCO): installed, ", "Face detector (BlazeFace): installed, ",
          "Face cascades (OpenCV, frontal): installed, ", "Text recognition (Tesseract, English): installed, "})
        EXPECT_NE(r.out.find(local), std::string::npos) << local << "\n" << r.out;

    const RunResult status = runQuillory({"status"}, h.env);
    EXPECT_EQ(status.status, 0);
    EXPECT_TRUE(status.out.ends_with(statusLine)) << status.out;
    const RunResult json = runQuillory({"status", "--json"}, h.env);
    EXPECT_EQ(json.out.find("Photo"), std::string::npos) << "the JSON object keeps its names";
}

// A file of the pinned size in the folder the setting names, with the stamp of a check (the
// real bytes are not in the tests): every command then finds it there.
TEST(ModelsCommand, AnInstalledModelIsShownWhereItIsAndNotFetchedAgain) {
    Home h;
    const std::string folder = h.dir.str() + "/my models";
    const std::string file = folder + "/open_clip_model.safetensors";
    fs::create_directories(folder);
    std::ofstream(file).close();
    fs::resize_file(file, 605143284);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    const auto ns = [](const timespec& t) { return std::to_string(t.tv_sec * 1000000000LL + t.tv_nsec); };
    h.dir.write("cache/quillory/models/vit_base_patch32_clip_224.openai/open_clip_model.safetensors.verified",
                "605143284 " + ns(st.st_mtim) + " " + ns(st.st_ctim) + " " + std::to_string(st.st_dev) + " " +
                    std::to_string(st.st_ino) + " e6d1bd7789aa45192b3bf90570a789b478bae1b74ebcce7eddd908e83a2b7c31 " +
                    file + "\n");
    h.dir.write("data/settings.json", nlohmann::json{{"modelsFolder", folder}}.dump());
    h.env["QUILLORY_MODELS_URL"] = TestSupport::refusingUrl();  // a download would fail

    const RunResult list = runQuillory({"models"}, h.env);
    EXPECT_EQ(list.out.rfind(photoLabels + ": installed, " + file + "\n", 0), 0u) << list.out;
    EXPECT_EQ(list.out.find("Run \"quillory models fetch\""), std::string::npos) << list.out;
    const RunResult fetch = runQuillory({"models", "fetch"}, h.env);
    EXPECT_EQ(fetch.status, 0) << fetch.err;
    EXPECT_EQ(fetch.out, photoLabels + ": installed, " + file + "\nNothing to download: every model is installed.\n");
    const RunResult status = runQuillory({"status"}, h.env);
    EXPECT_EQ(status.out.find("Photo labels"), std::string::npos) << status.out;
}

TEST(ModelsCommand, FetchOfflineFailsWithOneLineAndUsageErrorsExitWithTwo) {
    Home h;
    h.env["QUILLORY_MODELS_URL"] = TestSupport::refusingUrl();
    const RunResult r = runQuillory({"models", "fetch"}, h.env);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("quillory: models fetch: could not reach 127.0.0.1: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;

    const std::vector<std::pair<std::vector<std::string>, std::string>> usage = {
        {{"models", "get"}, "quillory: models: unknown action (expected fetch)\n"},
        {{"models", "--json"}, "quillory: models: unknown action (expected fetch)\n"},
        {{"models", "fetch", "all"}, "quillory: models: expected nothing or fetch\n"},
    };
    for (const auto& [args, message] : usage) {
        const RunResult u = runQuillory(args, h.env);
        EXPECT_EQ(u.status, 2) << args.back();
        EXPECT_EQ(u.err, message);
        EXPECT_EQ(u.out, "");
    }
    const RunResult help = runQuillory({"models", "--help"}, h.env);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: quillory models [fetch]\n", 0), 0u) << help.out;
    const RunResult all = runQuillory({"--help"}, h.env);
    EXPECT_NE(all.out.find("quillory models [fetch]"), std::string::npos);
    EXPECT_NE(all.out.find("QUILLORY_MODELS (a folder"), std::string::npos) << all.out;
}
