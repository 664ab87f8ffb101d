#pragma once
// Small UTF-8 helpers shared by the text layer.

#include <cstddef>
#include <string>
#include <string_view>

namespace ta {

struct Utf8Step {
    char32_t codePoint = 0; // U+FFFD when the sequence is malformed
    std::size_t length = 1; // bytes taken: the whole character, or the malformed bytes (>= 1)
    bool valid = false;
};

// Decodes the character at `pos` (< text.size()). A malformed sequence takes its maximal
// subpart, the way browsers and the Unicode standard count replacement characters.
Utf8Step DecodeUtf8At(std::string_view text, std::size_t pos);

void AppendUtf8(std::string& out, char32_t codePoint);

} // namespace ta
