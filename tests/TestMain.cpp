#include <QApplication>
#include <gtest/gtest.h>
#include <gmock/gmock.h>

// One QApplication for every test executable; run-test selects the offscreen platform.
int main(int argc, char **argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    // Code that behaves differently inside a test program (the support folder) asks for this.
    qputenv("TOLM_TEST_HOST", "1");
    // Design points are device-independent pixels: pin the logical DPI as the application does.
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
