#pragma once
// Finding values in the site's answers by their surrounding text. Positions are 1-based byte
// positions; texts are UTF-8, so a valid marker never matches inside a character.

#include <string>
#include <string_view>

namespace ta {

// Text between the first `left` found from `start` and the next `right` after it; empty when
// either is missing.
std::string TextBetween(std::string_view text, std::string_view left, std::string_view right,
                        int start = 1, bool ignoreCase = false);

// Text in front of the first `marker` found from `start` (below 1 counts as 1); empty when absent.
std::string TextBefore(std::string_view text, std::string_view marker, int start = 1,
                       bool ignoreCase = false);

// Text behind the last `marker`; empty when it is absent or ends the text.
std::string TextAfterLast(std::string_view text, std::string_view marker, bool ignoreCase = false);

// 0-based offset of `needle` in `text` at or after `from`, or npos. ASCII case folding on request.
std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from = 0,
                     bool ignoreCase = false);

// Trims ASCII blanks and the full-width blank U+3000 from both ends (not tabs or line breaks).
std::string TrimBlanks(std::string_view text);

// `text` safe to print on a terminal: control characters (C0 with tab and line breaks, DEL, C1)
// and bytes that are not UTF-8 are shown as \xNN (C1 as \u0080 .. \u009f), so that a site's
// text cannot move the cursor, set the title or write the clipboard (OSC 52). Backslashes
// are doubled, so that no escape shown is the site's own.
std::string TerminalSafe(std::string_view text);

} // namespace ta
