// The text encodings image metadata comes in: PNG's tEXt and zTXt chunks
// hold Latin-1, iTXt and the tools' strings UTF-8, and a JPEG comment
// either (older writers put Latin-1 there).
#pragma once

#ifndef LM_CODEC_INTERNALS
#error "imageio/text_encoding.h is private to imageio/"
#endif

#include <string>

// Whether `text` is well-formed UTF-8 (no overlong lead bytes, nothing
// past U+10FFFF's lead byte, no cut-off sequence).
bool IsUtf8(const std::string& text);

std::string Latin1ToUtf8(const std::string& latin1);

// False when `utf8` is malformed or holds a character beyond U+00FF.
bool Utf8ToLatin1(const std::string& utf8, std::string& latin1);
