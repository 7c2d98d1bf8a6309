// The widget tests: GoogleTest with one QApplication on the offscreen platform. A Qt warning
// that the running test has not allowed makes that test fail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "ui/style.h"
#include "ui_support.h"

namespace UiTest {
namespace {

std::mutex allowedMutex;
std::vector<std::string>& allowed() {
    static std::vector<std::string> list;
    return list;
}

void onQtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    // The offscreen platform says so of window operations it has no use for (size limits,
    // raising a window).
    if (text.startsWith(QLatin1String("This plugin does not support "))) return;
    const std::string message = text.toStdString();
    {
        std::lock_guard lock(allowedMutex);
        for (const auto& a : allowed())
            if (message.find(a) != std::string::npos) return;
    }
    ADD_FAILURE() << "Unexpected Qt message: " << message;
    if (type == QtFatalMsg) std::abort();
}

}  // namespace

AllowQtWarning::AllowQtWarning(std::string text) : text_(std::move(text)) {
    std::lock_guard lock(allowedMutex);
    allowed().push_back(text_);
}

AllowQtWarning::~AllowQtWarning() {
    std::lock_guard lock(allowedMutex);
    auto& list = allowed();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (*it == text_) {
            list.erase(it);
            break;
        }
}

}  // namespace UiTest

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // English names and a fixed zone, whatever the machine's settings.
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::unsetenv("LANGUAGE");
    ::setenv("TZ", "UTC", 1);
    // A runtime folder of the test's own (Qt warns without one; the instance lock lives there).
    char runtime[] = "/tmp/quillory-ui-run-XXXXXX";
    if (::mkdtemp(runtime)) ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    qInstallMessageHandler(UiTest::onQtMessage);
    QApplication app(argc, argv);
    Ui::useNativeLookingStyle();
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    ::rmdir(runtime);
    return status;
}
