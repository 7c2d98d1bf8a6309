// The photo classifier's state in the model: checked in the background at the start, and
// downloaded on request, on a task of its own, against the tests' HTTP server. The pinned
// 605 MB file cannot be served here, so a download ends in a failure; an installed copy is a
// sparse file of the pinned size whose check the stamp records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "describe/models/model_store.h"
#include "describe/models/model_store_files.h"
#include "model_sandbox.h"
#include "support/http_server.h"

using namespace TestSupport;
using State = Model::PhotoModelState;

namespace {

struct Cache {
    ModelSandbox box;
    TempDir cache;
    ScopedEnv xdgCache{"XDG_CACHE_HOME", cache.str()};
    ScopedEnv folder{"QUILLORY_MODELS", std::nullopt};
    HttpServer server;
    ScopedEnv url{"QUILLORY_MODELS_URL", server.url()};
};

bool waitForState(Model& model, State state) {
    return waitFor([&] { return model.photoModelState() == state; });
}

}  // namespace

TEST(PhotoClassifierState, UnknownUntilCheckedThenMissingAndNothingDownloadedUnasked) {
    Cache c;
    Model model;
    EXPECT_EQ(model.photoModelState(), State::unknown);
    model.fetchPhotoModel();  // not before the check has said it is missing
    EXPECT_EQ(model.photoModelState(), State::unknown);
    ASSERT_TRUE(waitForState(model, State::missing));
    EXPECT_EQ(model.photoModelSize(), static_cast<qint64>(Engine::photoLabelModel().size));
    EXPECT_TRUE(c.server.requests().empty());
}

TEST(PhotoClassifierState, AnInstalledCopyIsFoundAtTheStart) {
    Cache c;
    const Engine::HubModel& photo = Engine::photoLabelModel();
    const std::string path = Engine::hubModelDownloadPath(photo);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    { std::ofstream(path, std::ios::binary).flush(); }
    std::filesystem::resize_file(path, photo.size);  // sparse: takes no room
    Engine::ModelFiles::recordStamp(photo, path, std::string(photo.sha256));
    Model model;
    ASSERT_TRUE(waitForState(model, State::installed));
    model.fetchPhotoModel();  // nothing to do
    EXPECT_EQ(model.photoModelState(), State::installed);
    EXPECT_TRUE(c.server.requests().empty());
}

TEST(PhotoClassifierState, AFailedDownloadSaysWhyAndCanBeTriedAgain) {
    Cache c;
    c.server.respond(404, "not here", "text/plain");
    Model model;
    ASSERT_TRUE(waitForState(model, State::missing));
    int states = 0;
    QObject::connect(&model, &Model::photoModelStateChanged, [&] { ++states; });
    model.fetchPhotoModel();
    EXPECT_EQ(model.photoModelState(), State::downloading);
    EXPECT_EQ(model.photoModelDone(), 0);
    ASSERT_TRUE(waitForState(model, State::failed));
    EXPECT_EQ(model.photoModelFailure(), "127.0.0.1 answered 404 to the download");
    EXPECT_EQ(states, 2);  // downloading, failed
    EXPECT_EQ(c.server.requests().size(), 1u);

    // A transfer cut short reports its bytes on the way, and keeps them for the next time.
    c.server.answerWith([](const HttpServer::Request&, std::size_t) {
        return HttpServer::Reply{200,
                                 std::string(300000, 'x'),
                                 {{"Content-Type", "application/octet-stream"}},
                                 std::chrono::milliseconds(0),
                                 true,
                                 200000};
    });
    model.fetchPhotoModel();
    EXPECT_EQ(model.photoModelState(), State::downloading);
    ASSERT_TRUE(waitForState(model, State::failed));
    EXPECT_GT(model.photoModelDone(), 0);
    EXPECT_NE(model.photoModelFailure().find("run it again to resume"), std::string::npos) << model.photoModelFailure();
    EXPECT_TRUE(std::filesystem::exists(Engine::hubModelDownloadPath(Engine::photoLabelModel()) + ".part"));
}

TEST(PhotoClassifierState, TheModelGoesWithoutWaitingForADownload) {
    Cache c;
    // The server holds the download until it ends, after the model: a model that waited for
    // its download would never go, and the test would hang until it is stopped.
    c.server.answerWith([](const HttpServer::Request&, std::size_t) {
        return HttpServer::Reply{404, "", {}, std::chrono::hours(1)};
    });
    {
        Model model;
        ASSERT_TRUE(waitForState(model, State::missing));
        model.fetchPhotoModel();
        ASSERT_TRUE(waitFor([&] { return c.server.requests().size() == 1; }));
    }
}
