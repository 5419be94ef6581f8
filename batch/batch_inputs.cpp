// A batch's inputs: folders expanded to their originals, and --beside's
// output names (batch_inputs.h).
#include "batch/batch_inputs.h"

#include "batch/batch.h"
#include "os/file_access.h"
#include "os/paths.h"

namespace {

// The name without its extension; a leading dot starts a hidden name, not
// an extension.
std::string Stem(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    return dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name;
}

}  // namespace

// The name is taken apart from its end: first an optional " (N)", then "-sharp", and what remains
// must be the stem of another picture in the folder. With a.jpg present, "a-sharp (2).png" is
// reduced to "a-sharp", then "a", and matches.
bool IsOutputOfThisTool(const std::string& name, const std::vector<std::string>& names) {
    if (FormatOfExtension(name) == FileFormat::Unknown) return false;
    std::string stem = Stem(name);
    // " (N)", N >= 2 with no leading zero, as BesideName makes it.
    if (!stem.empty() && stem.back() == ')') {
        const size_t open = stem.rfind(" (");
        if (open == std::string::npos) return false;
        // The 3 left out are the space, the opening and the closing parenthesis: "a-sharp (2)" has
        // 11 characters and open is 7, so one digit is taken.
        const std::string digits = stem.substr(open + 2, stem.size() - open - 3);
        if (digits.empty() || digits[0] == '0' || digits.find_first_not_of("0123456789") != std::string::npos ||
            digits == "1") {
            return false;
        }
        stem.resize(open);
    }
    const std::string suffix = "-sharp";
    // A stem that is just "-sharp" names no original; the size test also keeps the subtraction
    // after it from wrapping below zero.
    if (stem.size() <= suffix.size() || stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    const std::string original = NameKey(stem.substr(0, stem.size() - suffix.size()));
    for (const std::string& other : names) {
        if (other != name && FormatOfExtension(other) != FileFormat::Unknown && NameKey(Stem(other)) == original) {
            return true;
        }
    }
    return false;
}

std::vector<BatchInput> ExpandBatchInputs(const std::vector<std::string>& inputs,
                                          std::vector<FolderWithout>& without) {
    std::vector<BatchInput> files;
    without.clear();
    for (const std::string& input : inputs) {
        FileIdentity identity;
        if (InspectPath(input, identity) != PathKind::Folder) {
            files.push_back(BatchInput{input, false});
            continue;
        }
        std::vector<std::string> names;
        Message error;
        if (!ListFiles(input, names, error)) {
            // Not marked empty, so PlanFiles counts this folder as a failed file; an empty one
            // gets only a printed line.
            without.push_back(FolderWithout{input, false, error});
            continue;
        }
        size_t originals = 0;
        for (const std::string& name : names) {
            // The whole listing is passed because an original can come after its output:
            // "a-sharp.png" sorts before "a.png".
            if (FormatOfExtension(name) == FileFormat::Unknown || IsOutputOfThisTool(name, names)) continue;
            files.push_back(BatchInput{JoinPath(input, name), true});
            ++originals;
        }
        if (originals == 0) without.push_back(FolderWithout{input, true, Message()});
    }
    return files;
}

std::string BesideName(const std::string& input, FileFormat inputFormat, FileFormat wanted, unsigned n) {
    // The extension is settled before the suffix goes in: a.jpg with PNG wanted and n = 2 becomes
    // a.png, then "a-sharp (2).png".
    const std::string named = BatchOutputName(FolderOf(input), input, inputFormat, wanted);
    const std::string name = NameOf(named);
    const std::string stem = Stem(name);
    return FolderOf(named) + stem + "-sharp" + (n <= 1 ? "" : " (" + std::to_string(n) + ")") +
           name.substr(stem.size());
}

std::string BesideOutputName(const std::string& input, FileFormat inputFormat, FileFormat wanted,
                             const std::set<std::string>& taken) {
    for (unsigned n = 1;; ++n) {
        const std::string candidate = BesideName(input, inputFormat, wanted, n);
        FileIdentity identity;
        // Both tests are needed: outputs planned earlier in this run may not be on disk yet. The
        // caller must add the returned name to its set.
        if (taken.count(NameKey(candidate)) == 0 && InspectPath(candidate, identity) == PathKind::Missing) {
            return candidate;
        }
    }
}
