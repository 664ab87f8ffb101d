/*
 * Pins the text-message helpers to literal results without sending anything: the digest, the
 * percent-encoding, the query URL built from both, and the clean-up of typed phone numbers. It
 * also checks when a gateway counts as configured and the exact wording of the success message.
 */
#include "notify/SmsGateway.h"

#include <gtest/gtest.h>

#include "notify/GrabMessages.h"

namespace ta {
namespace {

TEST(Md5Hex, MatchesRfc1321Vectors) {
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(Md5Hex("12345678901234567890123456789012345678901234567890123456789012345678901234"
                     "567890"),
              "57edf4a22be3c955ac49da2e2107b67a");
}

TEST(EncodeSmsContent, EncodesEveryByte) {
    struct Case {
        const char* message;
        const char* encoded;
    };
    // Letters, digits and marks such as - and ~ are encoded too, unlike in ordinary URL encoding,
    // and the hex digits are upper case: z is byte 0x7A and becomes %7A.
    const Case cases[] = {
        {"abc", "%61%62%63"},
        {"A1z", "%41%31%7A"},
        {"中", "%E4%B8%AD"},
        {"-._~ &=+%", "%2D%2E%5F%7E%20%26%3D%2B%25"},
        // A character GBK has that takes three UTF-8 bytes: three triplets.
        {"！", "%EF%BC%81"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeSmsContent(c.message), c.encoded) << c.message;
    }
}

TEST(BuildSmsUrl, JoinsTheKeysInOrderWithTheDigestOnly) {
    const std::string url =
        BuildSmsUrl("http://127.0.0.1:8080", "acct", "s&cret=1", "13800138000", "Hi 中");
    EXPECT_EQ(url, "http://127.0.0.1:8080/sms?u=acct&p=" + Md5Hex("s&cret=1") +
                       "&m=13800138000&c=%48%69%20%E4%B8%AD");
    // Besides exposing the password, a raw & would split the query into one more key.
    EXPECT_EQ(url.find("s&cret"), std::string::npos);
}

TEST(BuildSmsUrl, EmptyNumberStillGivesTheKey) {
    EXPECT_EQ(BuildSmsUrl("http://h", "a", "p", "", "x"),
              "http://h/sms?u=a&p=83878c91171338902e0fe0fb97a8c47a&m=&c=%78");
}

TEST(NormaliseMobile, TrimsBlanksTakesThePrefixAndWantsElevenDigits) {
    // nullptr marks input that must be refused. 8613800138000 fails because only +86, with the
    // plus sign, is taken off, which leaves thirteen digits here. Blanks are trimmed at the ends
    // and after the prefix, but not between digits. Full-width digits are refused as well, since
    // they are not ASCII.
    const std::pair<const char*, const char*> cases[] = {
        {"13800138000", "13800138000"},
        {"  13800138000\t", "13800138000"},
        {"+8613800138000", "13800138000"},
        {"+86 13800138000 ", "13800138000"},
        {"", nullptr},
        {"   ", nullptr},
        {"+86", nullptr},
        {"1380013800", nullptr},
        {"138001380001", nullptr},
        {"138 0013 8000", nullptr},
        {"8613800138000", nullptr},
        {"+8513800138000", nullptr},
        {"1380013800x", nullptr},
        {"１３８００１３８０００", nullptr},
    };
    for (const auto& [typed, digits] : cases) {
        const MobileNumber number = NormaliseMobile(typed);
        // Exactly one of the two fields is filled: digits for a good number, the error for a
        // refused one.
        if (digits) {
            EXPECT_EQ(number.digits, digits) << typed;
            EXPECT_EQ(number.error, "") << typed;
        } else {
            EXPECT_EQ(number.digits, "") << typed;
            EXPECT_EQ(number.error, kMobileInvalid) << typed;
        }
    }
}

TEST(BuildSmsUrl, TheNumberIsEncoded) {
    // In the number only the plus and the blank turn into triplets, while the message text is
    // encoded byte by byte. A raw plus would be read as a blank by form decoding.
    EXPECT_EQ(BuildSmsUrl("http://h", "a", "p", "+86 1", "x"),
              "http://h/sms?u=a&p=83878c91171338902e0fe0fb97a8c47a&m=%2B86%201&c=%78");
}

TEST(SmsGateway, ConfiguredOnlyWithAllThreeSettings) {
    Settings s;
    s.smsOrigin = "http://127.0.0.1:1";
    s.smsAccount = "a";
    EXPECT_FALSE(SmsGateway(s).IsConfigured());
    s.smsPassword = "p";
    EXPECT_TRUE(SmsGateway(s).IsConfigured());
    // An emptied setting counts as missing, so the gateway is no longer configured.
    s.smsOrigin.clear();
    EXPECT_FALSE(SmsGateway(s).IsConfigured());
}

TEST(GrabSuccessMessage, NamesDateTrainAndPassenger) {
    EXPECT_EQ(GrabSuccessMessage("张三", "2019-01-30", "G101"),
              "尊敬的：张三，你已抢票成功，乘车日期：2019-01-30,车次：G101,购票人：张三,"
              "请尽快前往12306官网付款！【渡川抢票助手】");
}

} // namespace
} // namespace ta
