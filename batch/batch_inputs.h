// What a batch's INPUTs stand for: each file named is itself; each folder
// named stands for its originals, the PNG, JPEG and BMP files in it (by
// extension, sorted, not in its subfolders) that are not this tool's own
// outputs, so that a batch run again over a folder does not take what it
// wrote the first time for new pictures. And the names --beside gives its
// outputs.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "imageio/image_codec.h"

// One input of a batch.
struct BatchInput {
    std::string path;
    bool fromFolder = false;  // one of a folder's files, not named itself
};

// A folder named that stands for no input: it cannot be read (`reason` the
// system's), or it holds no picture but this tool's outputs (`empty`).
struct FolderWithout {
    std::string folder;
    bool empty = false;
    Message reason;
};

// Whether `name`, a file in a folder whose files are `names`, is one of
// this tool's outputs: STEM-sharp.EXT or STEM-sharp (N).EXT (N >= 2) with
// a picture's extension, beside an original STEM.X of a picture's
// extension (any: --format may have changed it).
bool IsOutputOfThisTool(const std::string& name, const std::vector<std::string>& names);

// The INPUTs as files, in order: a file (or anything that is not a folder)
// as it is, a folder as its originals. The folders that stand for none go
// to `without`.
std::vector<BatchInput> ExpandBatchInputs(const std::vector<std::string>& inputs,
                                          std::vector<FolderWithout>& without);

// --beside: where `input`'s output goes when it is the Nth of its name (1,
// 2, ...): its own folder, its name with "-sharp" before the extension
// (made to fit the format as for -o), and for N >= 2 " (N)" after it.
std::string BesideName(const std::string& input, FileFormat inputFormat, FileFormat wanted, unsigned n);

// --beside: the first BesideName that no file there has and `taken` (the
// NameKey of the batch's earlier outputs) does not hold.
std::string BesideOutputName(const std::string& input, FileFormat inputFormat, FileFormat wanted,
                             const std::set<std::string>& taken);
