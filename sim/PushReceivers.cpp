#include "PushReceivers.h"

#include "SimUtil.h"

namespace ta::sim {

namespace {

using nlohmann::json;

constexpr const char* kWrong = "wrong";

void Answer(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

bool IsJson(const httplib::Request& req) {
    return req.get_header_value("Content-Type").starts_with("application/json");
}

// The body as JSON, or null when the request does not carry JSON.
json JsonBody(const httplib::Request& req) {
    if (!IsJson(req))
        return nullptr;
    json body = json::parse(req.body, nullptr, false);
    return body.is_object() ? body : json(nullptr);
}

std::string Text(const json& body, const char* key) {
    if (!body.is_object())
        return {};
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

void PushReceivers::SetPrinter(std::function<void(const std::string&)> printer) {
    std::lock_guard lock(m_mutex);
    m_printer = std::move(printer);
}

json PushReceivers::Inbox(bool clear) {
    std::lock_guard lock(m_mutex);
    json inbox = m_inbox;
    if (clear)
        m_inbox = json::array();
    return inbox;
}

void PushReceivers::Add(json message) {
    std::function<void(const std::string&)> printer;
    std::string line = "push " + message.value("channel", std::string()) + ": " +
                       message.value("shown", std::string());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    for (char& c : line)
        c = (c == '\n' || c == '\r') ? ' ' : c; // one line a message
    {
        std::lock_guard lock(m_mutex);
        m_inbox.push_back(std::move(message));
        printer = m_printer;
    }
    if (printer)
        printer(line);
}

void PushReceivers::Keep(const std::string& channel, const httplib::Request& req, json fields,
                         const std::string& shown) {
    Add(json{{"channel", channel},
             {"method", req.method},
             {"path", req.path},
             {"contentType", req.get_header_value("Content-Type")},
             {"body", req.body},
             {"fields", std::move(fields)},
             {"shown", shown}});
}

void PushReceivers::Install(httplib::Server& server, Before before) {
    auto route = [&server, before](const std::string& pattern, auto handler) {
        server.Post(pattern,
                    [before, handler](const httplib::Request& req, httplib::Response& res) {
                        if (before && before(req, res))
                            return;
                        handler(req, res);
                    });
    };

    route("/push/webhook",
          [this](const httplib::Request& req, httplib::Response& res) { Webhook(req, res); });

    // Bark's server: https://github.com/Finb/bark-server docs/API_V2.md
    route("/push/bark/push",
          [this](const httplib::Request& req, httplib::Response& res) { Bark(req, res); });

    // Server酱 Turbo: POST https://sctapi.ftqq.com/<SendKey>.send with title and desp.
    route(R"(/push/serverchan/([^/]+)\.send)",
          [this](const httplib::Request& req, httplib::Response& res) { ServerChan(req, res); });

    // pushplus: POST https://www.pushplus.plus/send, JSON token, title, content, template.
    route("/push/pushplus/send",
          [this](const httplib::Request& req, httplib::Response& res) { PushPlus(req, res); });

    // Telegram Bot API: POST https://api.telegram.org/bot<token>/sendMessage.
    route(R"(/push/telegram/bot([^/]+)/sendMessage)",
          [this](const httplib::Request& req, httplib::Response& res) { Telegram(req, res); });

    server.Get("/sim/push", [this](const httplib::Request& req, httplib::Response& res) {
        res.set_content(json{{"messages", Inbox(req.get_param_value("clear") == "1")}}.dump(),
                        "application/json");
    });
}

void PushReceivers::Webhook(const httplib::Request& req, httplib::Response& res) {
    const json body = JsonBody(req);
    if (Text(body, "event").empty() || Text(body, "title").empty()) {
        res.status = 400;
        res.set_content("expected a JSON body with event and title", "text/plain");
        return;
    }
    Keep("webhook", req, body, Text(body, "title") + " | " + Text(body, "text"));
    res.set_content("ok", "text/plain");
}

void PushReceivers::Bark(const httplib::Request& req, httplib::Response& res) {
    const json body = JsonBody(req);
    const std::string key = Text(body, "device_key");
    if (key.empty()) {
        Answer(res, 400,
               {{"code", 400},
                {"message", "failed to get device token: device key is empty"},
                {"timestamp", NowMs() / 1000}});
        return;
    }
    if (key == kWrong) {
        Answer(res, 400,
               {{"code", 400},
                {"message", "failed to get device token: failed to get [" + key +
                                "] device token from database"},
                {"timestamp", NowMs() / 1000}});
        return;
    }
    Keep("bark", req, body, Text(body, "title") + " | " + Text(body, "body"));
    Answer(res, 200, {{"code", 200}, {"message", "success"}, {"timestamp", NowMs() / 1000}});
}

void PushReceivers::ServerChan(const httplib::Request& req, httplib::Response& res) {
    const std::string key = req.matches[1];
    const FormFields form = ParseForm(req.body);
    if (key == kWrong) {
        Answer(res, 200, {{"code", 40001}, {"message", "bad pushtoken"}});
        return;
    }
    const std::string title = FormValue(form, "title");
    if (title.empty()) {
        Answer(res, 200, {{"code", 40001}, {"message", "title is empty"}});
        return;
    }
    json fields = json::object();
    for (const auto& [name, value] : form)
        fields[name] = value;
    Keep("serverchan", req, fields, title + " | " + FormValue(form, "desp"));
    Answer(res, 200,
           {{"code", 0},
            {"message", ""},
            {"data",
             {{"pushid", RandomDigits(6)},
              {"readkey", RandomHex(8)},
              {"error", "SUCCESS"},
              {"errno", 0}}}});
}

void PushReceivers::PushPlus(const httplib::Request& req, httplib::Response& res) {
    const json body = JsonBody(req);
    if (body.is_null()) {
        Answer(res, 200, {{"code", 400}, {"msg", "请求参数格式错误"}, {"data", nullptr}});
        return;
    }
    const std::string token = Text(body, "token");
    if (token.empty() || token == kWrong) {
        Answer(res, 200, {{"code", 903}, {"msg", "无效的用户token"}, {"data", nullptr}});
        return;
    }
    if (Text(body, "content").empty()) {
        Answer(res, 200, {{"code", 900}, {"msg", "内容不能为空"}, {"data", nullptr}});
        return;
    }
    Keep("pushplus", req, body, Text(body, "title") + " | " + Text(body, "content"));
    Answer(res, 200, {{"code", 200}, {"msg", "请求成功"}, {"data", RandomHex(32)}});
}

void PushReceivers::Telegram(const httplib::Request& req, httplib::Response& res) {
    const std::string token = req.matches[1];
    if (token == kWrong) {
        Answer(res, 401, {{"ok", false}, {"error_code", 401}, {"description", "Unauthorized"}});
        return;
    }
    const json body = JsonBody(req);
    // A chat id may come as a number or as text.
    const std::string chat =
        body.is_object() && body.contains("chat_id") && body["chat_id"].is_number_integer()
            ? body["chat_id"].dump()
            : Text(body, "chat_id");
    if (chat.empty() || chat == kWrong) {
        Answer(
            res, 400,
            {{"ok", false}, {"error_code", 400}, {"description", "Bad Request: chat not found"}});
        return;
    }
    if (Text(body, "text").empty()) {
        Answer(res, 400,
               {{"ok", false},
                {"error_code", 400},
                {"description", "Bad Request: message text is empty"}});
        return;
    }
    Keep("telegram", req, body, Text(body, "text"));
    Answer(
        res, 200,
        {{"ok", true},
         {"result", {{"message_id", 1}, {"chat", {{"id", chat}}}, {"text", Text(body, "text")}}}});
}

} // namespace ta::sim
