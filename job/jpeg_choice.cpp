// ChooseJpeg: the options, the input's own coding, or the defaults, and a
// line saying which.
#include "job/jpeg_choice.h"

#include <vector>

namespace {

// One setting as said: "quality 75", and where it came from.
struct Said {
    std::string text;
    const char* from;
};

const char kAsked[] = "as asked";
const char kInput[] = "as the input";
const char kDefault[] = "the default";

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

// "quality 75 and 4:2:0, as the input" when all come from one place, else
// "quality 60 (as asked) and 4:2:0 (as the input)".
std::string Line(const std::vector<Said>& settings) {
    bool oneSource = true;
    for (const Said& setting : settings) oneSource = oneSource && setting.from == settings[0].from;
    std::vector<std::string> items;
    for (const Said& setting : settings) items.push_back(oneSource ? setting.text : setting.text + " (" + setting.from + ")");
    return Listed(items) + (oneSource ? std::string(", ") + settings[0].from : std::string());
}

}  // namespace

JpegChoice ChooseJpeg(const ToolOptions& options, const ImageHeader& input) {
    const JpegCoding& kept = input.jpeg;
    JpegChoice choice;
    choice.encode = options.encode;
    std::vector<Said> settings;

    const char* qualityFrom = kDefault;
    if (options.qualityGiven) {
        qualityFrom = kAsked;
    } else if (kept.quality >= 1 && kept.quality <= 100) {
        choice.encode.jpegQuality = kept.quality;
        qualityFrom = kInput;
    }
    settings.push_back({"quality " + std::to_string(choice.encode.jpegQuality), qualityFrom});

    const bool grey = input.channels <= 2;
    if (!grey) {
        const char* from = kDefault;
        if (options.encode.subsampling != Subsampling::Auto) {
            from = kAsked;
        } else if (kept.subsampling != Subsampling::Auto) {
            choice.encode.subsampling = kept.subsampling;
            from = kInput;
        }
        settings.push_back({SubsamplingName(ChosenSubsampling(choice.encode)), from});
    }

    if (options.encode.jpegProgressive) {
        settings.push_back({"progressive", kAsked});
    } else if (kept.progressive) {
        choice.encode.jpegProgressive = true;
        settings.push_back({"progressive", kInput});
    }
    choice.said = Line(settings);
    return choice;
}
