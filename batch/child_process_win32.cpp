// Child processes on Windows: CreateProcessW with standard input and output
// on NUL and standard error on an anonymous pipe, read with PeekNamedPipe so
// that no read ever blocks; the process handle tells the end.
//
// The pipe's write end and NUL are inheritable only for the one child they
// are made for: the batch starts its children from one thread and closes
// its copies right after CreateProcessW, so no other child holds them.
//
// Each child is started suspended and put in the batch's job object before
// it runs a single instruction; the job kills its processes when its only
// handle, the batch's (not inherited), closes: when the batch ends, by any
// means.
#include "batch/child_process.h"

#include <windows.h>

#include <algorithm>

#include "os/text.h"

namespace {

HANDLE g_job = nullptr;

HANDLE ProcessOf(const ChildProcess& child) { return reinterpret_cast<HANDLE>(child.process); }
HANDLE PipeOf(const ChildProcess& child) { return reinterpret_cast<HANDLE>(child.errPipe); }

// Reads what is in the pipe now, never waiting for more.
void ReadAvailable(ChildProcess& child) {
    char chunk[4096];
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(PipeOf(child), nullptr, 0, nullptr, &available, nullptr) || available == 0) return;
        DWORD got = 0;
        const DWORD want = std::min<DWORD>(available, sizeof chunk);
        if (!ReadFile(PipeOf(child), chunk, want, &got, nullptr) || got == 0) return;
        child.err.append(chunk, got);
    }
}

// The process has ended: everything it wrote is in the pipe (another
// process may still hold the write end, so the pipe's end is not waited
// for).
void RecordEnd(ChildProcess& child) {
    ReadAvailable(child);
    DWORD code = 0;
    if (!GetExitCodeProcess(ProcessOf(child), &code)) code = 255;
    child.end = ChildEnd{};
    child.end.code = code;
    CloseHandle(PipeOf(child));
    CloseHandle(ProcessOf(child));
    child.process = -1;
    child.errPipe = -1;
    child.ended = true;
}

}  // namespace

std::string SelfProgram() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return "";
        if (length < path.size()) {
            path.resize(length);
            return Utf8FromWide(path);
        }
        path.resize(path.size() * 2);
    }
}

void EndChildrenWithBatch() {
    if (g_job != nullptr) return;
    g_job = CreateJobObjectW(nullptr, nullptr);
    if (g_job == nullptr) return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(g_job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(g_job);
        g_job = nullptr;
    }
}

int StopSignal() { return 0; }

void EndByStopSignal(int signal) { ExitProcess(128 + static_cast<UINT>(signal)); }

bool StartChild(const std::string& program, const std::vector<std::string>& args,
                ChildProcess& child, Message& error) {
    child = ChildProcess{};
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16)) {
        error = Win32Message(GetLastError());
        return false;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null;
    startup.hStdOutput = null;
    startup.hStdError = writeEnd;
    // Under Wine the first program to open a window starts the desktop
    // process, which would inherit that program's handles: start it from
    // here, before any child opens its window.
    GetDesktopWindow();
    const std::wstring line = WideFromUtf8(WindowsCommandLine(program, args));
    const std::wstring path = WideFromUtf8(program);
    PROCESS_INFORMATION process = {};
    // Wine on a loaded machine has been seen to refuse a process start now
    // and then: a refusal is tried again, a missing program is not.
    bool started = false;
    DWORD code = 0;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0) Sleep(200);
        std::wstring writable = line;  // CreateProcessW may write into it
        started = CreateProcessW(path.c_str(), &writable[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                 nullptr, &startup, &process) != 0;
        code = started ? 0 : GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) break;
    }
    CloseHandle(writeEnd);
    if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
    if (!started) {
        CloseHandle(readEnd);
        error = Win32Message(code);
        return false;
    }
    // A child that cannot join the job (a system without nested jobs, the
    // batch in a job of its own that forbids it) runs all the same.
    if (g_job != nullptr) AssignProcessToJobObject(g_job, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    child.process = reinterpret_cast<intptr_t>(process.hProcess);
    child.errPipe = reinterpret_cast<intptr_t>(readEnd);
    return true;
}

void WaitForChildren(const std::vector<ChildProcess*>& running, int waitMs) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(waitMs < 0 ? 0 : waitMs);
    for (;;) {
        bool anyEnded = false;
        std::vector<HANDLE> handles;
        for (ChildProcess* child : running) {
            if (child->ended) return;
            ReadAvailable(*child);
            if (WaitForSingleObject(ProcessOf(*child), 0) == WAIT_OBJECT_0) {
                RecordEnd(*child);
                anyEnded = true;
            } else if (handles.size() < MAXIMUM_WAIT_OBJECTS) {
                handles.push_back(ProcessOf(*child));
            }
        }
        const ULONGLONG now = GetTickCount64();
        if (anyEnded || handles.empty() || now >= deadline) return;
        // Short slices, so that a child's pipe is emptied before it fills.
        const DWORD slice = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 20));
        WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, slice);
    }
}
