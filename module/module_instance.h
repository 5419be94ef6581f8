// The module's own instance handle, saved by the attach routine on every
// loader notification (module/entry.cpp) and used to find the dialog
// template in the module's resources.
#pragma once

#include <windows.h>

extern HINSTANCE moduleInstance;
