// The shell: a start by hand shows the fly-in and then the panel; a start at login stays quiet.
#include "ui/app_delegate.h"
#include "ui/fly_in.h"
#include "ui/panel_window.h"
#include "ui_support.h"

using namespace UiTest;

namespace {

bool flyInShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<Ui::FlyIn*>(w) && w->isVisible()) return true;
    return false;
}

}  // namespace

TEST(Shell, ALoginStartStaysQuiet) {
    Desk desk;
    Ui::AppDelegate shell(true);
    shell.start();
    QTest::qWait(3000);  // past the moment a start by hand opens the panel
    EXPECT_FALSE(shell.content()->isVisible());
    EXPECT_FALSE(flyInShown());
    // Started again by hand, it shows itself all the same.
    shell.reopen();
    EXPECT_TRUE(flyInShown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.content()->isVisible(); }, 10000));
}

TEST(Shell, AStartByHandFliesInThenOpensThePanel) {
    Desk desk;
    Ui::AppDelegate shell(false);
    shell.start();
    EXPECT_FALSE(flyInShown());
    EXPECT_TRUE(QTest::qWaitFor(flyInShown, 5000));
    EXPECT_FALSE(shell.content()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.content()->isVisible(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([] { return !flyInShown(); }, 10000)) << "the overlay goes";
}

TEST(Shell, AClickOnTheTrayItemTogglesTheOrdinaryWindowToo) {
    // Where the pointer is unknown (Wayland) or there is no tray, the panel is an ordinary
    // window; a click on the item hides it when it shows, as it does the attached panel.
    Desk desk;
    Ui::AppDelegate shell(true);
    shell.start();
    shell.togglePanel(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.content()->isVisible(); }, 5000));
    EXPECT_FALSE(shell.window()->isAttached());
    shell.togglePanel(std::nullopt);
    EXPECT_FALSE(shell.content()->isVisible());
    shell.togglePanel(std::nullopt);
    EXPECT_TRUE(shell.content()->isVisible());
}
