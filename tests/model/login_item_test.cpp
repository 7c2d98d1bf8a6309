#include "platform/login_item.h"

#include <gtest/gtest.h>

#include "model_sandbox.h"

using namespace TestSupport;

TEST(LoginItem, ToggleWritesAndRemovesTheAutostartEntry) {
    ModelSandbox box;
    Model model;
    EXPECT_FALSE(model.launchAtLogin());
    model.setLaunchAtLogin(true);
    EXPECT_TRUE(model.launchAtLogin());
    const std::string entry = box.config + "/autostart/quillory.desktop";
    ASSERT_EQ(LoginItem::entryPath(), entry);
    EXPECT_NE(readFile(entry).find(" --login\n"), std::string::npos) << readFile(entry);
    model.setLaunchAtLogin(false);
    EXPECT_FALSE(model.launchAtLogin());
    EXPECT_FALSE(fs::exists(entry));

    // Registration that cannot be written leaves the toggle off.
    fs::remove(box.config + "/autostart");
    box.dir.write("config/autostart", "a file where the folder should be");
    model.setLaunchAtLogin(true);
    EXPECT_FALSE(model.launchAtLogin());
}

TEST(LoginItem, EnabledOnlyWhenTheEntryIsShownAndRunsThisProgram) {
    ModelSandbox box;
    const std::string self = LoginItem::currentProgram();
    ASSERT_FALSE(self.empty());
    // This program under a name in PATH, and under a path that needs quoting.
    fs::create_directories(box.dir.path() / "bin");
    fs::create_symlink(self, box.dir.path() / "bin" / "quillory");
    const std::string odd = (box.dir.path() / "bin" / "my \"100%\" $app\\x").string();
    fs::create_symlink(self, odd);
    ScopedEnv path("PATH", (box.dir.path() / "bin").string() + ":/usr/bin:/bin");

    const struct {
        const char* what;
        std::string entry;
        bool enabled;
    } cases[] = {
        {"no entry", "", false},
        {"hidden", "[Desktop Entry]\nType=Application\nExec=\"" + self + "\" --login\nHidden=true\n", false},
        {"shown", "[Desktop Entry]\nType=Application\nExec=\"" + self + "\" --login\nHidden=false\n", true},
        {"another program", "[Desktop Entry]\nType=Application\nExec=/bin/true --login\n", false},
        {"this program by its name in PATH", "[Desktop Entry]\nExec=quillory --login\n", true},
        {"an Exec of another group", "[Desktop Entry]\nType=Application\n[Desktop Action x]\nExec=quillory\n", false},
    };
    for (const auto& c : cases) {
        std::error_code ec;
        fs::remove(LoginItem::entryPath(), ec);
        if (!c.entry.empty()) box.dir.write("config/autostart/quillory.desktop", c.entry);
        EXPECT_EQ(LoginItem::isEnabled(self), c.enabled) << c.what;
        Model model;
        EXPECT_EQ(model.launchAtLogin(), c.enabled) << c.what;
    }

    LoginItem::setEnabled(true, odd);
    EXPECT_TRUE(LoginItem::isEnabled(odd)) << readFile(LoginItem::entryPath());
    EXPECT_TRUE(LoginItem::isEnabled(self)) << "the same program";
}
