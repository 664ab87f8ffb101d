#pragma once
// Receivers that play the phone push services on the practice site, so that the notice settings
// can be tried offline and tested: each takes the request as its service documents it, answers
// as the service does (its success, or its refusal of a wrong key), keeps what it received for
// GET /sim/push and prints one line a message.
//
//   POST /push/webhook                        JSON, any body with event, title and text
//   POST /push/bark/push                      JSON device_key, title, body
//   POST /push/serverchan/<SendKey>.send      form title, desp
//   POST /push/pushplus/send                  JSON token, title, content
//   POST /push/telegram/bot<token>/sendMessage JSON chat_id, text
// A key or token "wrong" is refused as the service refuses an unknown one.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <string>

namespace ta::sim {

class PushReceivers {
public:
    // `before` runs first for every request (the fault injector); true when it answered.
    using Before = std::function<bool(const httplib::Request&, httplib::Response&)>;
    void Install(httplib::Server& server, Before before);
    // Every message received, oldest first: {"channel", "path", "contentType", "body", "fields"}.
    nlohmann::json Inbox(bool clear);
    // Also takes a message of the SMTP receiver.
    void Add(nlohmann::json message);
    void SetPrinter(std::function<void(const std::string&)> printer);

private:
    // One handler per service, as its server answers.
    void Webhook(const httplib::Request& req, httplib::Response& res);
    void Bark(const httplib::Request& req, httplib::Response& res);
    void ServerChan(const httplib::Request& req, httplib::Response& res);
    void PushPlus(const httplib::Request& req, httplib::Response& res);
    void Telegram(const httplib::Request& req, httplib::Response& res);
    void Keep(const std::string& channel, const httplib::Request& req, nlohmann::json fields,
              const std::string& shown);

    std::mutex m_mutex;
    nlohmann::json m_inbox = nlohmann::json::array();
    std::function<void(const std::string&)> m_printer;
};

} // namespace ta::sim
