#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>

namespace ta::sim {

// The control API's answers: JSON with "ok" true, or "ok" false and the error.
void Ok(httplib::Response& res, nlohmann::json body = nlohmann::json::object());
void Fail(httplib::Response& res, const std::string& error, int status = 400);
// The request's body as JSON (comments allowed), an empty object when there is none; throws
// std::runtime_error when it is no JSON.
nlohmann::json BodyJson(const httplib::Request& req);

} // namespace ta::sim
