#pragma once
// A small SMTP server on loopback that plays a mail provider for the e-mail channel: it takes
// EHLO, AUTH PLAIN (the password "wrong" is refused with 535), MAIL, RCPT, DATA and QUIT, one
// connection at a time, without TLS (smtp_tls = none), and hands every message it receives on.

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace ta::sim {

class SmtpReceiver {
public:
    // `received` gets {"channel":"mail","from","to","user","subject","text","data","shown"}.
    explicit SmtpReceiver(std::function<void(nlohmann::json)> received);
    ~SmtpReceiver();

    // Listens on 127.0.0.1:`port` (0: any free port); the port, or -1.
    int Start(int port);
    void Stop();

private:
    void Serve();
    void Talk(int fd);
    void Receive(int fd, std::string& buffer, const std::string& from, const nlohmann::json& to,
                 const std::string& user);

    std::function<void(nlohmann::json)> m_received;
    int m_listen = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

// The text of an RFC 2047 "=?UTF-8?B?…?=" word, or the text as it is.
std::string DecodeMailWord(const std::string& text);

} // namespace ta::sim
