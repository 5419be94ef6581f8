// The temporary files of os/file_access.h that are being written, as the
// crash handler (os/crash_exit_win32.cpp) needs them: created and neither
// committed nor discarded yet. Windows only; inside os/.
#pragma once

#include <string>

// Called by CreateTempFile and when a temporary file is committed or
// discarded. At most a few are tracked at once (one a run); beyond that a
// file is simply not removed by a crash.
void TrackTempFile(const std::wstring& path);
void UntrackTempFile(const std::wstring& path);

// Deletes every tracked file. The files were opened sharing deletion, so an
// open one goes when its last handle closes (at the latest when the process
// ends). Allocates nothing and takes no lock: safe in a crash.
void RemoveUnfinishedTempFiles();
