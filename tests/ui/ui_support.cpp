#include "ui_support.h"

#include <filesystem>

namespace UiTest {

Desk::Desk()
    : home_("HOME", tmp_.str() + "/home"),
      config_("XDG_CONFIG_HOME", tmp_.str() + "/config"),
      dataHome_("XDG_DATA_HOME", tmp_.str() + "/share"),
      key_("QUILLORY_API_KEY", std::nullopt) {
    for (const char* dir : {"home/Desktop", "home/Documents", "home/Downloads", "data", "config"})
        std::filesystem::create_directories(tmp_.path() / dir);
    dir_ = std::make_unique<TestSupport::ScopedDataDir>(data(), home());
}

std::string Desk::file(const std::string& relative, const std::string& content) const {
    return tmp_.write("home/" + relative, content);
}

void Desk::settings(const std::function<void(Settings&)>& change) const {
    Settings s = Settings::load();
    change(s);
    s.save();
}

void Desk::state(std::optional<std::string> lastRun, std::optional<std::string> lastResult) const {
    SweepState s;
    s.lastRun = std::move(lastRun);
    s.lastResult = std::move(lastResult);
    s.save();
}

void Desk::log(const std::vector<LogRow>& rows) const { Engine::appendLog(rows, Settings::load()); }

LogRow Desk::renamed(const std::string& oldName, const std::string& newName, const std::string& day) const {
    const std::string folder = home() + "/Downloads/";
    file("Downloads/" + newName);
    return LogRow{Engine::RowStatus::parse("renamed"), folder + oldName, folder + newName, oldName, newName, day};
}

void awaitRefresh(Model& model) {
    QSignalSpy spy(&model, &Model::refreshed);
    while (true) {
        ASSERT_TRUE(spy.wait(20000)) << "no refresh";
        for (const auto& args : spy)
            if (args.at(0).toBool()) return;
    }
}

std::unique_ptr<Ui::ContentView> openPanel() {
    auto view = std::make_unique<Ui::ContentView>();
    view->show();
    awaitRefresh(view->model());
    QApplication::processEvents();
    return view;
}

void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    // Lay out whatever changed since, so the click lands where the widget is drawn.
    QApplication::processEvents();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

}  // namespace UiTest
