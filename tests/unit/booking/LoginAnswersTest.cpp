// Readers of the login answers of both roads: each step's answer read into its result.
#include <gtest/gtest.h>

#include "FixtureText.h"
#include "booking/today/PassportAnswers.h"
#include "booking/y2018/CaptchaAnswers.h"

namespace ta {
namespace {

using test::Fixture;

struct ReplyCase {
    const char* name;
    std::string answer;
    LoginReply (*read)(std::string_view);
    LoginResult result;
    std::string wordsHold; // a part of the words; empty: no words expected
};

TEST(LoginAnswers, EveryLoginStepReadsIntoItsResult) {
    const ReplyCase cases[] = {
        {"2018 login accepted", Fixture("loginAysnSuggest__success_loginCheck_Y_2014.txt"),
         ReadLoginSuggest, LoginResult::Done, ""},
        {"2018 wrong password", Fixture("loginAysnSuggest__wrong_password_2017.txt"),
         ReadLoginSuggest, LoginResult::Refused,
         "密码输入错误。如果输错次数超过4次，用户将被锁定。"},
        {"2018 empty answer", "", ReadLoginSuggest, LoginResult::Refused, ""},
        {"passport done", R"({"result_message":"登录成功","uamtk":"T","result_code":0})",
         ReadPassportReply, LoginResult::Done, "登录成功"},
        {"passport refusal keeps the site's words",
         R"({"result_message":"短信验证码错误！","result_code":1})", ReadPassportReply,
         LoginResult::Refused, "短信验证码错误！"},
        {"passport code in plain words", R"({"result_message":"x","result_code":101})",
         ReadPassportReply, LoginResult::Refused, "重新设置密码"},
        {"passport login control", R"({"result_code":"94"})", ReadPassportReply,
         LoginResult::Refused, "暂停"},
        {"passport page instead of JSON", "<html>502</html>", ReadPassportReply,
         LoginResult::NoAnswer, ""},
    };
    for (const ReplyCase& c : cases) {
        const LoginReply reply = c.read(c.answer);
        EXPECT_EQ(reply.result, c.result) << c.name;
        if (c.wordsHold.empty())
            EXPECT_EQ(reply.words, "") << c.name;
        else
            EXPECT_NE(reply.words.find(c.wordsHold), std::string::npos)
                << c.name << ": " << reply.words;
    }
    EXPECT_TRUE(CaptchaAccepted(Fixture("checkRandCodeAnsyn__correct_2017.txt")));
    EXPECT_FALSE(CaptchaAccepted(Fixture("checkRandCodeAnsyn__wrong_code_2017.txt")));
    EXPECT_FALSE(CaptchaAccepted(""));
}

TEST(LoginAnswers, QrStatesAndLoginCheckKindsAreReadFromTheirCodes) {
    const std::pair<std::string_view, QrCodeState> states[] = {
        {R"({"result_code":"0"})", QrCodeState::Waiting},
        {R"({"result_code":"1"})", QrCodeState::Scanned},
        {R"({"result_code":"2","uamtk":"T"})", QrCodeState::Confirmed},
        {R"({"result_code":"3","result_message":"二维码已过期"})", QrCodeState::Expired},
        {R"({"result_code":"5"})", QrCodeState::SiteError},
        {R"({"result_code":"7"})", QrCodeState::Expired}, // a code the site's page does not know
        {"", QrCodeState::Unread},
    };
    for (const auto& [answer, state] : states)
        EXPECT_EQ(ReadQrCheck(answer).state, state) << answer;
    EXPECT_EQ(ReadQrCheck(R"({"result_code":"3","result_message":"二维码已过期"})").message,
              "二维码已过期");

    const std::pair<std::string_view, LoginCheckKind> kinds[] = {
        {R"({"result_code":0,"login_check_code":"0"})", LoginCheckKind::None},
        {R"({"result_code":0,"login_check_code":"1"})", LoginCheckKind::SlideOrSms},
        {R"({"result_code":0,"login_check_code":"2"})", LoginCheckKind::SlideOnly},
        {R"({"result_code":0,"login_check_code":"3"})", LoginCheckKind::Sms},
        {R"({"result_code":0,"login_check_code":"8"})", LoginCheckKind::Sms},
        {R"({"result_code":0,"login_check_code":"13"})", LoginCheckKind::Unread},
        {R"({"result_code":1,"login_check_code":"0","result_message":"x"})",
         LoginCheckKind::Unread},
        {"", LoginCheckKind::Unread},
    };
    for (const auto& [answer, kind] : kinds)
        EXPECT_EQ(ReadLoginVerify(answer).kind, kind) << answer;
    EXPECT_TRUE(TakesSmsCode(LoginCheckKind::SlideOrSms));
    EXPECT_TRUE(TakesSmsCode(LoginCheckKind::Sms));
    EXPECT_FALSE(TakesSmsCode(LoginCheckKind::SlideOnly));
    EXPECT_FALSE(TakesSmsCode(LoginCheckKind::None));
    EXPECT_FALSE(TakesSmsCode(LoginCheckKind::Unread));
}

} // namespace
} // namespace ta
