// Child processes natively: posix_spawn with standard output on /dev/null
// and standard error on a pipe, read with poll; waitpid for the end.
#include "batch/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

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

// Started by this name, a child runs the very program file the batch runs,
// even when that file has been replaced or removed since.
std::string SelfProgram() { return "/proc/self/exe"; }

bool StartChild(const std::string& program, const std::vector<std::string>& args,
                ChildProcess& child, std::string& error) {
    child = ChildProcess{};
    int pipeEnds[2];
    // Close-on-exec, so no other child holds this pipe open: its end comes
    // when this child's copy on descriptor 2 closes.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int code = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (code != 0) {
        close(pipeEnds[0]);
        error = std::strerror(code);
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
