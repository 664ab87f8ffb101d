#include "ControlJson.h"

#include <stdexcept>

namespace ta::sim {

using nlohmann::json;

namespace {

std::string Text(const json& j) {
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

void Ok(httplib::Response& res, json body) {
    if (body.is_object() && !body.contains("ok"))
        body["ok"] = true;
    res.set_content(Text(body), "application/json;charset=UTF-8");
}

void Fail(httplib::Response& res, const std::string& error, int status) {
    res.status = status;
    res.set_content(Text(json{{"ok", false}, {"error", error}}), "application/json;charset=UTF-8");
}

json BodyJson(const httplib::Request& req) {
    if (req.body.empty())
        return json::object();
    try {
        return json::parse(req.body, nullptr, true, /*ignore_comments=*/true);
    } catch (const json::exception& e) {
        throw std::runtime_error(std::string("body is no JSON: ") + e.what());
    }
}

} // namespace ta::sim
