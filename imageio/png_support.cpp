// libpng's message handlers and PNG text encodings.
#include "imageio/png_support.h"

#include <cstring>

// Both handlers find the PngMessages through libpng's error pointer; an error is cut to 199
// characters and jumps away, whereas a warning is appended and libpng carries on.
void PngError(png_structp png, png_const_charp message) {
    auto* messages = static_cast<PngMessages*>(png_get_error_ptr(png));
    std::snprintf(messages->error, sizeof messages->error, "%s", message != nullptr ? message : "");
    png_longjmp(png, 1);
}

void PngWarning(png_structp png, png_const_charp message) {
    auto* messages = static_cast<PngMessages*>(png_get_error_ptr(png));
    messages->warnings.emplace_back(message != nullptr ? message : "");
}
