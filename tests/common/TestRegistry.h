#pragma once

// Every test folder builds one executable; each test class in it registers itself here and the
// shared runner executes them all, so adding a test file needs no edit elsewhere.

#include <QObject>
#include <functional>
#include <memory>

namespace veltrane::test {

using TestFactory = std::function<std::unique_ptr<QObject>()>;

void RegisterTest(const char *name, TestFactory factory);

struct TestRegistrar {
    TestRegistrar(const char *name, TestFactory factory) { RegisterTest(name, std::move(factory)); }
};

} // namespace veltrane::test

#define VELTRANE_TEST(Class)                                                                       \
    static const ::veltrane::test::TestRegistrar veltraneTestRegistrar##Class(                     \
        #Class, [] { return std::make_unique<Class>(); });
