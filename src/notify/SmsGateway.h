#pragma once
// Text messages through the SMS gateway's HTTP interface: one plain GET per message, answer
// ignored. Fire-and-forget by design; the caller learns nothing about delivery.

#include <stop_token>
#include <string>
#include <string_view>

#include "config/Settings.h"

namespace ta {

// MD5 of the bytes as 32 lower-case hex digits.
std::string Md5Hex(std::string_view bytes);

// Every byte of the UTF-8 message as "%XX", letters and digits included.
std::string EncodeSmsContent(std::string_view message);

// origin + "/sms?u=" + account + "&p=" + MD5(password) + "&m=" + mobile + "&c=" + encoded message.
// Account and number go out as given; only the digest of the password leaves the program.
std::string BuildSmsUrl(std::string_view origin, std::string_view account,
                        std::string_view password, std::string_view mobile,
                        std::string_view message);

class SmsGateway {
public:
    explicit SmsGateway(const Settings& settings);

    // Origin, account and password are all set.
    bool IsConfigured() const;

    // Sends one message; blocks until the answer is read, the transfer fails or `stop` is
    // requested. Nothing is reported either way. Does nothing when not configured.
    void SendSms(std::string_view mobile, std::string_view message,
                 std::stop_token stop = {}) const;

private:
    std::string m_origin;
    std::string m_account;
    std::string m_password;
    std::string m_caFile;
};

} // namespace ta
