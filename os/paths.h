// File names as the system splits them: UTF-8 strings, separated by "/"
// natively and by "\" or "/" on Windows. The splitting is written out here
// rather than left to std::filesystem, whose Windows paths also split off a
// drive ("C:x.png") or a server name ("//host"): the tools take a name as
// everything after the last separator, on both platforms alike.
#pragma once

#include <string>

// Whether `c` separates the parts of a path on this system.
bool IsPathSeparator(char c);

// The separator this system writes between a folder and a name.
char PathSeparator();

// `path` up to and with its last separator ("in/a.png" -> "in/"), or ""
// when it has none.
std::string FolderOf(const std::string& path);

// The last part of `path`, after its last separator: the file's own name.
std::string NameOf(const std::string& path);

// `folder` and `name` with one separator between them; `name` alone when
// `folder` is empty.
std::string JoinPath(const std::string& folder, const std::string& name);

// The form under which two names of one file compare equal, so far as the
// spelling goes: the name itself natively, in ASCII lower case on Windows,
// whose file names ignore case.
std::string NameKey(const std::string& path);
