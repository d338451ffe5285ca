#include <gtest/gtest.h>

#include <QApplication>

// Window tests need a QApplication; the test command runs them on the
// offscreen platform, with a screen of 1920 x 1080 unless the environment
// names another configuration.
int main(int argc, char** argv) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + VELQ_TEST_SCREEN);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
