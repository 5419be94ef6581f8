// The platform services for native tests (platform_stub.cpp, library
// lm_platform_stub): allocation that a test can make fail, counters of what
// was allocated and freed, and messages to a test's callback. Only tests,
// fuzz targets and benchmarks link it; programs link lm_platform_native.
#pragma once

#include <cstdint>

#include "contract/host_contract.h"

struct StubPlatform {
    // Set by tests.
    bool failAllocate;  // the block cannot be had
    bool failLock;      // the block is allocated but cannot be locked
    // Called for every message sent to a host window.
    void (*onMessage)(HostWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);

    // Observed.
    int64_t allocations;   // blocks handed out
    int64_t frees;         // blocks freed, including those whose lock failed
    int64_t liveBlocks;    // allocated and not yet freed
    uint64_t lastRequest;  // bytes asked for by the latest allocation
};

// The stand-in's state; ResetStubPlatform() puts it back to all zero.
StubPlatform& Stub();
void ResetStubPlatform();
