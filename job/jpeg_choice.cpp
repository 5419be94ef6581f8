// ChooseJpeg: the options, the input's own coding, or the defaults, and a
// message saying which.
#include "job/jpeg_choice.h"

#include <vector>

namespace {

// One setting as said ("quality 75") and where it came from ("as asked").
struct Said {
    Message setting;
    const char* from;  // an id: said-jpeg-asked, said-jpeg-as-input or said-jpeg-default
};

const char kAsked[] = "said-jpeg-asked";
const char kInput[] = "said-jpeg-as-input";
const char kDefault[] = "said-jpeg-default";

// "quality 75 and 4:2:0, as the input" when all come from one place, else
// "quality 60 (as asked) and 4:2:0 (as the input)".
Message Line(const std::vector<Said>& settings) {
    bool oneSource = true;
    for (const Said& setting : settings) oneSource = oneSource && setting.from == settings[0].from;
    std::vector<Message> items;
    for (const Said& setting : settings) {
        items.push_back(oneSource ? setting.setting
                                  : Msg("said-jpeg-setting-from", {Nested("setting", setting.setting),
                                                                   Nested("from", Msg(setting.from))}));
    }
    if (!oneSource) return Msg("said-jpeg-settings", {Listed("settings", items)});
    return Msg("said-jpeg-settings-from", {Listed("settings", items), Nested("from", Msg(settings[0].from))});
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
    settings.push_back(
        {Msg("said-jpeg-quality", {{"quality", std::to_string(choice.encode.jpegQuality)}}), qualityFrom});

    const bool grey = input.channels <= 2;
    if (!grey) {
        const char* from = kDefault;
        if (options.encode.subsampling != Subsampling::Auto) {
            from = kAsked;
        } else if (kept.subsampling != Subsampling::Auto) {
            choice.encode.subsampling = kept.subsampling;
            from = kInput;
        }
        settings.push_back({Word(SubsamplingName(ChosenSubsampling(choice.encode))), from});
    }

    if (options.encode.jpegProgressive) {
        settings.push_back({Msg("said-jpeg-progressive"), kAsked});
    } else if (kept.progressive) {
        choice.encode.jpegProgressive = true;
        settings.push_back({Msg("said-jpeg-progressive"), kInput});
    }
    choice.said = Line(settings);
    return choice;
}
