// The test folders made by NewTempFolder, removed with their contents when
// the test program ends (the one static instance is destroyed at exit).
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

struct TempFolders {
    std::vector<std::string> made;  // UTF-8 paths
    ~TempFolders() {
        for (const std::string& folder : made) {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::u8path(folder), ignored);
        }
    }
};
