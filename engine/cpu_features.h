// What the CPU can run, asked once per process: the dispatcher of
// ConvolveRow and the tests (which skip an instruction set the CPU lacks).
#pragma once

// True when the CPU and the operating system support AVX2 (the OS must save
// the 256-bit registers; the check includes that).
bool CpuHasAvx2();
