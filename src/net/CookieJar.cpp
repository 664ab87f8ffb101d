#include "net/CookieJar.h"

#include <algorithm>
#include <cctype>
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

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Host (lower case) and path (no query) of an absolute URL.
void HostAndPath(std::string_view url, std::string& host, std::string& path) {
    const std::size_t scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    const std::size_t slash = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, slash);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    if (const std::size_t colon = authority.rfind(':');
        colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
        authority = authority.substr(0, colon);
    }
    host = Lower(authority);
    path = "/";
    if (slash != std::string_view::npos && rest[slash] == '/') {
        std::string_view p = rest.substr(slash);
        p = p.substr(0, p.find_first_of("?#"));
        path = std::string(p);
    }
}

bool DomainMatches(std::string_view host, std::string_view domain) {
    return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                              host[host.size() - domain.size() - 1] == '.');
}

bool PathMatches(std::string_view requestPath, std::string_view cookiePath) {
    if (requestPath == cookiePath) {
        return true;
    }
    return requestPath.starts_with(cookiePath) &&
           (cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/');
}

} // namespace

std::optional<CookieScope> ScopeOf(std::string_view line, std::string_view url) {
    std::string host, path;
    HostAndPath(url, host, path);
    CookieScope scope;
    scope.domain = host;
    // The default path: the request's up to its last "/" (§5.1.4).
    const std::size_t last = path.rfind('/');
    scope.path = last == 0 || last == std::string::npos ? "/" : path.substr(0, last);
    std::size_t at = line.find(';');
    while (at != std::string_view::npos) {
        const std::size_t next = line.find(';', at + 1);
        const std::string_view attribute = line.substr(
            at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
        const std::size_t eq = attribute.find('=');
        const std::string name = Lower(TrimBlanks(attribute.substr(0, eq)));
        const std::string value =
            eq == std::string_view::npos ? std::string() : TrimBlanks(attribute.substr(eq + 1));
        if (name == "path" && value.starts_with('/')) {
            scope.path = value;
        } else if (name == "domain" && !value.empty()) {
            std::string domain = Lower(value);
            if (domain.starts_with('.')) {
                domain.erase(0, 1);
            }
            if (!DomainMatches(host, domain)) {
                return std::nullopt;
            }
            scope.domain = domain;
            scope.hostOnly = false;
        }
        at = next;
    }
    return scope;
}

bool InScope(const CookieScope& scope, std::string_view url) {
    std::string host, path;
    HostAndPath(url, host, path);
    const bool domainOk = scope.hostOnly ? host == scope.domain : DomainMatches(host, scope.domain);
    return domainOk && PathMatches(path, scope.path);
}

std::string CookieJar::Snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_cookies;
}

std::string CookieJar::SnapshotFor(std::string_view url) const {
    std::lock_guard lock(m_mutex);
    if (!m_scoped) {
        return m_cookies;
    }
    std::string out;
    for (std::string_view entry : SplitPieces(m_cookies, "; ")) {
        const auto scope = m_scopes.find(CookieName(entry));
        if (scope != m_scopes.end() && !InScope(scope->second, url)) {
            continue;
        }
        if (!out.empty()) {
            out += "; ";
        }
        out.append(entry);
    }
    return out;
}

void CookieJar::MergeFromHeaders(std::string_view headerText, std::string_view url) {
    const std::string fresh = CollectSetCookies(headerText);
    std::lock_guard lock(m_mutex);
    m_cookies = MergeCookies(m_cookies, fresh);
    if (url.empty()) {
        return;
    }
    for (std::string_view line : SplitPieces(headerText, "\r\n")) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !IsSetCookieName(line.substr(0, colon))) {
            continue;
        }
        const std::string_view cookie = line.substr(colon + 1);
        const std::string name = TrimBlanks(CookieName(cookie.substr(0, cookie.find(';'))));
        if (const auto scope = ScopeOf(cookie, url)) {
            m_scopes[name] = *scope;
        } else {
            // A domain the answer's host is not in: the cookie goes with no request.
            m_scopes[name] = CookieScope{"", true, "/"};
        }
    }
}

void CookieJar::SetScope(const std::string& name, CookieScope scope) {
    std::lock_guard lock(m_mutex);
    m_scopes[name] = std::move(scope);
}

void CookieJar::KeepScopes(bool keep) {
    std::lock_guard lock(m_mutex);
    m_scoped = keep;
}

void CookieJar::Set(std::string cookies) {
    std::lock_guard lock(m_mutex);
    m_cookies = std::move(cookies);
}

} // namespace ta
