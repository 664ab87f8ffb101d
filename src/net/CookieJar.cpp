#include "net/CookieJar.h"

#include <algorithm>
#include <vector>

#include "text/TextOps.h"

namespace ta {

namespace {

constexpr std::string_view kFullWidthBlank = "\xE3\x80\x80";
constexpr std::string_view kDeletedMark = "=deleted";

// Pieces between separators: an empty piece between two separators or before a leading one
// counts, the empty piece after a trailing separator does not, and an empty text has none.
std::vector<std::string_view> SplitPieces(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(from));
            break;
        }
        pieces.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    return pieces;
}

std::string RemoveBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
        } else if (text.substr(i, kFullWidthBlank.size()) == kFullWidthBlank) {
            i += kFullWidthBlank.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Every occurrence of "Set-Cookie:" taken out, matched without regard to case.
std::string EraseHeaderName(std::string_view line) {
    constexpr std::string_view kName = "Set-Cookie:";
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = FindText(line, kName, 0, true); at != std::string_view::npos;
         at = FindText(line, kName, from, true)) {
        out.append(line.substr(from, at - from));
        from = at + kName.size();
    }
    out.append(line.substr(from));
    return out;
}

bool IsSetCookieName(std::string_view name) {
    constexpr std::string_view kName = "Set-Cookie";
    const std::string trimmed = TrimBlanks(name);
    return trimmed.size() == kName.size() && FindText(trimmed, kName, 0, true) == 0;
}

std::string_view CookieName(std::string_view entry) {
    const std::size_t eq = entry.find('=');
    return eq == std::string_view::npos ? entry : entry.substr(0, eq);
}

// A CR, LF or NUL in a cookie would make the Cookie header unsendable, and with it every other
// cookie: such a cookie is dropped alone.
bool FitsOneLine(std::string_view entry) {
    return entry.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

void DropLastTwo(std::string& text) {
    text.resize(text.size() < 2 ? 0 : text.size() - 2);
}

} // namespace

std::string CollectSetCookies(std::string_view headerText) {
    std::string result;
    for (std::string_view line : SplitPieces(headerText, "\r\n")) {
        // Only a line whose field name is Set-Cookie: "Vary: Set-Cookie" and the like name the
        // header without setting anything.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !IsSetCookieName(line.substr(0, colon))) {
            continue;
        }
        std::string piece;
        if (const std::size_t semicolon = line.find(';'); semicolon != std::string_view::npos) {
            piece = line.substr(colon + 1, semicolon - colon - 1);
        } else {
            piece = EraseHeaderName(line);
        }
        result += TrimBlanks(piece);
        result += "; ";
    }
    DropLastTwo(result);
    return result;
}

std::string MergeCookies(std::string_view oldCookies, std::string_view newCookies) {
    const std::string oldText = RemoveBlanks(oldCookies);
    const std::string newText = RemoveBlanks(newCookies);
    const std::vector<std::string_view> oldList = SplitPieces(oldText, ";");
    std::vector<std::string_view> merged = SplitPieces(newText, ";");
    std::erase_if(merged, [](std::string_view entry) { return !FitsOneLine(entry); });

    // Kept old entries join the list as we go, so a repeated old name is dropped too.
    for (std::string_view entry : oldList) {
        const std::string_view name = CookieName(entry);
        const bool known = std::any_of(merged.begin(), merged.end(), [name](std::string_view e) {
            return CookieName(e) == name;
        });
        if (!known && FitsOneLine(entry)) {
            merged.push_back(entry);
        }
    }

    std::string joined;
    for (std::string_view entry : merged) {
        if (!entry.ends_with(kDeletedMark)) {
            joined.append(entry);
            joined += "; ";
        }
    }
    DropLastTwo(joined);

    std::vector<std::string_view> kept;
    std::string result;
    for (std::string_view piece : SplitPieces(joined, "; ")) {
        if (std::find(kept.begin(), kept.end(), piece) != kept.end()) {
            continue;
        }
        if (!kept.empty()) {
            result += "; ";
        }
        kept.push_back(piece);
        result.append(piece);
    }
    return result;
}

std::string CookieJar::Snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_cookies;
}

void CookieJar::MergeFromHeaders(std::string_view headerText) {
    const std::string fresh = CollectSetCookies(headerText);
    std::lock_guard lock(m_mutex);
    m_cookies = MergeCookies(m_cookies, fresh);
}

void CookieJar::Set(std::string cookies) {
    std::lock_guard lock(m_mutex);
    m_cookies = std::move(cookies);
}

} // namespace ta
