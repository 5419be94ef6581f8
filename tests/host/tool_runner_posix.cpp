// Tool runner for native builds: fork and exec, output into files.
#include "tests/host/tool_runner.h"

#include "tests/host/temp_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

ToolRun RunTool(const std::vector<std::string>& args) {
    const std::string folder = NewTempFolder();
    const std::string outPath = JoinPath(folder, "stdout.txt");
    const std::string errPath = JoinPath(folder, "stderr.txt");
    ToolRun run;
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    }
    run.out = Slurp(outPath);
    run.err = Slurp(errPath);
    return run;
}

std::string NewTempFolder() {
    static TempFolders folders;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/lm_host_test_XXXXXX";
    char* made = mkdtemp(&pattern[0]);
    if (made == nullptr) return "/tmp";
    folders.made.push_back(made);
    return made;
}

std::string JoinPath(const std::string& folder, const std::string& name) { return folder + "/" + name; }

std::string ProgramFolder() {
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string self(path, length > 0 ? static_cast<size_t>(length) : 0);
    return self.substr(0, self.find_last_of('/'));
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool ReadBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }

namespace {
// A file in `folder` whose name ends in ".tmp" and holds at least one byte.
bool TempFileUnderWay(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat info;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0 &&
            stat(JoinPath(folder, name).c_str(), &info) == 0 && info.st_size > 0) {
            found = true;
        }
    }
    closedir(dir);
    return found;
}
}  // namespace

bool KillMidRun(const std::vector<std::string>& args, const std::string& folder, bool hard) {
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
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
    const std::string outPath = JoinPath(NewTempFolder(), "stdout.txt");
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(slave, 2);
        close(master);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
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

std::string UnwritableOutput(const std::string& /*folder*/) { return "/sys/lm_host_test_out.png"; }
bool GentleEndRemovesTempFiles() { return true; }
