/*
 * Sends GET requests and form POSTs through cpp-httplib and carries cookies from one answer to the
 * next. Get and Post turn the jar into a Cookie header, send the request and hand the result to
 * Take, which copies status and body and folds the Set-Cookie lines back into the jar. The order
 * of calls therefore matters, since a request carries what earlier answers set.
 */
#include "SiteClient.h"

namespace ta::test {

SiteClient::SiteClient(const std::string& origin, const std::string& caFile) : m_client(origin) {
    if (!caFile.empty())
        m_client.set_ca_cert_path(caFile.c_str());
    m_client.set_connection_timeout(10);
    m_client.set_read_timeout(60);
}

httplib::Headers SiteClient::Headers() const {
    std::string cookie;
    for (const auto& [name, value] : m_cookies)
        cookie += (cookie.empty() ? "" : "; ") + name + "=" + value;
    httplib::Headers headers;
    if (!cookie.empty())
        headers.emplace("Cookie", cookie);
    return headers;
}

void SiteClient::SetCookies(const std::string& cookieHeader) {
    m_cookies.clear();
    std::size_t pos = 0;
    while (pos < cookieHeader.size()) {
        // With "a=1; b=2" the separator is found at 3, so the next entry starts at 5. A piece
        // without "=" is skipped.
        std::size_t end = cookieHeader.find("; ", pos);
        std::string entry = cookieHeader.substr(pos, end == std::string::npos ? end : end - pos);
        std::size_t eq = entry.find('=');
        if (eq != std::string::npos)
            m_cookies[entry.substr(0, eq)] = entry.substr(eq + 1);
        if (end == std::string::npos)
            break;
        pos = end + 2;
    }
}

SiteClient::Answer SiteClient::Take(const httplib::Result& result) {
    Answer answer;
    if (!result)
        return answer;
    answer.status = result->status;
    answer.body = result->body;
    auto range = result->headers.equal_range("Set-Cookie");
    for (auto it = range.first; it != range.second; ++it) {
        // Keeps only name=value. Path, expiry and other attributes are dropped, so a stored cookie
        // goes out with every later request.
        std::string entry = it->second.substr(0, it->second.find(';'));
        std::size_t eq = entry.find('=');
        if (eq == std::string::npos)
            continue;
        // Removal is recognised by the value "deleted" alone, because expiry dates are not read.
        if (entry.substr(eq + 1) == "deleted")
            m_cookies.erase(entry.substr(0, eq));
        else
            m_cookies[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return answer;
}

SiteClient::Answer SiteClient::Get(const std::string& pathAndQuery) {
    return Take(m_client.Get(pathAndQuery.c_str(), Headers()));
}

SiteClient::Answer SiteClient::Post(const std::string& path, const std::string& form) {
    return Take(m_client.Post(path.c_str(), Headers(), form,
                              "application/x-www-form-urlencoded; charset=UTF-8"));
}

std::string Between(const std::string& text, const std::string& start, const std::string& end) {
    std::size_t a = text.find(start);
    if (a == std::string::npos)
        return {};
    // Steps past start so that end is looked for behind it: "a[b]" with "[" and "]" gives "b".
    a += start.size();
    std::size_t b = text.find(end, a);
    return b == std::string::npos ? std::string{} : text.substr(a, b - a);
}

} // namespace ta::test
