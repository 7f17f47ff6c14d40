// Runs every test class registered in this executable. "tst_x Class [qtest args]" runs one class.

#include "tests/common/TestRegistry.h"

#include <QApplication>
#include <QTest>
#ifdef VELTRANE_TEST_APPLICATION_HEADER
#include VELTRANE_TEST_APPLICATION_HEADER
using TestApplication = VELTRANE_TEST_APPLICATION;
#else
using TestApplication = QApplication;
#endif
#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace veltrane::test {

// The map is a function-local static, so it is built on first use and registrars running in other
// files' static initialisers can reach it before main.
static std::map<std::string, TestFactory> &Registry() {
    static std::map<std::string, TestFactory> tests;
    return tests;
}

void RegisterTest(const char *name, TestFactory factory) {
    // A second registration under the same name replaces the earlier factory.
    Registry()[name] = std::move(factory);
}

} // namespace veltrane::test

int main(int argc, char **argv) {
    TestApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_SET_MAIN_SOURCE_PATH

    auto &registry = veltrane::test::Registry();
    // The arguments are copied so the class name can be erased before the rest reach qExec as its
    // own options.
    std::vector<char *> args(argv, argv + argc);
    std::string only;
    // A class runs alone only when the first argument names a registered one; otherwise every
    // class runs with all the arguments, in the map's name order.
    if (args.size() > 1 && registry.count(args[1])) {
        only = args[1];
        args.erase(args.begin() + 1);
    }

    int failures = 0;
    for (auto &[name, factory] : registry) {
        if (!only.empty() && name != only)
            continue;
        std::unique_ptr<QObject> test = factory();
        failures += QTest::qExec(test.get(), int(args.size()), args.data());
    }
    // The total is capped so that a count such as 256 cannot wrap around to a zero exit status.
    return std::min(failures, 127);
}
