// Child processes natively: fork and exec with standard output on /dev/null
// and standard error on a pipe, read with poll; waitpid for the end.
//
// The children end with the batch: SIGINT, SIGTERM and SIGHUP that reach
// the batch are sent on to each running child (whose own handler removes
// its temporary file), and on Linux each child asks the kernel for SIGTERM
// when the batch ends without a word (SIGKILL): PR_SET_PDEATHSIG, set in
// the child between fork and exec, then the parent's pid compared with the
// one recorded before the fork, in case the batch died before it was set.
#include "batch/child_process.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstring>

#include "os/file_access.h"

extern char** environ;

namespace {

// The running children's pids, for the signal handler: a fixed array
// changed only with the stop signals blocked.
constexpr int kMaxChildren = 1100;  // more than the largest -j
pid_t g_children[kMaxChildren];
volatile sig_atomic_t g_childCount = 0;
volatile sig_atomic_t g_stopSignal = 0;
bool g_forwarding = false;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void ForwardToChildren(int signal) {
    g_stopSignal = signal;
    for (int i = 0; i < g_childCount; ++i) kill(g_children[i], signal);
}

sigset_t StopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kStopSignals) sigaddset(&set, signal);
    return set;
}

// Holds the stop signals back while it lives, so that the list of
// children and the fork agree when a signal comes.
struct StopSignalsHeld {
    sigset_t before;
    StopSignalsHeld() {
        const sigset_t set = StopSignalSet();
        sigprocmask(SIG_BLOCK, &set, &before);
    }
    ~StopSignalsHeld() { sigprocmask(SIG_SETMASK, &before, nullptr); }
};

void AddChild(pid_t pid) {
    if (g_childCount < kMaxChildren) {
        g_children[g_childCount] = pid;
        g_childCount = g_childCount + 1;
    }
}

void RemoveChild(pid_t pid) {
    StopSignalsHeld held;
    for (int i = 0; i < g_childCount; ++i) {
        if (g_children[i] != pid) continue;
        g_children[i] = g_children[g_childCount - 1];
        g_childCount = g_childCount - 1;
        return;
    }
}

// In the child, between fork and exec: only async-signal-safe calls.
// A failed exec writes its errno into `execPipe` (close-on-exec: it closes
// unwritten when the exec succeeds).
[[noreturn]] void ExecChild(const char* program, char* const* argv, int errPipe, int execPipe, pid_t parent,
                            const sigset_t& mask) {
    for (int signal : kStopSignals) {
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigaction(signal, &action, nullptr);
    }
#if defined(__linux__)
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    if (getppid() != parent) _exit(128 + SIGTERM);  // the batch is gone already
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(errPipe, 2) < 0) _exit(127);
    if (in > 2) close(in);
    if (out > 2) close(out);
    execve(program, argv, environ);
    const int code = errno;
    (void)!write(execPipe, &code, sizeof code);
    _exit(127);
}

// Reads what is in the pipe now; false at its end (or on an error).
bool ReadSome(ChildProcess& child) {
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(static_cast<int>(child.errPipe), chunk, sizeof chunk);
        if (got > 0) {
            child.err.append(chunk, static_cast<size_t>(got));
            if (static_cast<size_t>(got) < sizeof chunk) return true;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return got < 0 && errno == EAGAIN;
    }
}

// The pipe has ended: the child has closed it by ending (or has handed it
// on to nothing else), so wait for it.
void Reap(ChildProcess& child) {
    close(static_cast<int>(child.errPipe));
    child.errPipe = -1;
    int status = 0;
    pid_t got;
    do {
        got = waitpid(static_cast<pid_t>(child.process), &status, 0);
    } while (got < 0 && errno == EINTR);
    RemoveChild(static_cast<pid_t>(child.process));
    child.end = ChildEnd{};
    if (got > 0 && WIFSIGNALED(status)) {
        child.end.signalled = true;
        child.end.signal = WTERMSIG(status);
    } else if (got > 0 && WIFEXITED(status)) {
        child.end.code = static_cast<uint32_t>(WEXITSTATUS(status));
    } else {
        child.end.code = 255;
    }
    child.process = -1;
    child.ended = true;
}

}  // namespace

std::string SelfProgram() {
    char path[PATH_MAX + 1];
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    const std::string deleted = " (deleted)";
    if (length <= 0) return "/proc/self/exe";
    const std::string named(path, static_cast<size_t>(length));
    if (named.size() >= deleted.size() && named.compare(named.size() - deleted.size(), deleted.size(), deleted) == 0) {
        return "/proc/self/exe";
    }
    return named;
}

void EndChildrenWithBatch() {
    if (g_forwarding) return;
    g_forwarding = true;
    for (int signal : kStopSignals) {
        struct sigaction action = {};
        action.sa_handler = ForwardToChildren;
        sigemptyset(&action.sa_mask);
        for (int other : kStopSignals) sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
}

int StopSignal() { return g_stopSignal; }

void EndByStopSignal(int signal) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
}

bool StartChild(const std::string& program, const std::vector<std::string>& args,
                ChildProcess& child, Message& error) {
    child = ChildProcess{};
    int pipeEnds[2];
    // Close-on-exec, so no other child holds this pipe open: its end comes
    // when this child's copy on descriptor 2 closes.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        error = ErrnoMessage(errno);
        return false;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int execEnds[2];
    if (pipe2(execEnds, O_CLOEXEC) != 0) {
        error = ErrnoMessage(errno);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return false;
    }
    const pid_t parent = getpid();
    pid_t pid = -1;
    int code = 0;
    {
        StopSignalsHeld held;
        pid = fork();
        if (pid == 0) ExecChild(program.c_str(), argv.data(), pipeEnds[1], execEnds[1], parent, held.before);
        code = errno;
        if (pid > 0) AddChild(pid);
    }
    close(pipeEnds[1]);
    close(execEnds[1]);
    if (pid > 0) {
        // Nothing to read: the exec has happened. Else its errno.
        int execError = 0;
        ssize_t got;
        do {
            got = read(execEnds[0], &execError, sizeof execError);
        } while (got < 0 && errno == EINTR);
        if (got == static_cast<ssize_t>(sizeof execError)) {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            RemoveChild(pid);
            pid = -1;
            code = execError;
        }
    }
    close(execEnds[0]);
    if (pid < 0) {
        close(pipeEnds[0]);
        error = ErrnoMessage(code);
        return false;
    }
    fcntl(pipeEnds[0], F_SETFL, fcntl(pipeEnds[0], F_GETFL) | O_NONBLOCK);
    child.process = pid;
    child.errPipe = pipeEnds[0];
    return true;
}

void WaitForChildren(const std::vector<ChildProcess*>& running, int waitMs) {
    std::vector<pollfd> fds;
    std::vector<ChildProcess*> polled;
    for (ChildProcess* child : running) {
        if (child->ended) return;  // one has ended already: nothing to wait for
        fds.push_back(pollfd{static_cast<int>(child->errPipe), POLLIN, 0});
        polled.push_back(child);
    }
    if (fds.empty()) return;
    if (poll(fds.data(), fds.size(), waitMs) <= 0) return;
    for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        if (!ReadSome(*polled[i])) Reap(*polled[i]);
    }
}
