#pragma once
// A browser of 2024 on the practice site, for the 候补 tests: its headers for each kind of
// request, its cookies kept by path, and today's QR login done with the phone's control calls.

#include "SimServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace ta::test {

class WaitlistBrowser {
public:
    explicit WaitlistBrowser(SimServer& sim);

    // An XMLHttpRequest sent from `page` (a path of the site); GET when body is null.
    httplib::Result Xhr(const std::string& path, const std::string* body, const std::string& page,
                        const httplib::Headers& drop = {});
    nlohmann::json Post(const std::string& path, const std::string& body, const std::string& page);
    // A page the browser opens from `from`.
    httplib::Result Open(const std::string& path, const std::string& from);
    // Today's QR login of `account`; false when a step failed.
    bool LogIn(const std::string& account = "demo");
    // The fields of train `code` in today's query of VNP -> AOH on `date`.
    std::vector<std::string> Row(const std::string& date, const std::string& code);

private:
    struct Cookie {
        std::string value, path;
    };
    httplib::Headers Base(const std::string& path) const;
    void Keep(const httplib::Result& result);

    SimServer& m_sim;
    httplib::Client m_client;
    std::map<std::string, Cookie> m_cookies;
};

// The form of the browser's encodeURIComponent.
std::string UriComponent(const std::string& text);

} // namespace ta::test
