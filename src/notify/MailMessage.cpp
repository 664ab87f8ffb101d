#include "notify/MailMessage.h"

#include <openssl/evp.h>

#include <ctime>

namespace ta {

namespace {

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Header values never carry a line break: a value with one would add headers of its own.
std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text)
        line += (c == '\r' || c == '\n') ? ' ' : c;
    return line;
}

} // namespace

std::string Base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

std::string SmtpUrl(const NotifySettings& s) {
    const bool ssl = s.smtpTls == "ssl";
    const int port = s.smtpPort != 0 ? s.smtpPort : ssl ? 465 : s.smtpTls == "starttls" ? 587 : 25;
    return std::string(ssl ? "smtps://" : "smtp://") + s.smtpServer + ":" + std::to_string(port);
}

std::vector<std::string> MailRecipients(const NotifySettings& s) {
    std::vector<std::string> to;
    std::size_t start = 0;
    while (start <= s.smtpTo.size()) {
        const std::size_t comma = s.smtpTo.find(',', start);
        const std::string one = Trimmed(
            s.smtpTo.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!one.empty())
            to.push_back(OneLine(one));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return to;
}

std::string MailDateNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S %z", &local);
    return text;
}

std::string MailText(const NotifySettings& s, const Notice& notice, const std::string& date) {
    std::string to;
    for (const std::string& one : MailRecipients(s))
        to += (to.empty() ? "" : ", ") + one;
    // The body in base64, broken into lines of 76 characters as MIME asks.
    const std::string body = Base64(notice.text + "\r\n");
    std::string lines;
    for (std::size_t i = 0; i < body.size(); i += 76)
        lines += body.substr(i, 76) + "\r\n";
    return "Date: " + OneLine(date) + "\r\n" + "From: " + OneLine(s.smtpFrom) + "\r\n" +
           "To: " + to + "\r\n" + "Subject: =?UTF-8?B?" + Base64(OneLine(notice.title)) + "?=\r\n" +
           "MIME-Version: 1.0\r\n" + "Content-Type: text/plain; charset=UTF-8\r\n" +
           "Content-Transfer-Encoding: base64\r\n" + "\r\n" + lines;
}

} // namespace ta
