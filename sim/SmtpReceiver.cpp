#include "SmtpReceiver.h"

#include <openssl/evp.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace ta::sim {

namespace {

using nlohmann::json;

std::string FromBase64(const std::string& text) {
    std::string clean;
    for (char c : text)
        if (c != '\r' && c != '\n' && c != ' ')
            clean += c;
    std::string out(clean.size() / 4 * 3 + 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(clean.data()),
                                  static_cast<int>(clean.size()));
    if (n < 0)
        return {};
    out.resize(static_cast<std::size_t>(n));
    // EVP_DecodeBlock counts the padding as zero bytes.
    for (std::size_t i = clean.size(); i > 0 && clean[i - 1] == '='; --i)
        out.pop_back();
    return out;
}

void Say(int fd, const std::string& line) {
    const std::string text = line + "\r\n";
    (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

// One line without its CRLF; false when the peer went away or said nothing for 10 s.
bool ReadLine(int fd, std::string& buffer, std::string& line) {
    for (;;) {
        const std::size_t end = buffer.find("\r\n");
        if (end != std::string::npos) {
            line = buffer.substr(0, end);
            buffer.erase(0, end + 2);
            return true;
        }
        if (buffer.size() > 1024 * 1024)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            return false;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string Address(const std::string& argument) {
    const std::size_t open = argument.find('<');
    const std::size_t close = argument.find('>', open);
    if (open == std::string::npos || close == std::string::npos)
        return {};
    return argument.substr(open + 1, close - open - 1);
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The value of header `name` in the message, empty when it has none.
std::string Header(const std::string& data, const std::string& name) {
    const std::size_t end = data.find("\r\n\r\n");
    const std::string head = data.substr(0, end);
    std::size_t at = 0;
    while (at < head.size()) {
        const std::size_t eol = head.find("\r\n", at);
        const std::string line = head.substr(at, eol == std::string::npos ? eol : eol - at);
        if (Upper(line).starts_with(Upper(name) + ":")) {
            std::string value = line.substr(name.size() + 1);
            return value.substr(std::min(value.size(), value.find_first_not_of(' ')));
        }
        if (eol == std::string::npos)
            break;
        at = eol + 2;
    }
    return {};
}

} // namespace

std::string DecodeMailWord(const std::string& text) {
    if (text.starts_with("=?UTF-8?B?") && text.ends_with("?="))
        return FromBase64(text.substr(10, text.size() - 12));
    return text;
}

SmtpReceiver::SmtpReceiver(std::function<void(json)> received) : m_received(std::move(received)) {}

SmtpReceiver::~SmtpReceiver() {
    Stop();
}

int SmtpReceiver::Start(int port) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return -1;
    const int yes = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 16) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(m_listen);
        m_listen = -1;
        return -1;
    }
    m_thread = std::thread([this] { Serve(); });
    return ntohs(address.sin_port);
}

void SmtpReceiver::Stop() {
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
    m_listen = -1;
}

void SmtpReceiver::Serve() {
    while (!m_stopping) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        Talk(fd);
        ::close(fd);
    }
}

namespace {

// AUTH PLAIN, its response on the line or asked for; false when the connection ended.
bool Authenticate(int fd, std::string& buffer, const std::string& argument, std::string& user) {
    std::string response = argument.size() > 6 ? argument.substr(6) : std::string();
    if (Upper(argument.substr(0, 5)) != "PLAIN") {
        Say(fd, "504 5.5.4 only PLAIN");
        return true;
    }
    if (response.empty()) {
        Say(fd, "334 ");
        if (!ReadLine(fd, buffer, response))
            return false;
    }
    // "\0user\0password"
    const std::string plain = FromBase64(response);
    const std::size_t second = plain.find('\0', 1);
    user = second == std::string::npos ? std::string() : plain.substr(1, second - 1);
    const std::string password =
        second == std::string::npos ? std::string() : plain.substr(second + 1);
    if (user.empty() || password.empty() || password == "wrong") {
        Say(fd, "535 5.7.8 Authentication credentials invalid");
        user.clear();
    } else {
        Say(fd, "235 2.7.0 Authentication successful");
    }
    return true;
}

} // namespace

// DATA up to the lone dot: the message goes on to the receiver.
void SmtpReceiver::Receive(int fd, std::string& buffer, const std::string& from, const json& to,
                           const std::string& user) {
    std::string data;
    Say(fd, "354 End data with <CR><LF>.<CR><LF>");
    std::string dataLine;
    while (ReadLine(fd, buffer, dataLine) && dataLine != ".")
        data += (dataLine.starts_with("..") ? dataLine.substr(1) : dataLine) + "\r\n";
    const std::size_t bodyAt = data.find("\r\n\r\n");
    const std::string subject = DecodeMailWord(Header(data, "Subject"));
    const std::string text =
        Upper(Header(data, "Content-Transfer-Encoding")) == "BASE64" && bodyAt != std::string::npos
            ? FromBase64(data.substr(bodyAt + 4))
            : (bodyAt == std::string::npos ? std::string() : data.substr(bodyAt + 4));
    m_received(json{{"channel", "mail"},
                    {"from", from},
                    {"to", to},
                    {"user", user},
                    {"subject", subject},
                    {"text", text},
                    {"data", data},
                    {"shown", subject + " | " + text}});
    Say(fd, "250 2.0.0 OK queued");
}

void SmtpReceiver::Talk(int fd) {
    std::string buffer, line, user, from;
    json to = json::array();
    Say(fd, "220 sitesim ESMTP practice mail receiver");
    while (!m_stopping && ReadLine(fd, buffer, line)) {
        const std::string verb = Upper(line.substr(0, line.find(' ')));
        const std::string argument =
            line.find(' ') == std::string::npos ? std::string() : line.substr(line.find(' ') + 1);
        if (verb == "EHLO") {
            Say(fd, "250-sitesim");
            Say(fd, "250-AUTH PLAIN");
            Say(fd, "250 8BITMIME");
        } else if (verb == "HELO") {
            Say(fd, "250 sitesim");
        } else if (verb == "AUTH") {
            if (!Authenticate(fd, buffer, argument, user))
                return;
        } else if (verb == "MAIL") {
            from = Address(argument);
            to = json::array();
            Say(fd, "250 2.1.0 OK");
        } else if (verb == "RCPT") {
            to.push_back(Address(argument));
            Say(fd, "250 2.1.5 OK");
        } else if (verb == "DATA") {
            Receive(fd, buffer, from, to, user);
        } else if (verb == "RSET" || verb == "NOOP") {
            Say(fd, "250 OK");
        } else if (verb == "QUIT") {
            Say(fd, "221 2.0.0 Bye");
            return;
        } else {
            Say(fd, "502 5.5.2 Command not recognized");
        }
    }
}

} // namespace ta::sim
