// Natively a crash is a signal: the process ends at once and its parent
// sees the signal (os/crash_exit.h). Nothing to install.
#include "os/crash_exit.h"

void EndProcessOnCrash(CrashReport) {}
