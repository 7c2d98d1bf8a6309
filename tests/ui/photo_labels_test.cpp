// The photo classifier in the Settings tab: what it says while missing, and a download the
// button starts, which runs beside the panel and ends here in a failure the test server makes.
#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "describe/models/model_store.h"
#include "support/http_server.h"
#include "ui_support.h"

using namespace UiTest;
using TestSupport::HttpServer;
using State = Model::PhotoModelState;

namespace {

// A user whose model cache is empty and whose downloads go to the tests' server.
struct EmptyCache {
    Desk desk;
    TestSupport::TempDir cache;
    TestSupport::ScopedEnv xdgCache{"XDG_CACHE_HOME", cache.str()};
    TestSupport::ScopedEnv folder{"QUILLORY_MODELS", std::nullopt};
    HttpServer server;
    TestSupport::ScopedEnv url{"QUILLORY_MODELS_URL", server.url()};
};

std::unique_ptr<Ui::ContentView> openSettingsOnceChecked() {
    auto view = openPanel();
    view->setTab(Ui::Tab::settings);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->model().photoModelState() != State::unknown; }, 20000));
    QApplication::processEvents();
    return view;
}

QString accessibleName(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

}  // namespace

TEST(SettingsPhotoLabels, MissingSaysWhatTheyDoWhereTheyComeFromAndOffersTheDownload) {
    EmptyCache user;
    auto view = openSettingsOnceChecked();
    EXPECT_EQ(view->model().photoModelState(), State::missing);
    auto* status = find<QLabel>(view.get(), "photoModelStatus");
    auto* button = find<QPushButton>(view.get(), "fetchPhotoModel");
    auto* source = find<QLabel>(view.get(), "photoModelSource");
    ASSERT_TRUE(status && button && source);
    EXPECT_EQ(status->text(),
              "Better photo labels: not installed. They name photos by what they show (flowers, animals, buildings), "
              "on this computer.");
    EXPECT_EQ(button->text(), "Download (605 MB)");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(button->isVisibleTo(view.get()));
    EXPECT_EQ(source->text(), "From huggingface.co: timm/vit_base_patch32_clip_224.openai");
    EXPECT_EQ(accessibleName(status), status->text());
    EXPECT_EQ(accessibleName(button), "Download better photo labels (605 MB)");
    EXPECT_TRUE(user.server.requests().empty()) << "nothing is downloaded before the button is pressed";
}

TEST(SettingsPhotoLabels, TheButtonDownloadsBesideThePanelAndAFailureOffersToTryAgain) {
    EmptyCache user;
    // The server holds the request until the test lets it answer 404.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        void release() {
            {
                const std::lock_guard lock(mutex);
                open = true;
            }
            opened.notify_all();
        }
    };
    const auto gate = std::make_shared<Gate>();
    user.server.answerWith([gate](const HttpServer::Request&, std::size_t) {
        std::unique_lock lock(gate->mutex);
        gate->opened.wait(lock, [&] { return gate->open; });
        return HttpServer::Reply{404, "not here"};
    });
    struct ReleaseAtEnd {
        std::shared_ptr<Gate> gate;
        ~ReleaseAtEnd() { gate->release(); }
    } releaseAtEnd{gate};

    auto view = openSettingsOnceChecked();
    Model& model = view->model();
    auto* status = find<QLabel>(view.get(), "photoModelStatus");
    auto* button = find<QPushButton>(view.get(), "fetchPhotoModel");
    ASSERT_TRUE(status && button);
    click(button);
    EXPECT_EQ(model.photoModelState(), State::downloading);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(status->text(), "Downloading… 0 of 605 MB");
    // The request reaches the server and waits there while the panel goes on handling events.
    bool ticked = false;
    QTimer::singleShot(0, view.get(), [&] { ticked = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticked && user.server.requests().size() == 1; }, 20000));
    EXPECT_EQ(user.server.answered(), 0u);
    EXPECT_EQ(model.photoModelState(), State::downloading);
    EXPECT_EQ(user.server.requests()[0].path, "/timm/vit_base_patch32_clip_224.openai/resolve/" +
                                                  std::string(Engine::photoLabelModel().commit) + "/" +
                                                  std::string(Engine::photoLabelModel().file));

    const AllowQtWarning failed("photo classifier download failed");
    gate->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.photoModelState() == State::failed; }, 60000));
    QApplication::processEvents();
    EXPECT_EQ(status->text(), "Download failed: 127.0.0.1 answered 404 to the download");
    EXPECT_EQ(accessibleName(status), status->text());
    EXPECT_EQ(button->text(), "Try again (605 MB)");
    EXPECT_EQ(accessibleName(button), "Try again: download better photo labels (605 MB)");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(find<QLabel>(view.get(), "photoModelSource")->isVisibleTo(view.get()));

    // Trying again asks the server again.
    click(button);
    EXPECT_EQ(model.photoModelState(), State::downloading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.photoModelState() == State::failed; }, 60000));
    EXPECT_EQ(user.server.requests().size(), 2u);
}
