// --version's text: the tool, its filter's path and the image libraries.
#include "job/version.h"

#include "imageio/library_versions.h"

const char* ToolVersion() { return LM_FOCUS_VERSION; }

std::string VersionText(const std::string& program, const Message& filterLine, Language language) {
    std::string text = program + " " + ToolVersion() + "\n" + Render(filterLine, language) + "\n";
    for (const Message& library : ImageLibraryVersions()) text += Render(library, language) + "\n";
    return text;
}
