#pragma once
// Text messages through the SMS gateway's HTTP interface: one plain GET per message. The
// gateway's result code is not read, but a message that could not be sent at all, or that the
// gateway answered with an HTTP error status, is reported.

#include <stop_token>
#include <string>
#include <string_view>

#include "config/Settings.h"

namespace ta {

// MD5 of the bytes as 32 lower-case hex digits.
std::string Md5Hex(std::string_view bytes);

// Every byte of the UTF-8 message as "%XX", letters and digits included.
std::string EncodeSmsContent(std::string_view message);

inline constexpr const char* kMobileInvalid = "手机号码应为11位数字（可带+86），请检查后重试！";

// A typed mobile number in the form the gateway takes: blanks around it and a leading "+86" are
// dropped; what is left must be 11 digits. `error` says why not (kMobileInvalid), else empty.
struct MobileNumber {
    std::string digits;
    std::string error;
};
MobileNumber NormaliseMobile(std::string_view typed);

// What became of one message. The gateway's result code is not read: `sent` means it answered
// with a success status. Not sent with an empty `error`: stopped on request.
struct SmsOutcome {
    bool sent = false;
    std::string error;
    // The cause alone, without the "短信发送失败：" lead-in, for a caller that names the message.
    std::string reason;
};

// origin + "/sms?u=" + account + "&p=" + MD5(password) + "&m=" + mobile + "&c=" + encoded message.
// The account and the number go out URL-encoded; only the digest of the password leaves the
// program.
std::string BuildSmsUrl(std::string_view origin, std::string_view account,
                        std::string_view password, std::string_view mobile,
                        std::string_view message);

class SmsGateway {
public:
    explicit SmsGateway(const Settings& settings);

    // Origin, account and password are all set.
    bool IsConfigured() const;

    // Sends one message; blocks until the answer is read, the transfer fails or `stop` is
    // requested. A number that is not a mobile number (NormaliseMobile) and a gateway that is not
    // configured are refused without sending; each failure comes back as one clear sentence.
    SmsOutcome SendSms(std::string_view mobile, std::string_view message,
                       std::stop_token stop = {}) const;

private:
    std::string m_origin;
    std::string m_account;
    std::string m_password;
    std::string m_caFile;
    std::string m_proxy;
    long m_timeoutMs;
};

} // namespace ta
