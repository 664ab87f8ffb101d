#include "WaitlistBrowser.h"

#include <cctype>
#include <string_view>

namespace ta::test {

namespace {

const char* const kAgent = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like "
                           "Gecko) Chrome/124.0.0.0 Safari/537.36";
const char* const kForm = "application/x-www-form-urlencoded; charset=UTF-8";

} // namespace

std::string UriComponent(const std::string& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) ||
            std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
            out.push_back(static_cast<char>(c));
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

WaitlistBrowser::WaitlistBrowser(SimServer& sim) : m_sim(sim), m_client(sim.Origin()) {
    m_client.set_connection_timeout(10);
    m_client.set_read_timeout(30);
}

httplib::Headers WaitlistBrowser::Base(const std::string& path) const {
    std::string cookie;
    for (const auto& [name, c] : m_cookies)
        if (path.starts_with(c.path))
            cookie += (cookie.empty() ? "" : "; ") + name + "=" + c.value;
    httplib::Headers headers{{"User-Agent", kAgent}, {"Sec-Fetch-Site", "same-origin"}};
    if (!cookie.empty())
        headers.emplace("Cookie", cookie);
    return headers;
}

void WaitlistBrowser::Keep(const httplib::Result& result) {
    if (!result)
        return;
    auto range = result->headers.equal_range("Set-Cookie");
    for (auto it = range.first; it != range.second; ++it) {
        const std::string& line = it->second;
        const std::string pair = line.substr(0, line.find(';'));
        const std::size_t eq = pair.find('=');
        if (eq == std::string::npos)
            continue;
        const std::size_t at = line.find("Path=");
        const std::string path =
            at == std::string::npos ? "/" : line.substr(at + 5, line.find(';', at) - at - 5);
        m_cookies[pair.substr(0, eq)] = Cookie{pair.substr(eq + 1), path};
    }
}

httplib::Result WaitlistBrowser::Xhr(const std::string& path, const std::string* body,
                                     const std::string& page, const httplib::Headers& drop) {
    httplib::Headers headers = Base(path);
    headers.emplace("X-Requested-With", "XMLHttpRequest");
    headers.emplace("Referer", m_sim.Origin() + page);
    headers.emplace("Sec-Fetch-Mode", "cors");
    headers.emplace("Sec-Fetch-Dest", "empty");
    if (body)
        headers.emplace("Origin", m_sim.Origin());
    for (const auto& [name, value] : drop)
        headers.erase(name);
    httplib::Result result =
        body ? m_client.Post(path, headers, *body, kForm) : m_client.Get(path, headers);
    Keep(result);
    return result;
}

nlohmann::json WaitlistBrowser::Post(const std::string& path, const std::string& body,
                                     const std::string& page) {
    httplib::Result result = Xhr(path, &body, page);
    if (!result)
        return nullptr;
    return nlohmann::json::parse(result->body, nullptr, false);
}

httplib::Result WaitlistBrowser::Open(const std::string& path, const std::string& from) {
    httplib::Headers headers = Base(path);
    headers.emplace("Referer", m_sim.Origin() + from);
    headers.emplace("Sec-Fetch-Mode", "navigate");
    headers.emplace("Sec-Fetch-Dest", "document");
    httplib::Result result = m_client.Get(path, headers);
    Keep(result);
    return result;
}

bool WaitlistBrowser::LogIn(const std::string& account) {
    const std::string login = "/otn/resources/login.html";
    if (!Open(login, "/otn/"))
        return false;
    const nlohmann::json qr = Post("/passport/web/create-qr64", "appid=otn", login);
    if (!qr.is_object() || !qr.contains("uuid"))
        return false;
    m_sim.Control("POST", "/sim/qr/scan", nlohmann::json{{"account", account}}.dump());
    m_sim.Control("POST", "/sim/qr/confirm", "{}");
    const std::string uuid = qr["uuid"].get<std::string>();
    const nlohmann::json checked =
        Post("/passport/web/checkqr", "RAIL_DEVICEID=&RAIL_EXPIRATION=&uuid=" + uuid + "&appid=otn",
             login);
    if (checked.value("result_code", "") != "2")
        return false;
    const nlohmann::json tk = Post("/passport/web/auth/uamtk", "appid=otn", "/otn/passport");
    if (!tk.is_object() || !tk.contains("newapptk"))
        return false;
    const nlohmann::json in =
        Post("/otn/uamauthclient", "tk=" + tk["newapptk"].get<std::string>(), "/otn/passport");
    return in.is_object() && in.value("result_code", -1) == 0;
}

std::vector<std::string> WaitlistBrowser::Row(const std::string& date, const std::string& code) {
    httplib::Headers extra = {{"If-Modified-Since", "0"}, {"Cache-Control", "no-cache"}};
    httplib::Headers headers = Base("/otn/leftTicket/queryG");
    headers.emplace("X-Requested-With", "XMLHttpRequest");
    headers.emplace("Referer", m_sim.Origin() + "/otn/leftTicket/init");
    headers.emplace("Sec-Fetch-Mode", "cors");
    headers.emplace("Sec-Fetch-Dest", "empty");
    headers.insert(extra.begin(), extra.end());
    auto result = m_client.Get("/otn/leftTicket/queryG?leftTicketDTO.train_date=" + date +
                                   "&leftTicketDTO.from_station=VNP&leftTicketDTO.to_station=AOH"
                                   "&purpose_codes=ADULT",
                               headers);
    if (!result)
        return {};
    const nlohmann::json answer = nlohmann::json::parse(result->body, nullptr, false);
    if (!answer.is_object() || !answer.contains("data"))
        return {};
    for (const auto& entry : answer["data"]["result"]) {
        std::vector<std::string> fields;
        const std::string text = entry.get<std::string>();
        std::size_t from = 0;
        for (std::size_t bar; (bar = text.find('|', from)) != std::string::npos; from = bar + 1)
            fields.push_back(text.substr(from, bar - from));
        fields.push_back(text.substr(from));
        if (fields.size() > 3 && fields[3] == code)
            return fields;
    }
    return {};
}

} // namespace ta::test
