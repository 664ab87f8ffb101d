#include "WireNormaliser.h"

#include <chrono>
#include <regex>
#include <set>
#include <sstream>

namespace ta::test {
namespace {

// Form and query fields whose values the site made up for this run (tokens, keys, order
// numbers), that come from a random source (captcha answers, text codes, the QR key) or from
// the clock (random: the poll's timestamp). Empty values stay as they are.
const std::set<std::string> kVolatileFields = {
    "REPEAT_SUBMIT_TOKEN", "key_check_isChange", "secretStr", "leftTicketStr",
    "leftTicket",          "randCode",           "uuid",      "tk",
    "sequence_no",         "orderSequence_no",   "random"};

std::chrono::sys_days DayOf(int year, unsigned month, unsigned day) {
    return std::chrono::sys_days(std::chrono::year(year) / std::chrono::month(month) /
                                 std::chrono::day(day));
}

std::string DayMarker(std::chrono::sys_days day, std::chrono::sys_days today) {
    const int offset = static_cast<int>((day - today).count());
    return offset == 0 ? "<day>"
                       : "<day" + std::string(offset > 0 ? "+" : "") + std::to_string(offset) + ">";
}

unsigned MonthNumber(const std::string& name) {
    static const std::string kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    return static_cast<unsigned>(kMonths.find(name) / 3 + 1);
}

// Replaces each match of `pattern` by what `marker` makes of it.
template <typename Marker>
std::string ReplaceAll(const std::string& text, const std::regex& pattern, Marker marker) {
    std::string out;
    auto last = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        out.append(last, (*it)[0].first);
        out += marker(*it);
        last = (*it)[0].second;
    }
    out.append(last, text.cend());
    return out;
}

} // namespace

WireNormaliser::WireNormaliser(std::vector<int> ports, std::string today)
    : m_today(std::move(today)) {
    for (int port : ports) {
        m_hosts.push_back("127.0.0.1:" + std::to_string(port));
    }
}

std::string WireNormaliser::Marker(const std::string& kind, const std::string& value) {
    auto [it, added] = m_markers.try_emplace({kind, value});
    if (added) {
        it->second = "<" + kind + "#" + std::to_string(++m_counts[kind]) + ">";
    }
    return it->second;
}

std::string WireNormaliser::Fields(const std::string& raw, char separator) {
    std::string out;
    std::size_t start = 0;
    while (start <= raw.size()) {
        std::size_t end = raw.find(separator, start);
        if (end == std::string::npos) {
            end = raw.size();
        }
        const std::string piece = raw.substr(start, end - start);
        const std::size_t eq = piece.find('=');
        const std::string key = piece.substr(0, eq);
        if (eq != std::string::npos && eq + 1 < piece.size() && kVolatileFields.count(key) != 0) {
            out += key + "=" + Marker(key, piece.substr(eq + 1));
        } else if (key == "passengerTicketStr") {
            // Today's passenger strings end in the passenger's allEncStr, a key of the login.
            static const std::regex kKey("%2C([0-9a-f]{64})(?=%5F|%2C|$)");
            out += ReplaceAll(piece, kKey, [&](const std::smatch& m) {
                return "%2C" + Marker("allEncStr", m[1]);
            });
        } else {
            out += piece;
        }
        if (end < raw.size()) {
            out += separator;
        }
        start = end + 1;
    }
    return out;
}

std::string WireNormaliser::Cookies(const std::string& value) {
    std::string out;
    std::istringstream in(value);
    std::string pair;
    while (std::getline(in, pair, ';')) {
        const std::size_t first = pair.find_first_not_of(' ');
        const std::size_t eq = pair.find('=');
        const std::string name = pair.substr(first, eq - first);
        out += (out.empty() ? "" : "; ") + name + "=" + Marker(name, pair.substr(eq + 1));
    }
    return out;
}

// The ports, and dates as days from the site's today: yyyy-MM-dd, and the browser's date text
// of getQueueCount ("Wed Jan 6 2027" with + or %20 between) as one marker.
std::string WireNormaliser::Text(std::string text) const {
    for (const std::string& host : m_hosts) {
        for (std::size_t at = text.find(host); at != std::string::npos; at = text.find(host, at)) {
            text.replace(at, host.size(), "<site>");
        }
    }
    const std::chrono::sys_days today = DayOf(
        std::stoi(m_today.substr(0, 4)), static_cast<unsigned>(std::stoi(m_today.substr(5, 2))),
        static_cast<unsigned>(std::stoi(m_today.substr(8, 2))));
    static const std::regex kIsoDay("\\b(20[0-9]{2})-([01][0-9])-([0-3][0-9])\\b");
    text = ReplaceAll(text, kIsoDay, [&](const std::smatch& m) {
        return DayMarker(DayOf(std::stoi(m[1]), static_cast<unsigned>(std::stoi(m[2])),
                               static_cast<unsigned>(std::stoi(m[3]))),
                         today);
    });
    static const std::regex kBrowserDay(
        "(Mon|Tue|Wed|Thu|Fri|Sat|Sun)(\\+|%20| )(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)"
        "(\\+|%20| )([0-3]?[0-9])(\\+|%20| )(20[0-9]{2})");
    return ReplaceAll(text, kBrowserDay, [&](const std::smatch& m) {
        const std::chrono::sys_days day =
            DayOf(std::stoi(m[7]), MonthNumber(m[3]), static_cast<unsigned>(std::stoi(m[5])));
        const bool weekdayRight = std::chrono::weekday(day).c_encoding() ==
                                  std::string("SunMonTueWedThuFriSat").find(m[1].str()) / 3;
        if (m[2].str() != m[4].str() || m[4].str() != m[6].str() || !weekdayRight) {
            return m[0].str();
        }
        const std::string marker = DayMarker(day, today);
        const std::string sep = m[2].str();
        return marker.substr(0, marker.size() - 1) + ": weekday" + sep + "month" + sep + "day" +
               sep + "year>";
    });
}

std::string WireNormaliser::Block(const RequestHead& head, const Wire& wire) {
    // The request line: the target's query as the fields above.
    std::string line = head.line;
    const std::size_t version = line.rfind(' ');
    const std::size_t query = line.find('?');
    if (query != std::string::npos && query < version) {
        line = line.substr(0, query + 1) +
               Fields(line.substr(query + 1, version - query - 1), '&') + line.substr(version);
    }
    std::string out = line + "\n";
    const std::string body = Fields(wire.body, '&');
    for (const std::string& header : head.headers) {
        if (header.rfind("Cookie: ", 0) == 0) {
            out += "Cookie: " + Cookies(header.substr(8)) + "\n";
        } else if (body != wire.body &&
                   header == "Content-Length: " + std::to_string(wire.body.size())) {
            // It follows a masked value's length; the body's own length it must still be.
            out += "Content-Length: <length of the body>\n";
        } else {
            out += header + "\n";
        }
    }
    if (!wire.body.empty()) {
        out += "body " + body + "\n";
    }
    return Text(out);
}

} // namespace ta::test
