// Tool runner for native builds: fork and exec, output into files.
#include "tests/host/tool_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/files.h"

namespace {

// The tools this program starts speak English unless a run asks otherwise.
[[maybe_unused]] const bool g_english = setenv("LMFOCUS_LANG", "en", 1) == 0;

// A program's command line and environment as execve takes them, made
// before the fork: the tests start tools from several threads at once,
// and a forked child of a threaded process may only make async-signal-safe
// calls (under AddressSanitizer a malloc there can wait for ever on a lock
// another thread held at the fork).
struct Command {
    std::vector<std::string> envStore;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

// `args`, in this process's environment or, when `environment` is given,
// in it without the language variables and with each "NAME=VALUE" added.
Command MakeCommand(const std::vector<std::string>& args, const std::vector<std::string>& environment = {}) {
    Command command;
    for (const std::string& a : args) command.argv.push_back(const_cast<char*>(a.c_str()));
    command.argv.push_back(nullptr);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (!environment.empty() &&
            (text.rfind("LMFOCUS_LANG=", 0) == 0 || text.rfind("LC_ALL=", 0) == 0 ||
             text.rfind("LC_MESSAGES=", 0) == 0 || text.rfind("LANG=", 0) == 0)) {
            continue;
        }
        command.envStore.push_back(text);
    }
    for (const std::string& entry : environment) command.envStore.push_back(entry);
    for (std::string& entry : command.envStore) command.envp.push_back(&entry[0]);
    command.envp.push_back(nullptr);
    return command;
}

std::string Slurp(const std::string& path) {
    const Bytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// In the child: standard output and error onto the given descriptors, then
// the program; exit code 127 when it cannot be started. Async-signal-safe.
[[noreturn]] void Exec(const Command& command, int out, int err) {
    if (out != 1) dup2(out, 1);
    if (err != 2) dup2(err, 2);
    execve(command.argv[0], command.argv.data(), command.envp.data());
    _exit(127);
}

int CreateOutput(const std::string& path) { return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); }

// A file in `folder` whose name ends in ".tmp" and holds at least one byte.
bool TempFileUnderWay(const std::string& folder) {
    for (const std::string& name : Listing(folder)) {
        struct stat info;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0 &&
            stat(JoinPath(folder, name).c_str(), &info) == 0 && info.st_size > 0) {
            return true;
        }
    }
    return false;
}

// An unnamed file (O_TMPFILE) made in `folder` that process `pid` holds open
// with at least one byte in it: the kernel shows its descriptor as a link to
// "FOLDER/#INODE (deleted)".
bool UnnamedFileUnderWay(pid_t pid, const std::string& folder) {
    char* real = realpath(folder.c_str(), nullptr);
    if (real == nullptr) return false;
    const std::string prefix = std::string(real) + "/#";
    std::free(real);
    const std::string suffix = " (deleted)";
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        const std::string link = fds + "/" + entry->d_name;
        char target[PATH_MAX];
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length <= 0) continue;
        const std::string to(target, static_cast<size_t>(length));
        struct stat info;
        if (to.rfind(prefix, 0) == 0 && to.size() > suffix.size() &&
            to.compare(to.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            stat(link.c_str(), &info) == 0 && info.st_size > 0) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    const TempFolder folder;
    const std::string outPath = JoinPath(folder.Path(), "stdout.txt");
    const std::string errPath = JoinPath(folder.Path(), "stderr.txt");
    ToolRun run;
    const Command command = MakeCommand(args, environment);
    const int out = CreateOutput(outPath);
    const int err = CreateOutput(errPath);
    const pid_t child = fork();
    if (child == 0) Exec(command, out, err);
    close(out);
    close(err);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    }
    run.out = Slurp(outPath);
    run.err = Slurp(errPath);
    return run;
}

bool RunToolFed(const std::vector<std::string>& args, const std::string& input, Feed feed, ToolRun& run) {
    const TempFolder folder;
    const std::string outPath = JoinPath(folder.Path(), "stdout.txt");
    const std::string errPath = JoinPath(folder.Path(), "stderr.txt");
    int ends[2] = {-1, -1};
    if (feed != Feed::File && pipe(ends) != 0) return false;
    std::vector<std::string> fedArgs = args;
    for (std::string& arg : fedArgs) {
        if (arg != kFedPath) continue;
        arg = feed == Feed::FdPath ? "/dev/fd/" + std::to_string(ends[0]) : "/dev/stdin";
    }
    run = ToolRun{};
    const Command command = MakeCommand(fedArgs);
    const int out = CreateOutput(outPath);
    const int err = CreateOutput(errPath);
    const int fed = feed == Feed::File ? open(input.c_str(), O_RDONLY) : -1;
    const Bytes bytes = feed == Feed::File ? Bytes() : ReadBytes(input);
    const pid_t child = fork();
    if (child == 0) {
        if (feed == Feed::File) {
            dup2(fed, 0);
        } else {
            close(ends[1]);
            if (feed == Feed::FdPath) {
                dup2(open("/dev/null", O_RDONLY), 0);  // ends[0] stays open as itself
            } else {
                dup2(ends[0], 0);
                close(ends[0]);
            }
        }
        Exec(command, out, err);
    }
    close(out);
    close(err);
    if (fed >= 0) close(fed);
    pid_t writer = -1;
    if (feed != Feed::File) {
        close(ends[0]);
        // The bytes are written by a process of their own, which a tool that
        // stops reading (a refused input) ends with SIGPIPE, not this one.
        writer = fork();
        if (writer == 0) {
            size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t wrote = write(ends[1], bytes.data() + done, bytes.size() - done);
                if (wrote <= 0) _exit(1);
                done += static_cast<size_t>(wrote);
            }
            _exit(0);
        }
        close(ends[1]);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (writer > 0) waitpid(writer, &status, 0);
    run.out = Slurp(outPath);
    run.err = Slurp(errPath);
    return child > 0;
}

bool RunToolWithOutputOnTerminal(const std::vector<std::string>& args, ToolRun& run) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
    const Command command = MakeCommand(args);
    const pid_t child = fork();
    if (child == 0) {
        close(master);
        dup2(slave, 0);
        Exec(command, slave, slave);
    }
    close(slave);
    run = ToolRun{};
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(master, chunk, sizeof chunk);
        if (got <= 0) break;
        run.out.append(chunk, static_cast<size_t>(got));
    }
    close(master);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return child > 0;
}

bool KillMidRun(const std::vector<std::string>& args, const std::string& folder, bool hard, int afterMs) {
    const Command command = MakeCommand(args);
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        Exec(command, null, null);
    }
    if (child < 0) return false;
    bool midRun = false;
    int status = 0;
    for (int i = 0; i < 60000; ++i) {
        if (waitpid(child, &status, WNOHANG) == child) return false;  // ended by itself
        if (TempFileUnderWay(folder) || UnnamedFileUnderWay(child, folder)) {
            midRun = true;
            break;
        }
        usleep(1000);
    }
    for (int waited = 0; midRun && waited < afterMs; ++waited) {
        if (waitpid(child, &status, WNOHANG) == child) return false;
        usleep(1000);
    }
    kill(child, midRun && !hard ? SIGTERM : SIGKILL);
    waitpid(child, &status, 0);
    return midRun && WIFSIGNALED(status);
}

namespace {

// The state letter and parent pid in /proc/PID/stat ("pid (comm) S ppid ..."),
// false when the process is gone.
bool ProcessState(int64_t id, char& state, int64_t& parent) {
    const std::string stat = Slurp("/proc/" + std::to_string(id) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) return false;
    state = stat[close + 2];
    parent = std::strtoll(stat.c_str() + close + 4, nullptr, 10);
    return true;
}

std::vector<int64_t> ChildrenOf(int64_t id) {
    std::vector<int64_t> children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return children;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const int64_t pid = std::strtoll(entry->d_name, &end, 10);
        char state = 0;
        int64_t parent = 0;
        if (*end == '\0' && pid > 0 && ProcessState(pid, state, parent) && parent == id && state != 'Z') {
            children.push_back(pid);
        }
    }
    closedir(proc);
    return children;
}

}  // namespace

bool StopBatchMidRun(const std::vector<std::string>& args, Stop stop, size_t atLeast,
                     std::vector<int64_t>& children) {
    children.clear();
    const Command command = MakeCommand(args);
    const pid_t batch = fork();
    if (batch == 0) {
        const int null = open("/dev/null", O_WRONLY);
        Exec(command, null, null);
    }
    if (batch < 0) return false;
    int status = 0;
    bool ready = false;
    for (int i = 0; i < 60000 && !ready; ++i) {
        if (waitpid(batch, &status, WNOHANG) == batch) return false;  // ended by itself
        children = ChildrenOf(batch);
        ready = children.size() >= atLeast;
        if (!ready) usleep(1000);
    }
    kill(batch, !ready ? SIGKILL : stop == Stop::Term ? SIGTERM : stop == Stop::Int ? SIGINT : SIGKILL);
    waitpid(batch, &status, 0);
    return ready && WIFSIGNALED(status);
}

void PauseMs(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

bool ProcessRuns(int64_t id) {
    char state = 0;
    int64_t parent = 0;
    return ProcessState(id, state, parent) && state != 'Z';
}

bool RunToolOnTerminal(const std::vector<std::string>& args, ToolRun& run) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
    termios mode;
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);  // bytes as written: no "\n" to "\r\n"
    tcsetattr(slave, TCSANOW, &mode);
    const TempFolder folder;
    const std::string outPath = JoinPath(folder.Path(), "stdout.txt");
    const Command command = MakeCommand(args);
    const int out = CreateOutput(outPath);
    const pid_t child = fork();
    if (child == 0) {
        close(master);
        Exec(command, out, slave);
    }
    close(out);
    close(slave);
    run = ToolRun{};
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(master, chunk, sizeof chunk);
        if (got <= 0) break;  // EIO once the child has closed its side
        run.err.append(chunk, static_cast<size_t>(got));
    }
    close(master);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.out = Slurp(outPath);
    return child > 0;
}

UnwritableOutput::UnwritableOutput(const std::string& /*folder*/) : path_("/sys/lm_host_test_out.png") {}
UnwritableOutput::~UnwritableOutput() = default;

bool EndLeavesTempFile(const std::string& folder, bool hard) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
    return hard && fd < 0;
}

std::vector<std::string> SystemErrorTexts() {
    std::vector<std::string> texts;
    for (int code = 1; code < 134; ++code) texts.push_back(std::strerror(code));
    return texts;
}
