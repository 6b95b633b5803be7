#include <QApplication>
#include <gtest/gtest.h>

#include <ctime>

namespace {

void setDefault(const char *name, const char *value)
{
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, value);
}

} // namespace

// The system's hyphenation library keeps part of a loaded dictionary beyond its own free
// function; the dictionaries are loaded once per process, so the report is the library's,
// not a leak of ours. Read only by programs built with the leak sanitizer.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libhyphen.so\n";
}

int main(int argc, char **argv)
{
    // Every test runs in the same environment, whether started by scripts/test, by
    // ctest or by hand: offscreen widgets, Berlin time, UTF-8 and 96 dpi fonts.
    setDefault("QT_QPA_PLATFORM", "offscreen");
    setDefault("TZ", "Europe/Berlin");
    setDefault("LANG", "C.UTF-8");
    setDefault("QT_FONT_DPI", "96");
    setDefault("ZOK_ARTIFACTS_DIR", ZOK_DEFAULT_ARTIFACTS_DIR);
    setDefault("ZOK_SOURCE_DIR", ZOK_DEFAULT_SOURCE_DIR);
    tzset();

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
