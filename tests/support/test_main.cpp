// The main of every test program: GoogleTest's, after making a crash end
// the program at once with one line and the exception's code (Windows; see
// os/crash_exit.h), so that a program that crashes half-way is never taken
// for one that passed: its GoogleTest summary is missing and its exit code
// is not 0 (tests/support/gtest_verdict.sh checks both under Wine).
#include <gtest/gtest.h>

#include "os/crash_exit.h"

int main(int argc, char** argv) {
    EndProcessOnCrash(ReportUnhandledException);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
