// Fuzz target: the settings file against arbitrary file contents and
// arbitrary settingsDir strings, on real files in a private temporary
// folder (the native short-handle routines are POSIX files).
//
// Input: a mode byte, then
//   mode 0  (file)  the record's prior contents, whether the file exists,
//                   and the file's bytes (any length): load must replace
//                   exactly the file's first min(n, 64) bytes, or give the
//                   defaults (direction 1, achromatic 1, nothing else
//                   touched) when there is no file; the following save must
//                   return 1 and leave exactly the 64 record bytes;
//   mode 1  (dir)   a settingsDir of any length, put inside the private
//                   folder ('/' taken out so no string can leave it), with
//                   a decoy file planted where a path cut short at the
//                   256-byte buffer would point: a dir longer than 243
//                   bytes loads the defaults, saves nothing and returns 0;
//                   a shorter one saves to dir + "lm_focus.dat" and loads
//                   it back;
//   mode 2  (short) a save whose write falls short (the file size limit
//                   stops it after 0..63 bytes): result 0;
//   mode 3  (path)  BuildSettingsPath on the raw bytes, any length, exactly
//                   sized on the heap: it fits and copies, or fails with an
//                   empty path; never a byte outside either buffer;
//   mode 4  (folder) "lm_focus.dat" is a folder: it cannot be opened as the
//                   file, so load gives the defaults (as _lopen does on
//                   Windows), save returns 0, and the folder stays.
// After every case the folder holds no file the case did not name.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "contract/filter_settings.h"
#include "settings/settings_file.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/files.h"

namespace {

// The private folder, removed with its contents when the program ends.
const std::string& Folder() {
    static const TempFolder folder;
    static const bool prepared = [] {
        signal(SIGXFSZ, SIG_IGN);  // a write past the size limit falls short instead
        return true;
    }();
    (void)prepared;
    return folder.Path();
}

std::set<std::string> Listing() { return ::Listing(Folder()); }

void ClearFolder() {
    for (const std::string& name : Listing()) {
        const std::string path = Folder() + name;
        if (unlink(path.c_str()) != 0) rmdir(path.c_str());
    }
}

void WriteFile(const std::string& path, const void* bytes, size_t count) {
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    FUZZ_CHECK(WriteBytes(path, Bytes(begin, begin + count)), "cannot write %s", path.c_str());
}

std::vector<uint8_t> ReadFile(const std::string& path) { return ReadBytes(path); }

FilterSettings TakeRecord(FuzzInput& in) {
    uint8_t bytes[sizeof(FilterSettings)];
    for (uint8_t& byte : bytes) byte = TakeByte(in);
    FilterSettings record;
    std::memcpy(&record, bytes, sizeof(record));
    return record;
}

bool SameBytes(const void* a, const void* b, size_t count) {
    return count == 0 || std::memcmp(a, b, count) == 0;
}

void ExpectDefaultsOver(const FilterSettings& prior) {
    FUZZ_CHECK(g_filterSettings.direction == 1 && g_filterSettings.achromatic == 1,
               "defaults not set: direction %d achromatic %d", g_filterSettings.direction,
               g_filterSettings.achromatic);
    FUZZ_CHECK(SameBytes(&g_filterSettings, &prior, 56), "fields 0..13 changed by the defaults");
}

void ExpectFileHoldsRecord(const std::string& path) {
    const std::vector<uint8_t> saved = ReadFile(path);
    FUZZ_CHECK(saved.size() == sizeof(FilterSettings), "saved file is %zu bytes", saved.size());
    FUZZ_CHECK(SameBytes(saved.data(), &g_filterSettings, sizeof(FilterSettings)),
               "saved bytes differ from the record");
}

void FileCase(FuzzInput& in) {
    const FilterSettings prior = TakeRecord(in);
    const bool present = (TakeByte(in) & 7) != 0;
    const std::vector<uint8_t> contents(in.data + in.pos, in.data + in.size);
    const std::string path = Folder() + kSettingsFileName;
    if (present) WriteFile(path, contents.data(), contents.size());

    g_filterSettings = prior;
    FUZZ_CHECK(LoadFilterSettings(Folder().c_str()) == 1, "load result");
    if (present) {
        const size_t n = contents.size() < 64 ? contents.size() : 64;
        FUZZ_CHECK(SameBytes(&g_filterSettings, contents.data(), n), "leading %zu bytes", n);
        FUZZ_CHECK(SameBytes(reinterpret_cast<const uint8_t*>(&g_filterSettings) + n,
                             reinterpret_cast<const uint8_t*>(&prior) + n, 64 - n),
                   "bytes past the file's %zu changed", n);
    } else {
        ExpectDefaultsOver(prior);
    }
    FUZZ_CHECK(SaveFilterSettings(Folder().c_str()) == 1, "save result");
    ExpectFileHoldsRecord(path);
    FUZZ_CHECK(Listing() == std::set<std::string>{kSettingsFileName}, "stray files");
}

// A settingsDir inside the folder: the folder's path, then the input's bytes
// with every '/' made '_' (so no string climbs out), up to a zero byte.
std::string TakeDir(FuzzInput& in) {
    const uint8_t shape = TakeByte(in);
    // Lengths near the 243-byte limit often, any length up to 1200 otherwise.
    const size_t wanted = shape < 128 ? 236 + shape % 16 : TakeU16(in) % 1200;
    std::string dir = Folder();
    while (dir.size() < wanted) {
        char c = static_cast<char>(in.pos < in.size ? TakeByte(in) : 'a' + dir.size() % 26);
        if (c == '/') c = '_';
        if (c == '\0') break;
        dir.push_back(c);
    }
    return dir;
}

void DirCase(FuzzInput& in) {
    const std::string dir = TakeDir(in);
    const FilterSettings prior = TakeRecord(in);
    const std::string fullPath = dir + kSettingsFileName;
    const bool fits = dir.size() <= kMaxSettingsDirBytes;

    // The decoy: what a path cut short at the buffer's last byte would name.
    std::string decoy;
    FilterSettings decoyRecord = {};
    if (!fits) {
        decoy = fullPath.substr(0, kSettingsPathBytes - 1);
        if (decoy.size() - Folder().size() <= 255) {
            WriteFile(decoy, &decoyRecord, sizeof(decoyRecord));
        } else {
            decoy.clear();
        }
    }
    const std::set<std::string> before = Listing();

    g_filterSettings = prior;
    FUZZ_CHECK(LoadFilterSettings(dir.c_str()) == 1, "load result");
    ExpectDefaultsOver(prior);  // no file yet, or a path that does not fit
    const FilterSettings loaded = g_filterSettings;
    const int32_t saved = SaveFilterSettings(dir.c_str());
    if (!fits) {
        FUZZ_CHECK(saved == 0, "save of a %zu-byte dir returned %d", dir.size(), saved);
        FUZZ_CHECK(Listing() == before, "a file appeared for a %zu-byte dir", dir.size());
        if (!decoy.empty()) {
            const std::vector<uint8_t> bytes = ReadFile(decoy);
            FUZZ_CHECK(bytes.size() == 64 && SameBytes(bytes.data(), &decoyRecord, 64),
                       "the cut-short name was written");
        }
    } else {
        FUZZ_CHECK(saved == 1, "save of a %zu-byte dir returned %d", dir.size(), saved);
        ExpectFileHoldsRecord(fullPath);
        std::set<std::string> expected = before;
        expected.insert(fullPath.substr(Folder().size()));
        FUZZ_CHECK(Listing() == expected, "not exactly one new file for a %zu-byte dir",
                   dir.size());
        g_filterSettings = prior;
        g_filterSettings.direction = ~loaded.direction;
        LoadFilterSettings(dir.c_str());
        FUZZ_CHECK(SameBytes(&g_filterSettings, &loaded, 64), "saved record not loaded back");
    }
    FUZZ_CHECK(SameBytes(&g_filterSettings, &loaded, 64), "a failed save changed the record");
}

void ShortWriteCase(FuzzInput& in) {
    const rlim_t limit = TakeByte(in) % 64;
    g_filterSettings = TakeRecord(in);
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &small);
    const int32_t saved = SaveFilterSettings(Folder().c_str());
    setrlimit(RLIMIT_FSIZE, &old);
    FUZZ_CHECK(saved == 0, "a save stopped after %u bytes returned %d", unsigned(limit), saved);
    FUZZ_CHECK(Listing() == std::set<std::string>{kSettingsFileName}, "stray files");
}

void PathCase(FuzzInput& in) {
    // The raw bytes up to the input's end, as an exactly sized string.
    std::vector<char> dir(in.data + in.pos, in.data + in.size);
    dir.push_back('\0');
    const size_t length = std::strlen(dir.data());
    char path[kSettingsPathBytes];
    std::memset(path, 0x7F, sizeof(path));
    const bool fits = BuildSettingsPath(path, dir.data());
    FUZZ_CHECK(fits == (length <= kMaxSettingsDirBytes), "fits %d for length %zu", fits, length);
    if (fits) {
        const std::string expected = std::string(dir.data()) + kSettingsFileName;
        FUZZ_CHECK(std::strcmp(path, expected.c_str()) == 0, "path for length %zu", length);
    } else {
        FUZZ_CHECK(path[0] == '\0', "a path that does not fit is not left empty");
    }
}

void FolderCase(FuzzInput& in) {
    const FilterSettings prior = TakeRecord(in);
    const std::string path = Folder() + kSettingsFileName;
    FUZZ_CHECK(mkdir(path.c_str(), 0777) == 0, "cannot make %s", path.c_str());
    g_filterSettings = prior;
    LoadFilterSettings(Folder().c_str());
    ExpectDefaultsOver(prior);
    FUZZ_CHECK(SaveFilterSettings(Folder().c_str()) == 0, "save over a folder returned 1");
    struct stat info;
    FUZZ_CHECK(stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode), "the folder is gone");
    FUZZ_CHECK(Listing() == std::set<std::string>{kSettingsFileName}, "stray files");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in = {data, size, 0};
    ClearFolder();
    switch (TakeByte(in) % 5) {
        case 0: FileCase(in); break;
        case 1: DirCase(in); break;
        case 2: ShortWriteCase(in); break;
        case 3: PathCase(in); break;
        default: FolderCase(in); break;
    }
    ClearFolder();
    return 0;
}
