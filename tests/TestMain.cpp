#include <QApplication>
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
// A skipped test proves nothing on the machine that skipped it: every test runs everywhere, so a
// skip fails the program.
class SkipsFail : public ::testing::EmptyTestEventListener
{
public:
    std::vector<std::string> skipped;

    void OnTestEnd(const ::testing::TestInfo &info) override
    {
        if (info.result()->Skipped())
            skipped.push_back(std::string(info.test_suite_name()) + '.' + info.name());
    }
};
} // namespace

// One QApplication for every test executable; run-test selects the offscreen platform.
int main(int argc, char **argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    // Code that behaves differently inside a test program (the support folder) asks for this.
    qputenv("TOLM_TEST_HOST", "1");
    // A fixed font world: only the fonts we bundle or install, whatever else the machine has.
    // Set before the first font is looked up; programs the tests start inherit it.
    qputenv("FONTCONFIG_FILE", TOLM_TEST_FONTCONFIG_FILE);
    // Design points are device-independent pixels: pin the logical DPI as the application does.
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    QApplication app(argc, argv);
    auto *skips = new SkipsFail; // owned by the listener list
    ::testing::UnitTest::GetInstance()->listeners().Append(skips);
    const int result = RUN_ALL_TESTS();
    for (const std::string &name : skips->skipped)
        std::fprintf(stderr, "Skipped, which counts as failed: %s\n", name.c_str());
    return skips->skipped.empty() ? result : 1;
}
