// The login of 2018: the captcha picture, then the captcha answer, the password and userLogin.
#include "booking/BookingClient.h"
#include "booking/HeaderBlocks.h"
#include "booking/OrderSteps.h"
#include "text/Encoding.h"

namespace ta {

Bytes BookingClient::FetchCaptchaImage(std::stop_token stop) {
    NoteRequest();
    // The login page only matters for the cookies it sets.
    m_session.SendRequest(m_origin + "/otn/login/init", "GET", {}, PageHeaderBlock(), false, {}, {},
                          stop);
    return m_session.SendRequest(
        m_origin + "/otn/passcodeNew/getPassCodeNew?module=login&rand=sjrand&0.18218983666535804",
        "GET", {}, CaptchaHeaderBlock(m_origin), false, {}, {}, stop, kMaxPictureBytes);
}

bool BookingClient::Login(const std::string& account, const std::string& password,
                          const std::string& captchaAnswer, std::string& message,
                          std::stop_token stop) {
    const std::string ajax = AjaxHeaderBlock(m_origin);
    std::string answer = Send("/otn/passcodeNew/checkRandCodeAnsyn", "POST",
                              "randCode=" + captchaAnswer + "&rand=sjrand", ajax, stop);
    KeepLastResponse(answer);
    if (CaptchaCheckResult(answer) != "成功") {
        message = "验证码错误";
        return false;
    }
    // The password is encoded like the account: "&", "=", "+" or "%" in it would otherwise
    // change the form.
    answer = Send("/otn/login/loginAysnSuggest", "POST",
                  "loginUserDTO.user_name=" + UrlEncode(account, true, true) +
                      "&userDTO.password=" + UrlEncode(password, true, true) +
                      "&randCode=" + captchaAnswer,
                  ajax, stop);
    KeepLastResponse(answer);
    const std::string check = LoginCheckResult(answer);
    if (check != "成功") {
        message = check;
        return false;
    }
    answer = Send("/otn/login/userLogin", "POST", "_json_att=", ajax, stop);
    KeepLastResponse(answer);
    return true;
}

} // namespace ta
