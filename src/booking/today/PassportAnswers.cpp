#include "booking/today/PassportAnswers.h"

#include <openssl/evp.h>

#include <cctype>
#include <iterator>
#include <utility>

namespace ta {

std::optional<LoginConf> ReadLoginConf(std::string_view answer) {
    // The switches come in the site's envelope; a page or an error is no such answer.
    if (JsonValueText(answer, "status") != "true" || !JsonValueText(answer, "is_uam_login")) {
        return std::nullopt;
    }
    LoginConf conf;
    conf.queryPath = TodayQueryPath(JsonValueText(answer, "queryUrl").value_or(""));
    conf.loggedIn = JsonValueText(answer, "is_login") == "Y";
    conf.qrAllowed = JsonValueText(answer, "is_sweep_login").value_or("Y") != "N";
    return conf;
}

QrCodeAnswer ReadQrCode(std::string_view answer) {
    QrCodeAnswer qr;
    qr.message = ResultMessageOf(answer);
    const std::string uuid = JsonValueText(answer, "uuid").value_or("");
    const std::string image = JsonValueText(answer, "image").value_or("");
    if (ResultCodeOf(answer) != 0 || uuid.empty() || uuid.size() > 256 || image.empty() ||
        image.size() % 4 != 0) {
        return qr;
    }
    for (char c : uuid) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-' && c != '_') {
            return qr;
        }
    }
    Bytes png(image.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(png.data()),
                                  reinterpret_cast<const unsigned char*>(image.data()),
                                  static_cast<int>(image.size()));
    if (n < 0) {
        return qr;
    }
    std::size_t size = static_cast<std::size_t>(n);
    size -= image.ends_with("==") ? 2 : (image.ends_with("=") ? 1 : 0);
    png.resize(size);
    qr.uuid = uuid;
    qr.png = std::move(png);
    return qr;
}

std::string LoginCodeText(int code) {
    switch (code) {
    case 101:
        return "网站要求先修改密码：这个账号的密码很久没有修改了，请在铁路12306网站或手机客户端重新"
               "设置"
               "密码后再登录。";
    case 91:
        return "网站要求先验证手机：请按网站的提示，用账号绑定的手机发送短信后再登录。";
    case 92:
        return "网站已向账号绑定的手机发送短信：请按短信提示回复后再登录。";
    case 94:
        return "网站暂停了这个账号的网上登录：请联系铁路12306客服或到车站窗口办理后再登录。";
    case 95:
        return "网站要求在铁路12306手机客户端确认这次登录：请在手机上确认后再登录。";
    case 97:
        return "网站要求滑块验证，本程序做不到：请改用扫码登录。";
    default:
        return {};
    }
}

LoginReply ReadPassportReply(std::string_view answer) {
    const int code = ResultCodeOf(answer);
    LoginReply reply{LoginResult::Refused, LoginCodeText(code)};
    if (reply.words.empty()) {
        reply.words = ResultMessageOf(answer);
    }
    if (code == 0) {
        reply.result = LoginResult::Done;
    } else if (code == -1) {
        reply.result = LoginResult::NoAnswer;
    }
    return reply;
}

QrCheck ReadQrCheck(std::string_view answer) {
    static constexpr std::pair<int, QrCodeState> kStates[] = {
        {-1, QrCodeState::Unread},   {0, QrCodeState::Waiting},   {1, QrCodeState::Scanned},
        {2, QrCodeState::Confirmed}, {5, QrCodeState::SiteError},
    };
    QrCheck check{QrCodeState::Expired, ResultMessageOf(answer)};
    const int code = ResultCodeOf(answer);
    for (const auto& [known, state] : kStates) {
        if (code == known) {
            check.state = state;
        }
    }
    return check;
}

LoginVerifyAnswer ReadLoginVerify(std::string_view answer) {
    // The kind's digit as an index; any other digit asks for an SMS code.
    static constexpr LoginCheckKind kKinds[] = {LoginCheckKind::None, LoginCheckKind::SlideOrSms,
                                                LoginCheckKind::SlideOnly};
    LoginVerifyAnswer check{LoginCheckKind::Unread, ResultMessageOf(answer)};
    const std::string kind = JsonValueText(answer, "login_check_code").value_or("");
    if (ResultCodeOf(answer) != 0 || kind.size() != 1 || kind[0] < '0' || kind[0] > '9') {
        return check;
    }
    const auto digit = static_cast<std::size_t>(kind[0] - '0');
    check.kind = digit < std::size(kKinds) ? kKinds[digit] : LoginCheckKind::Sms;
    return check;
}

bool TakesSmsCode(LoginCheckKind kind) {
    return kind == LoginCheckKind::SlideOrSms || kind == LoginCheckKind::Sms;
}

} // namespace ta
