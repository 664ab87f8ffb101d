#include "text/TextOps.h"

#include "text/Utf8.h"

#include <algorithm>

namespace ta {

namespace {

// Bytes of multi-byte characters lie above 7F and pass unchanged.
char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr std::string_view kFullWidthBlank = "\xE3\x80\x80";

std::size_t StartOffset(int start) {
    return start < 1 ? 0 : static_cast<std::size_t>(start - 1);
}

} // namespace

std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from,
                     bool ignoreCase) {
    if (from > text.size()) {
        return std::string_view::npos;
    }
    if (!ignoreCase) {
        return text.find(needle, from);
    }
    auto it =
        std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), needle.begin(),
                    needle.end(), [](char a, char b) { return FoldAscii(a) == FoldAscii(b); });
    // std::search answers the end for a miss, but also for an empty needle with from at the end,
    // which counts as found.
    if (it == text.end() && !needle.empty()) {
        return std::string_view::npos;
    }
    return static_cast<std::size_t>(it - text.begin());
}

std::string TextBetween(std::string_view text, std::string_view left, std::string_view right,
                        int start, bool ignoreCase) {
    const std::size_t l = FindText(text, left, StartOffset(start), ignoreCase);
    if (l == std::string_view::npos) {
        return {};
    }
    const std::size_t p = l + left.size();
    // Searched from behind left, so equal markers work: "a|b|c" with "|" twice gives l = 1, p = 2,
    // r = 3 and "b".
    const std::size_t r = FindText(text, right, p, ignoreCase);
    if (r == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(p, r - p));
}

std::string TextBefore(std::string_view text, std::string_view marker, int start, bool ignoreCase) {
    const std::size_t m = FindText(text, marker, StartOffset(start), ignoreCase);
    if (m == std::string_view::npos) {
        return {};
    }
    // start moves the search alone; the result still begins at byte 0: "a,b,c" with marker "," and
    // start 3 gives "a,b".
    return std::string(text.substr(0, m));
}

std::string TextAfterLast(std::string_view text, std::string_view marker, bool ignoreCase) {
    std::size_t last = std::string_view::npos;
    for (std::size_t at = FindText(text, marker, 0, ignoreCase); at != std::string_view::npos;
         at = FindText(text, marker, at + 1, ignoreCase)) {
        // Steps of one byte let hits overlap: "aa" in "aaab" is last found at 1, which leaves "b".
        last = at;
        if (at + 1 > text.size()) {
            break;
        }
    }
    if (last == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(last + marker.size()));
}

std::string TrimBlanks(std::string_view text) {
    // Both kinds of blank may alternate, so each pass tests for both again.
    for (;;) {
        if (!text.empty() && text.front() == ' ') {
            text.remove_prefix(1);
        } else if (text.starts_with(kFullWidthBlank)) {
            text.remove_prefix(kFullWidthBlank.size());
        } else {
            break;
        }
    }
    for (;;) {
        if (!text.empty() && text.back() == ' ') {
            text.remove_suffix(1);
        } else if (text.ends_with(kFullWidthBlank)) {
            text.remove_suffix(kFullWidthBlank.size());
        } else {
            break;
        }
    }
    return std::string(text);
}

std::string TerminalSafe(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = DecodeUtf8At(text, pos);
        const char32_t c = step.codePoint;
        if (!step.valid) {
            for (std::size_t i = 0; i < step.length; ++i) {
                const auto byte = static_cast<unsigned char>(text[pos + i]);
                out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
            }
        } else if (c < 0x20 || c == 0x7F) {
            out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
        } else if (c >= 0x80 && c <= 0x9F) {
            out += {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        } else if (c == U'\\') {
            out += "\\\\";
        } else {
            out.append(text.substr(pos, step.length));
        }
        pos += step.length;
    }
    return out;
}

} // namespace ta
