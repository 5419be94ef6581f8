// Test cases that crash on purpose, each its own CTest test expected to
// fail (tests/crash/CMakeLists.txt): if the test rig ever takes a crashing
// program for a passing one again, these pass and the run fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

volatile int g_zero = 0;
volatile int g_seven = 7;
int* volatile g_null = nullptr;

int Recurse(int depth) {
    if (depth < 0) return 0;  // never: the stack runs out long before
    volatile char frame[4096];
    std::memset(const_cast<char*>(frame), depth & 0xFF, sizeof frame);
    return Recurse(depth + 1) + frame[depth % sizeof frame];
}

}  // namespace

TEST(DeliberateCrash, NullWrite) { *g_null = 1; }

TEST(DeliberateCrash, DivisionByZero) {
    volatile int quotient = g_seven / g_zero;
    (void)quotient;
}

TEST(DeliberateCrash, StackOverflow) { EXPECT_NE(Recurse(0), 0); }

TEST(DeliberateCrash, Abort) { std::abort(); }

// What a crash under Wine used to look like: the program ends with exit
// code 0 in the middle of a test, before GoogleTest's summary.
TEST(DeliberateCrash, ExitZeroMidway) { std::_Exit(0); }
