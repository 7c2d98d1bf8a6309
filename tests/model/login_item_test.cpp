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

    ASSERT_TRUE(LoginItem::setEnabled(true, odd));
    EXPECT_TRUE(LoginItem::isEnabled(odd)) << readFile(LoginItem::entryPath());
    EXPECT_TRUE(LoginItem::isEnabled(self)) << "the same program";
}

TEST(LoginItem, TellsAnotherProgramsEntryApartAndTakesItOver) {
    ModelSandbox box;
    const std::string self = LoginItem::currentProgram();
    ASSERT_FALSE(self.empty());
    // Another copy of Quillory, left by an earlier build or an install elsewhere.
    const std::string other = box.dir.str() + "/old build/quillory";
    box.dir.write("old build/quillory", "#!/bin/sh\n");
    fs::permissions(other, fs::perms::owner_all);
    const std::string gone = box.dir.str() + "/removed/quillory";

    const struct {
        const char* what;
        std::string entry;
        std::optional<std::string> other;
    } cases[] = {
        {"another copy", "[Desktop Entry]\nType=Application\nExec=\"" + other + "\" --login\n", other},
        {"a program that is gone", "[Desktop Entry]\nType=Application\nExec=" + gone + " --login\n", gone},
        {"this program, switched off in GNOME",
         "[Desktop Entry]\nType=Application\nExec=\"" + self + "\" --login\nX-GNOME-Autostart-enabled=false\n",
         std::nullopt},
        {"another copy, hidden", "[Desktop Entry]\nExec=\"" + other + "\" --login\nHidden=true\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        box.dir.write("config/autostart/quillory.desktop", c.entry);
        EXPECT_FALSE(LoginItem::isEnabled(self));
        EXPECT_EQ(LoginItem::otherProgram(self), c.other);
        Model model;
        EXPECT_FALSE(model.launchAtLogin()) << "the switch shows off";
        // Switching on takes the entry over: it now starts this program, at login.
        model.setLaunchAtLogin(true);
        EXPECT_TRUE(model.launchAtLogin());
        EXPECT_TRUE(LoginItem::isEnabled(self));
        EXPECT_EQ(LoginItem::otherProgram(self), std::nullopt);
        const std::string text = readFile(LoginItem::entryPath());
        EXPECT_NE(text.find(" --login\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("Autostart-enabled=false"), std::string::npos) << text;
        EXPECT_EQ(text.find("Hidden=true"), std::string::npos) << text;
        EXPECT_FALSE(LoginItem::isEnabled(other));
    }
}
