// The login of 2018: the captcha picture, then the captcha answer, the password and userLogin.
#include "booking/BookingClient.h"
#include "booking/y2018/CaptchaAnswers.h"
#include "booking/y2018/Y2018Headers.h"
#include "text/Encoding.h"

#include <utility>

namespace ta {

namespace {

// A step refused without an answer says so: a request sent elsewhere is the site pushing back,
// not a dead line; an empty answer is no refusal at all.
LoginReply Unanswered(const std::string& answer, LoginReply refusal) {
    if (HttpSession::LastFailure() == RequestFailure::RedirectedAway) {
        return {LoginResult::PushedBack,
                std::string(kSitePushedBack) + "\n" + HttpSession::LastError()};
    }
    if (answer.empty()) {
        return {LoginResult::NoAnswer, {}};
    }
    return refusal;
}

} // namespace

Bytes BookingClient::FetchCaptchaImage(std::stop_token stop) {
    NoteRequest();
    // The login page only matters for the cookies it sets.
    m_session.SendRequest(m_origin + "/otn/login/init", "GET", {}, PageHeaderBlock(), false, {}, {},
                          stop);
    return m_session.SendRequest(
        m_origin + "/otn/passcodeNew/getPassCodeNew?module=login&rand=sjrand&0.18218983666535804",
        "GET", {}, CaptchaHeaderBlock(m_origin), false, {}, {}, stop, kMaxPictureBytes);
}

LoginReply BookingClient::Login(const std::string& account, const std::string& password,
                                const std::string& captchaAnswer, std::stop_token stop) {
    const std::string ajax = AjaxHeaderBlock(m_origin);
    std::string answer = Send("/otn/passcodeNew/checkRandCodeAnsyn", "POST",
                              "randCode=" + captchaAnswer + "&rand=sjrand", ajax, stop);
    KeepLastResponse(answer);
    if (!CaptchaAccepted(answer)) {
        return Unanswered(answer, {LoginResult::CaptchaRefused, {}});
    }
    // The password is encoded like the account: "&", "=", "+" or "%" in it would otherwise
    // change the form.
    answer = Send("/otn/login/loginAysnSuggest", "POST",
                  "loginUserDTO.user_name=" + UrlEncode(account, true, true) +
                      "&userDTO.password=" + UrlEncode(password, true, true) +
                      "&randCode=" + captchaAnswer,
                  ajax, stop);
    KeepLastResponse(answer);
    if (LoginReply check = ReadLoginSuggest(answer); !check.Done()) {
        return Unanswered(answer, std::move(check));
    }
    answer = Send("/otn/login/userLogin", "POST", "_json_att=", ajax, stop);
    KeepLastResponse(answer);
    return {LoginResult::Done, {}};
}

} // namespace ta
