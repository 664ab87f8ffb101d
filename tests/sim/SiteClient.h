#pragma once

#include <httplib.h>

#include <map>
#include <string>

namespace ta::test {

// A bare HTTP client with a cookie jar, to drive the simulator as the site's own pages would.
class SiteClient {
public:
    explicit SiteClient(const std::string& origin, const std::string& caFile = {});

    struct Answer {
        int status = 0; // 0: no answer (connection failed or dropped)
        std::string body;
    };
    Answer Get(const std::string& pathAndQuery);
    Answer Post(const std::string& path, const std::string& form);
    void SetCookies(const std::string& cookieHeader);

private:
    Answer Take(const httplib::Result& result);
    httplib::Headers Headers() const;

    httplib::Client m_client;
    std::map<std::string, std::string> m_cookies;
};

// Text between the first start and the next end, empty when either is missing.
std::string Between(const std::string& text, const std::string& start, const std::string& end);

} // namespace ta::test
