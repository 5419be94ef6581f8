// Tool runner for native builds: fork and exec, output into files.
#include "tests/host/tool_runner.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "tests/support/files.h"

namespace {

// The tools this program starts speak English unless a run asks otherwise.
[[maybe_unused]] const bool g_english = setenv("LMFOCUS_LANG", "en", 1) == 0;

// The language variables unset, then each "NAME=VALUE" set (in the child).
void SetEnvironment(const std::vector<std::string>& environment) {
    if (environment.empty()) return;
    for (const char* name : {"LMFOCUS_LANG", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
    for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
}

std::string Slurp(const std::string& path) {
    const Bytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// In the child: standard output and error onto the given descriptors, then
// the program; exit code 127 when it cannot be started.
[[noreturn]] void Exec(const std::vector<std::string>& args, int out, int err) {
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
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

}  // namespace

ToolRun RunTool(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    const TempFolder folder;
    const std::string outPath = JoinPath(folder.Path(), "stdout.txt");
    const std::string errPath = JoinPath(folder.Path(), "stderr.txt");
    ToolRun run;
    const pid_t child = fork();
    if (child == 0) {
        SetEnvironment(environment);
        Exec(args, CreateOutput(outPath), CreateOutput(errPath));
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    }
    run.out = Slurp(outPath);
    run.err = Slurp(errPath);
    return run;
}

bool KillMidRun(const std::vector<std::string>& args, const std::string& folder, bool hard) {
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        Exec(args, null, null);
    }
    if (child < 0) return false;
    bool midRun = false;
    int status = 0;
    for (int i = 0; i < 60000; ++i) {
        if (waitpid(child, &status, WNOHANG) == child) return false;  // ended by itself
        if (TempFileUnderWay(folder)) {
            midRun = true;
            break;
        }
        usleep(1000);
    }
    kill(child, midRun && !hard ? SIGTERM : SIGKILL);
    waitpid(child, &status, 0);
    return midRun && WIFSIGNALED(status);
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
    const pid_t child = fork();
    if (child == 0) {
        close(master);
        Exec(args, CreateOutput(outPath), slave);
    }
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

bool GentleEndRemovesTempFiles() { return true; }

std::vector<std::string> SystemErrorTexts() {
    std::vector<std::string> texts;
    for (int code = 1; code < 134; ++code) texts.push_back(std::strerror(code));
    return texts;
}
