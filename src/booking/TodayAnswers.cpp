#include "booking/TodayAnswers.h"

#include <cctype>
#include <cstdlib>

namespace ta {

namespace {

// Writes one code point as one to four bytes, the lead byte telling the length. U+5317 takes the
// three-byte branch and becomes E5 8C 97.
void AppendUtf8(std::string& out, unsigned long cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Must hold before Hex4 is called: strtoul by itself would also take a shorter number, a sign or
// leading blanks. The length test comes first so that the loop stays inside the text.
bool IsHex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) {
        return false;
    }
    for (std::size_t i = at; i < at + 4; ++i) {
        if (std::isxdigit(static_cast<unsigned char>(text[i])) == 0) {
            return false;
        }
    }
    return true;
}

// The copy gives strtoul the terminating zero that a string_view lacks, and stops it after four
// digits.
unsigned long Hex4(std::string_view text, std::size_t at) {
    return std::strtoul(std::string(text.substr(at, 4)).c_str(), nullptr, 16);
}

// The string that starts behind the opening quote at `at`; decodes escapes.
std::optional<std::string> StringAt(std::string_view text, std::size_t at) {
    std::string out;
    for (std::size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            return out;
        }
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // A backslash as the last character means the text was cut inside an escape.
        if (++i >= text.size()) {
            return std::nullopt;
        }
        switch (text[i]) {
        case 'n':
            out.push_back('\n');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'r':
            out.push_back('\r');
            break;
        // Backspace and form feed are dropped, so they leave no character in the result.
        case 'b':
        case 'f':
            break;
        case 'u': {
            if (!IsHex4(text, i + 1)) {
                return std::nullopt;
            }
            unsigned long cp = Hex4(text, i + 1);
            // Leaves i on the last hex digit; the loop's own ++i then steps past it.
            i += 4;
            if (cp >= 0xD800 && cp < 0xDC00 && i + 2 < text.size() && text[i + 1] == '\\' &&
                text[i + 2] == 'u' && IsHex4(text, i + 3)) {
                const unsigned long low = Hex4(text, i + 3);
                if (low >= 0xDC00 && low < 0xE000) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    i += 6;
                }
            }
            AppendUtf8(out, cp);
            break;
        }
        default:
            out.push_back(text[i]);
        }
    }
    // No closing quote was found: a cut string yields nothing rather than its first part.
    return std::nullopt;
}

} // namespace

// The quotes belong to the search text, so "is_login" does not match inside "is_uam_login". An
// occurrence without a colon behind it is skipped and the search goes on after it.
std::optional<std::string> JsonValueText(std::string_view answer, std::string_view key) {
    const std::string quoted = "\"" + std::string(key) + "\"";
    std::size_t at = 0;
    while ((at = answer.find(quoted, at)) != std::string_view::npos) {
        std::size_t i = at + quoted.size();
        while (i < answer.size() && std::isspace(static_cast<unsigned char>(answer[i])) != 0) {
            ++i;
        }
        if (i >= answer.size() || answer[i] != ':') {
            at += quoted.size(); // the key's text was a value, not a key
            continue;
        }
        ++i;
        while (i < answer.size() && std::isspace(static_cast<unsigned char>(answer[i])) != 0) {
            ++i;
        }
        if (i >= answer.size()) {
            return std::nullopt;
        }
        if (answer[i] == '"') {
            return StringAt(answer, i + 1);
        }
        // Meant for numbers and literals: an array or object would come back cut at its first
        // comma, closing bracket or whitespace.
        const std::size_t end = answer.find_first_of(",}] \t\r\n", i);
        return std::string(answer.substr(i, end == std::string_view::npos ? end : end - i));
    }
    return std::nullopt;
}

// Digits only, so a minus sign counts as unreadable and -1 can't be mistaken for a code the site
// sent. The limit of six digits keeps atoi far from overflow.
int ResultCodeOf(std::string_view answer) {
    const auto text = JsonValueText(answer, "result_code");
    if (!text || text->empty() || text->size() > 6) {
        return -1;
    }
    for (char c : *text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return -1;
        }
    }
    return std::atoi(text->c_str());
}

std::string ResultMessageOf(std::string_view answer) {
    return JsonValueText(answer, "result_message").value_or("");
}

std::string TodayQueryPath(std::string_view siteName) {
    siteName = siteName.substr(0, siteName.find('?'));
    constexpr std::string_view kStem = "leftTicket/query";
    // The sizes are tested before the last character is looked at, so back() is the one character
    // behind the stem. "leftTicket/queryG?a=1" gives "/otn/leftTicket/queryG";
    // "leftTicket/queryGG" gives an empty path.
    if (!siteName.starts_with(kStem) || siteName.size() > kStem.size() + 1 ||
        (siteName.size() == kStem.size() + 1 &&
         std::isalpha(static_cast<unsigned char>(siteName.back())) == 0)) {
        return {};
    }
    return "/otn/" + std::string(siteName);
}

} // namespace ta
