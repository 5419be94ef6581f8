// What a JPEG output is written with. Each of quality, subsampling and
// progressive comes from its option when given, else from a JPEG input's
// header (ImageHeader::jpeg: the quality estimated from its tables, the
// subsampling of its frame, progressive or not), else from the defaults
// (quality 92; 4:4:4 at quality >= 90, else 4:2:0; baseline). A grey input
// stays grey, so its subsampling is not said.
#pragma once

#include <string>

#include "imageio/image_codec.h"
#include "job/message.h"
#include "job/options.h"

struct JpegChoice {
    EncodeOptions encode;  // options.encode with the three settings decided
    Message said;          // for -v: "quality 75 and 4:2:0, as the input"
};

JpegChoice ChooseJpeg(const ToolOptions& options, const ImageHeader& input);
