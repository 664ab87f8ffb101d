/*
 * Checks the random codes by drawing many of them, the exact message that carries a code, and the
 * resend countdown. No real time passes: the test calls Tick() itself, and each call stands for
 * one second.
 */
#include "notify/VerificationCode.h"

#include <gtest/gtest.h>

#include <set>

#include "notify/ResendCountdown.h"

namespace ta {
namespace {

TEST(VerificationCode, SixDigitsFromOneToNineAndEveryDigitOccurs) {
    std::set<char> seen;
    std::set<std::string> codes;
    for (int i = 0; i < 200; ++i) {
        const std::string code = MakeVerificationCode();
        ASSERT_EQ(code.size(), 6u) << code;
        for (char c : code) {
            ASSERT_GE(c, '1') << code;
            ASSERT_LE(c, '9') << code;
            seen.insert(c);
        }
        codes.insert(code);
    }
    // 200 codes hold 1200 digits, so with even draws the chance that one of the nine never occurs
    // is practically nil.
    EXPECT_EQ(seen.size(), 9u);
    // 200 draws from 531441 codes: a handful of repeats at most, never a constant.
    EXPECT_GT(codes.size(), 190u);
}

TEST(VerificationCode, MessageCarriesTheCodeBetweenTheFixedParts) {
    EXPECT_EQ(VerificationMessage("123456"),
              "尊敬的用户您好，你本次验证码为：123456，一分钟有效，如非本人操作，请忽略！"
              "【渡川抢票助手】");
}

TEST(ResendCountdown, CaptionsFromFirstToLastTick) {
    ResendCountdown countdown;
    EXPECT_FALSE(countdown.Running());
    EXPECT_EQ(countdown.SecondsLeft(), 60);
    countdown.Start();
    EXPECT_TRUE(countdown.Running());
    EXPECT_EQ(countdown.Tick(), "请在59秒后再试");
    // Tick 2 shows 58 and tick 59 shows 1; the sixtieth call ends the run and brings back the
    // button's first caption.
    for (int tick = 2; tick < 60; ++tick) {
        EXPECT_EQ(countdown.Tick(), "请在" + std::to_string(60 - tick) + "秒后再试");
    }
    EXPECT_TRUE(countdown.Running());
    EXPECT_EQ(countdown.Tick(), "发送验证码");
    EXPECT_FALSE(countdown.Running());
    EXPECT_EQ(countdown.SecondsLeft(), 60);
    // A second send counts from 60 again.
    countdown.Start();
    EXPECT_EQ(countdown.Tick(), "请在59秒后再试");
}

} // namespace
} // namespace ta
