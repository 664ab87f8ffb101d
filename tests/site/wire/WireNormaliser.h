#pragma once
// Requests of the site's log as golden text, with what differs from run to run as markers.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "SiteWire.h"
#include "WireRelay.h"

namespace ta::test {

// One block per request: the request line and each header as sent, the body as the site read
// it. Only values that change between runs are masked: the ports, cookie values, the site's
// tokens and keys, order numbers, captcha answers and codes, the QR key, the query's timestamp,
// dates (as days from the site's today). The same value gets the same marker throughout one
// normaliser, so a token sent back is still seen to be the one the site gave.
class WireNormaliser {
public:
    // `ports`: the site's and the relay's; `today`: the site's day as yyyy-MM-dd.
    WireNormaliser(std::vector<int> ports, std::string today);

    std::string Block(const RequestHead& head, const Wire& wire);

private:
    std::string Marker(const std::string& kind, const std::string& value);
    std::string Fields(const std::string& raw, char separator);
    std::string Cookies(const std::string& value);
    std::string Text(std::string text) const;

    std::vector<std::string> m_hosts;
    std::string m_today;
    std::map<std::pair<std::string, std::string>, std::string> m_markers;
    std::map<std::string, int> m_counts;
};

} // namespace ta::test
