// The model delivers its results through the Qt event loop, so its tests run with an
// application object; each test processes events until what it waits for has arrived.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
