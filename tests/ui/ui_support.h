#pragma once
// What the widget tests share: a home folder and data directory of their own with real
// files, settings, sweep state and rename log; waiting for the model; finding widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/rename_log.h"
#include "model/model.h"
#include "settings/settings.h"
#include "settings/sweep_state.h"
#include "support/support.h"
#include "ui/content_view.h"

namespace UiTest {

// Lets Qt warnings that contain `text` pass while it exists.
class AllowQtWarning {
public:
    explicit AllowQtWarning(std::string text);
    ~AllowQtWarning();

private:
    std::string text_;
};

// A user of their own: home (with Desktop, Documents, Downloads), configuration folder and
// data directory in a temporary folder, and no API key in the environment.
class Desk {
public:
    Desk();
    std::string home() const { return tmp_.str() + "/home"; }
    std::string data() const { return tmp_.str() + "/data"; }
    std::string config() const { return tmp_.str() + "/config"; }
    // Creates a file below the home folder; returns its path.
    std::string file(const std::string& relative, const std::string& content = "x") const;
    void settings(const std::function<void(Settings&)>& change) const;
    void state(std::optional<std::string> lastRun, std::optional<std::string> lastResult) const;
    void log(const std::vector<LogRow>& rows) const;
    // A "renamed" row of `day` for a file in Downloads; the renamed file is created.
    LogRow renamed(const std::string& oldName, const std::string& newName, const std::string& day) const;

private:
    TestSupport::TempDir tmp_;
    TestSupport::ScopedEnv home_, config_, dataHome_, key_;
    std::unique_ptr<TestSupport::ScopedDataDir> dir_;
};

// The panel on the offscreen screen, its model's first full refresh delivered.
std::unique_ptr<Ui::ContentView> openPanel();

// Runs events until `model` has delivered a full refresh.
void awaitRefresh(Model& model);

template <class W>
W* find(QWidget* root, const char* name) {
    W* w = root->findChild<W*>(QString::fromLatin1(name));
    if (!w) ADD_FAILURE() << "no widget named " << name;
    return w;
}

// Clicks the middle of `w` with the left mouse button, as the user would.
void click(QWidget* w);

}  // namespace UiTest
