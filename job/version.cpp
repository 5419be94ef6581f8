// --version's text: the tool, its filter's path and the image libraries.
#include "job/version.h"

#include "imageio/library_versions.h"

const char* ToolVersion() { return LM_FOCUS_VERSION; }

std::string VersionText(const std::string& program, const std::string& filterLine) {
    return program + " " + ToolVersion() + "\nfilter: " + filterLine + "\n" + ImageLibraryVersions();
}
