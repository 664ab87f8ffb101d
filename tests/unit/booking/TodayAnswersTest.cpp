// Readers of today's answers, on texts captured from the site in 2024 (personal data replaced).
#include <gtest/gtest.h>

#include "booking/LeftTicketAnswer.h"
#include "booking/OrderSteps.h"
#include "booking/TodayAnswers.h"
#include "booking/today/LoginPassword.h"
#include "booking/today/PassportAnswers.h"
#include "booking/today/TodayOrderSteps.h"
#include "booking/today/TodayPassengers.h"

namespace ta {
namespace {

constexpr std::string_view kConfLoggedOut =
    R"({"validateMessagesShowId":"_validatorMessage","status":true,"httpstatus":200,"data":{"is_open_updateHBTime":"Y","isstudentDate":false,"is_message_passCode":"N","is_phone_check":"N","studentDate":["2020-04-01","2020-11-30","2020-12-01","2020-12-31","2021-01-01","2025-09-30"],"is_uam_login":"Y","is_login_passCode":"Y","is_sweep_login":"Y","nowStr":"20240422140818","queryUrl":"leftTicket/queryG","psr_qr_code_result":"N","now":1713766098347,"login_url":"resources/login.html","stu_control":15,"is_login":"N","is_olympicLogin":"N","other_control":15},"messages":[],"validateMessages":{}})";

// A 2024 entry (secretStr shortened): 56 values and the empty one after the last "|".
constexpr std::string_view kRow2024 =
    "VR9Ie34n|预订|55000G829420|G8294|SHH|AFH|SHH|CZH|14:44|15:53|01:09|Y|VR9Ie34n|20240422|3|H7|"
    "01|05|1|0|||||||有||||有|有|13||90M0O0W0|9MOO|1|0||9028900013M014500021O009100021O009103110|0|"
    "||||1|0#0#0#0#z#0#z||7|CHN,CHN|||N#N#||90091|202404081430|";

TEST(TodayAnswers, ValuesAreReadAsWrittenWhateverTheirType) {
    // result_code comes as a string from create-qr64 and checkqr, as a number elsewhere.
    EXPECT_EQ(ResultCodeOf(R"({"result_message":"二维码状态查询成功","result_code":"1"})"), 1);
    EXPECT_EQ(ResultCodeOf(R"({"result_message":"用户未登录","result_code":1})"), 1);
    EXPECT_EQ(ResultCodeOf(R"({"result_code" : 101})"), 101);
    EXPECT_EQ(ResultCodeOf("<html>502</html>"), -1);
    EXPECT_EQ(ResultCodeOf(R"({"result_code":"x"})"), -1);
    // A 64-bit integer keeps every digit (a double would not).
    EXPECT_EQ(JsonValueText(R"({"waitTime":-1,"requestId":7188067141190850573,"orderId":"E1"})",
                            "requestId"),
              "7188067141190850573");
    EXPECT_EQ(JsonValueText(R"({"m":"a\"b\u4E2D\/"})", "m"), "a\"b中/");
    // A key's name inside a value is no key.
    EXPECT_EQ(JsonValueText(R"({"a":"uamtk","uamtk":"T1"})", "uamtk"), "T1");
    EXPECT_EQ(JsonValueText(R"({"a":1})", "b"), std::nullopt);
}

TEST(TodayAnswers, LoginConfNamesTheQueryPathAndNothingElseCounts) {
    const auto conf = ReadLoginConf(kConfLoggedOut);
    ASSERT_TRUE(conf.has_value());
    EXPECT_EQ(conf->queryPath, "/otn/leftTicket/queryG");
    EXPECT_FALSE(conf->loggedIn);
    EXPECT_TRUE(conf->qrAllowed);
    EXPECT_FALSE(ReadLoginConf("<html><h1>404 Not Found</h1></html>").has_value());
    EXPECT_FALSE(ReadLoginConf(R"({"status":false,"messages":["x"]})").has_value());

    const std::pair<std::string_view, std::string_view> names[] = {
        {"leftTicket/queryG", "/otn/leftTicket/queryG"},
        {"leftTicket/queryZ?x=1", "/otn/leftTicket/queryZ"}, // c_url with a query cut off
        {"leftTicket/query", "/otn/leftTicket/query"},
        {"leftTicket/queryGG", ""},
        {"../passport/web/login", ""},
        {"leftTicket/query1", ""},
        {"", ""}};
    for (const auto& [name, path] : names) {
        EXPECT_EQ(TodayQueryPath(name), path) << name;
    }
}

TEST(TodayAnswers, EntriesOfEveryLengthAreReadByIndex) {
    const TrainRow row = TrainRowFromEntry(kRow2024);
    EXPECT_EQ(row.trainCode, "G8294");
    EXPECT_EQ(row.secondClassSeats, "有");
    EXPECT_EQ(row.trainLocation, "H7");
    EXPECT_EQ(row.bedLevelInfo, "");
    EXPECT_EQ(row.seatDiscountInfo, "90091");
    // A 46-field entry of 2019 has no such fields; a cut one neither.
    std::string old(kRow2024.substr(0, kRow2024.find("|0#0#0#0#z")));
    EXPECT_EQ(TrainRowFromEntry(old).seatDiscountInfo, "");
    EXPECT_EQ(TrainRowFromEntry(old).trainCode, "G8294");
    EXPECT_EQ(TrainRowFromEntry("x|预订|55000G829420").trainCode, "");
}

TEST(TodayAnswers, QrCodeAnswerGivesThePictureOnlyWithASafeUuid) {
    // "iVBORw0KGgo=" is the PNG signature's first bytes in base64.
    const QrCodeAnswer qr = ReadQrCode(
        R"({"image":"iVBORw0KGgo=","result_message":"生成二维码成功","result_code":"0","uuid":"zY-Nl_Ms1"})");
    EXPECT_EQ(qr.uuid, "zY-Nl_Ms1");
    EXPECT_EQ(qr.png, std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(ReadQrCode(R"({"image":"iVBORw0KGgo=","result_code":"0","uuid":"a&b=c"})").uuid, "");
    EXPECT_EQ(ReadQrCode(R"({"result_code":"1","result_message":"失败"})").message, "失败");
}

TEST(TodayAnswers, PasswordIsSm4EcbUnderTheSitesKey) {
    // As `openssl enc -sm4-ecb -K <hex of the key>` gives them: one block, and a full block of
    // padding after 16 bytes.
    EXPECT_EQ(EncryptLoginPassword("demo1234"), "@nJUKgACG15UI5vJNsQkS9Q==");
    EXPECT_EQ(EncryptLoginPassword("0123456789abcdef"),
              "@X1gLbvI7Nuc2XJiIAT//1T3TFq/xcowVYjwPOcgTuic=");
}

TEST(TodayAnswers, MaskedPassengersAreReadKeyByKey) {
    std::vector<PassengerRecord> list;
    EXPECT_TRUE(
        ParseTodayPassengers(
            R"({"status":true,"data":{"normal_passengers":[{"allEncStr":"a1b2","passenger_name":"<name>","passenger_id_type_code":"1","passenger_id_type_name":"居民身份证","passenger_id_no":"3207***********815","mobile_no":"177****5166","passenger_type":"1","passenger_type_name":"成人","sex_name":"男","note":"{x}"}],"dj_passengers":[]},"messages":[]})",
            list)
            .ok);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].passenger_id_no, "3207***********815");
    EXPECT_EQ(list[0].mobile_no, "177****5166");
    EXPECT_EQ(list[0].allEncStr, "a1b2");
    // Without allEncStr no order could name the person: the list is unreadable, and kept.
    EXPECT_FALSE(
        ParseTodayPassengers(R"({"data":{"normal_passengers":[{"passenger_name":"x"}]}})", list)
            .ok);
    EXPECT_FALSE(ParseTodayPassengers(R"({"data":{"normal_passengers":[{"allEnc)", list).ok);
    EXPECT_EQ(list.size(), 1u);
}

TEST(TodayAnswers, TheSlideSwitchOfTheOrderPage) {
    EXPECT_TRUE(SlidePasscodeRequired(" var if_check_slide_passcode='1';\n"));
    EXPECT_FALSE(SlidePasscodeRequired(" var if_check_slide_passcode='0';\n"));
    EXPECT_FALSE(SlidePasscodeRequired("<html></html>"));
}

// getQueueCount of the 2024 capture (G7784 SHH to CZH on 2024-04-25), field by field: the
// page's train date as the browser's Date.toString(), its leftTicketStr encoded once more.
TEST(TodayAnswers, QueueCountIsTheCapturedForm) {
    EXPECT_EQ(
        TodayQueueCountBody("20240425", "55000G778410", "G7784", "M", "SHH", "CZH", "ab%2Bcd%3D",
                            "00", "H1", "7f3c"),
        "train_date=Thu+Apr+25+2024+00%3A00%3A00+GMT%2B0800+(%E4%B8%AD%E5%9B%BD%E6%A0%87%E5%87"
        "%86%E6%97%B6%E9%97%B4)&train_no=55000G778410&stationTrainCode=G7784&seatType=M"
        "&fromStationTelecode=SHH&toStationTelecode=CZH&leftTicket=ab%252Bcd%253D"
        "&purpose_codes=00&train_location=H1&_json_att=&REPEAT_SUBMIT_TOKEN=7f3c");
    // The day keeps its two digits; a day that does not exist gives no date at all.
    EXPECT_TRUE(TodayQueueDateText("20270106").starts_with("Wed+Jan+06+2027+00%3A00%3A00+"));
    EXPECT_EQ(TodayQueueDateText("20270230"), "");
}

} // namespace
} // namespace ta
