// Fresh temporary directories for settings tests, one implementation per
// platform (temp_dir_posix.cpp, temp_dir_win32.cpp). Paths are byte strings
// ending in the platform's separator, as a host passes settingsDir.
#pragma once

#include <string>

// Creates a new empty directory; returns its path with a trailing separator.
std::string MakeTempDir();

// Removes a directory made by MakeTempDir and everything in it.
void RemoveTempDir(const std::string& dir);

// Creates one folder (its parent must exist); aborts when it cannot.
void MakeFolder(const std::string& path);

// The platform's path separator.
char PathSeparator();
