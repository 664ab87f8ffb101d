// The 候补 steps' answers and forms, on the texts a 2024 browser session captured (personal data
// replaced) and on the refusals peers recorded since.
#include <gtest/gtest.h>

#include "booking/today/WaitlistAnswers.h"
#include "booking/today/WaitlistForms.h"
#include "booking/today/WaitlistOrders.h"

namespace ta {
namespace {

constexpr std::string_view kFaceCheck2024 =
    R"({"validateMessagesShowId":"_validatorMessage","status":true,"httpstatus":200,"data":{"login_flag":true,"is_show_qrcode":true,"face_check_code":"12","face_flag":true},"messages":[],"validateMessages":{}})";
constexpr std::string_view kQueueNum2024 =
    R"({"validateMessagesShowId":"_validatorMessage","status":true,"httpstatus":200,"data":{"flag":true,"queueNum":[{"queue_info":"候补人数较少","station_train_code":"G3124","train_date":"20240501","seat_type_code":"O","train_no":"55000G312420","queue_level":"1"}]},"messages":[],"validateMessages":{}})";
constexpr std::string_view kConfirm2024 =
    R"({"validateMessagesShowId":"_validatorMessage","status":true,"httpstatus":200,"data":{"flag":true,"trace_id":"C1_Y_7188073378091538445","isAsync":true},"messages":[],"validateMessages":{}})";
constexpr std::string_view kQueue2024 =
    R"({"validateMessagesShowId":"_validatorMessage","status":true,"httpstatus":200,"data":{"flag":true,"reserve_no":"EH9071000300612700","status":1,"isAsync":true},"messages":[],"validateMessages":{}})";
constexpr std::string_view kInit2024 =
    R"({"validateMessagesShowId":"_validatorMessage","status":true,"httpstatus":200,"data":{"limitTranStr":[],"canChooseWseat":"N","jzdhDateE":"2024-05-01","jzdhHourE":"05:41","hbTrainList":[{"station_train_code":"G3124","seat_type_code":"O","seat_type_name":"二等座","train_date":"2024-05-01","houbu_train_flag":"1"}],"jzdhDiffSelect":["20","60","120","180","360","720","1440","2880","4320","5760","7200","8640","10080","11520"],"limitSeatType":{"3":[{"id":"1","value":"硬座"}]}},"messages":[],"validateMessages":{}})";

std::string Refusal(std::string_view text) {
    return R"({"validateMessagesShowId":"_validatorMessage","status":false,"httpstatus":200,"messages":[")" +
           std::string(text) + R"("],"validateMessages":{}})";
}

TEST(WaitlistAnswers, FaceCheckIsJudgedByItsFlagsNotItsCode) {
    // Code 12 came with face_flag true in the capture: it passes.
    EXPECT_TRUE(ReadFaceCheck(kFaceCheck2024).Passed());
    struct Case {
        std::string answer;
        WaitlistRefusal refusal;
        std::string_view textHolds;
    };
    const Case cases[] = {
        {R"({"status":true,"data":{"login_flag":true,"face_check_code":"14","face_flag":false},"messages":[]})",
         WaitlistRefusal::FaceCheck, "核验"},
        {R"({"status":true,"data":{"login_flag":true,"face_check_code":"01","face_flag":false},"messages":[]})",
         WaitlistRefusal::FaceCheck, "审核中"},
        // Right after a QR login although login/conf says is_login Y.
        {R"({"status":true,"data":{"login_flag":false,"face_flag":true},"messages":[]})",
         WaitlistRefusal::LoginNotValid, ""},
        {Refusal("目前您已有待支付的候补订单，请先处理！"), WaitlistRefusal::UnpaidWaitlist,
         "待支付的候补订单"},
        {"<html>502 Bad Gateway</html>", WaitlistRefusal::NoAnswer, ""},
        {R"({"status":true,"data":null,"messages":[]})", WaitlistRefusal::NoAnswer, ""},
    };
    for (const Case& c : cases) {
        const WaitlistReply step = ReadFaceCheck(c.answer);
        EXPECT_EQ(step.refusal, c.refusal) << c.answer;
        EXPECT_NE(step.siteText.find(c.textHolds), std::string::npos) << step.siteText;
    }
}

TEST(WaitlistAnswers, EveryKnownRefusalIsToldByKindAndInPlainWords) {
    const std::pair<std::string_view, WaitlistRefusal> cases[] = {
        {"参数不正确", WaitlistRefusal::ParametersRefused},
        {"目前您已有待支付的候补订单", WaitlistRefusal::UnpaidWaitlist},
        {"截止兑现时间已超过开车时间前120分钟！", WaitlistRefusal::DeadlineNotAllowed},
        {"G3124次二等座提交的候补订单较多，可更换车次、席别或稍后重试。", WaitlistRefusal::TooMany},
        {"候补订单最多3个联系人", WaitlistRefusal::TooMany},
        {"当前时间不可以订票", WaitlistRefusal::SiteRefused},
    };
    for (const auto& [text, refusal] : cases) {
        const WaitlistReply step = ReadFlagStep(Refusal(text));
        EXPECT_EQ(step.refusal, refusal) << text;
        EXPECT_EQ(step.siteText, text);
        // The traveller reads what it means and the site's own words.
        const std::string told = WaitlistRefusalText(step.refusal, step.siteText);
        EXPECT_NE(told.find(std::string(text)), std::string::npos) << told;
        EXPECT_NE(told.find("候补"), std::string::npos) << told;
    }
    EXPECT_TRUE(ReadFlagStep(kConfirm2024).Passed());
    // data.flag false with the envelope's status true is no success.
    EXPECT_EQ(ReadFlagStep(R"({"status":true,"data":{"flag":false,"msg":"参数不正确"}})").refusal,
              WaitlistRefusal::ParametersRefused);
    EXPECT_EQ(
        ReadFlagStep(R"({"status":false,"data":{"isRelogin":"true"},"messages":["x"]})").refusal,
        WaitlistRefusal::LoginLost);
    EXPECT_EQ(ReadFlagStep("").refusal, WaitlistRefusal::NoAnswer);
}

TEST(WaitlistAnswers, TheDeadlineIsOneTheSiteOffersTheLatestByDefault) {
    const auto init = ReadWaitlistInit(kInit2024);
    ASSERT_TRUE(init.has_value());
    ASSERT_EQ(init->deadlines.size(), 14u);
    EXPECT_EQ(init->deadlines.back(), 11520);
    EXPECT_EQ(init->latestDate, "2024-05-01 05:41");
    EXPECT_FALSE(init->canChooseNoSeat);
    EXPECT_EQ(PickDeadline(*init, 0), 20);
    EXPECT_EQ(PickDeadline(*init, 360), 360);
    EXPECT_EQ(PickDeadline(*init, 45), std::nullopt);
    EXPECT_EQ(PickDeadline(WaitlistInit{}, 0), std::nullopt);
    EXPECT_FALSE(ReadWaitlistInit(Refusal("系统忙")).has_value());
}

TEST(WaitlistAnswers, OddsAndTheQueueAreReadAsCaptured) {
    EXPECT_EQ(ReadSuccessRate(R"({"status":true,"data":{"result":"55"},"messages":[]})"), 55);
    EXPECT_EQ(ReadSuccessRate(R"({"status":true,"data":{},"messages":[]})"), -1);
    WaitlistOdds odds;
    ReadQueueNum(kQueueNum2024, odds);
    EXPECT_EQ(odds.queueInfo, "候补人数较少");
    EXPECT_EQ(odds.queueLevel, 1);

    const WaitlistQueue done = ReadWaitlistQueue(kQueue2024);
    EXPECT_EQ(done.state, WaitlistQueue::State::Done);
    EXPECT_EQ(done.reserveNo, "EH9071000300612700");
    const WaitlistQueue waiting = ReadWaitlistQueue(
        R"({"status":true,"data":{"flag":true,"status":0,"waitTime":3,"isAsync":true}})");
    EXPECT_EQ(waiting.state, WaitlistQueue::State::Waiting);
    EXPECT_EQ(waiting.waitSeconds, 3);
    const WaitlistQueue failed = ReadWaitlistQueue(
        R"({"status":true,"data":{"flag":false,"status":-1,"msg":"候补订单排队失败","isAsync":true}})");
    EXPECT_EQ(failed.state, WaitlistQueue::State::Failed);
    EXPECT_EQ(failed.siteText, "候补订单排队失败");
    // Not asynchronous: the flag decides at once.
    EXPECT_EQ(ReadWaitlistQueue(
                  R"({"status":true,"data":{"flag":false,"isAsync":false,"msg":"参数不正确"}})")
                  .state,
              WaitlistQueue::State::Failed);
    EXPECT_EQ(ReadWaitlistQueue("oops").state, WaitlistQueue::State::Unreadable);
}

TEST(WaitlistAnswers, ThePrepaymentPageGivesTheAmountAndTheTimeLeft) {
    const auto prepay = ReadWaitlistPrepay(
        R"({"status":true,"data":{"order":{"reserve_no":"EH9071000300612700","status_name":"待支付","status_code":"01","prepay_amount":"136.0","realize_limit_time":"2024-05-01 00:06:00"},"beginTime":1713767000000,"loseTime":1713768800000,"wait_pay_time":"30"},"messages":[]})");
    ASSERT_TRUE(prepay.has_value());
    EXPECT_EQ(prepay->reserveNo, "EH9071000300612700");
    EXPECT_EQ(prepay->amount, "136.0");
    EXPECT_EQ(prepay->payByEpochMs, 1713768800000LL);
    EXPECT_EQ(prepay->minutesToPay, 30);
    EXPECT_FALSE(ReadWaitlistPrepay(Refusal("系统忙")).has_value());
}

TEST(WaitlistForms, BodiesAreTheBrowsersOf2024) {
    // The secretStr's own escapes are encoded once more, with "#", the seat and "|".
    EXPECT_EQ(WaitlistSecretBody({"ab%2Bc%3D", "O"}), "secretList=ab%252Bc%253D%23O%7C&_json_att=");
    PassengerRecord listed;
    listed.passenger_name = "张三";
    listed.passenger_id_type_code = "1";
    listed.passenger_id_no = "3207***********815";
    listed.allEncStr = "a1b2";
    const std::string body =
        ConfirmWaitlistBody({{"1", listed}}, 360, true, {{"x%2B", "M"}, {"y", "O"}});
    EXPECT_EQ(body,
              "passengerInfo=1%23%E5%BC%A0%E4%B8%89%231%233207%2A%2A%2A%2A%2A%2A%2A%2A%2A%2A%2A815%"
              "23a1b2%230%3B&jzParam=&hbTrain=&lkParam=&sessionId=&sig=&scene=nc_login&"
              "encryptedData=&if_receive_wseat=Y&realize_limit_time_diff=360&plans=x%252B%2CM%23y%"
              "2CO%23&tmp_train_date=&tmp_train_time=&add_train_flag=N&add_train_seat_type_code=");
    // Without extra trains plans stays empty; 无座 refused says N.
    const std::string plain = ConfirmWaitlistBody({{"1", listed}}, 20, false, {});
    EXPECT_NE(plain.find("&if_receive_wseat=N&realize_limit_time_diff=20&plans=&"),
              std::string::npos);
    EXPECT_EQ(SuccessRateBody({}, 20, 2),
              "plans=&realize_limit_time_diff=20&add_train_flag=N&passenger_num=2");
    EXPECT_EQ(WaitlistOrdersBody(0, "2024-04-22", "2024-05-14"),
              "page_no=0&query_start_date=2024-04-22&query_end_date=2024-05-14");
}

TEST(WaitlistOrders, ListsAreReadWhereverTheDataKeepsThem) {
    // An entry with the fields payOrderInit shows for the order.
    const std::string unhonoured =
        R"({"status":true,"data":{"list":[{"reserve_no":"EH9071000300612700","status_name":"待支付","status_code":"01","prepay_amount":"136.0","realize_limit_time":"2024-05-01 00:06:00","needs":[{"station_train_code":"G3124","train_date":"20240501","seat_type_name":"二等座"}],"passengers":[{"passenger_name":"张三"}]},{"reserve_no":"EH2","status_name":"待兑现"}]},"messages":[]})";
    const WaitlistOrderList list = ReadWaitlistOrders(unhonoured, true);
    ASSERT_TRUE(list.ok);
    ASSERT_EQ(list.orders.size(), 2u);
    EXPECT_EQ(list.orders[0].reserveNo, "EH9071000300612700");
    EXPECT_EQ(list.orders[0].standing, WaitlistStanding::AwaitingPrepay);
    EXPECT_EQ(list.orders[0].needs.at(0).trainCode, "G3124");
    EXPECT_EQ(list.orders[0].passengerNames, std::vector<std::string>{"张三"});
    EXPECT_EQ(list.orders[1].standing, WaitlistStanding::Waiting);

    const std::pair<std::string_view, WaitlistStanding> names[] = {
        {"已兑现", WaitlistStanding::Honoured},    {"兑现失败", WaitlistStanding::Expired},
        {"已失效", WaitlistStanding::Expired},     {"已取消", WaitlistStanding::Cancelled},
        {"候补中", WaitlistStanding::Waiting},     {"待兑现", WaitlistStanding::Waiting},
        {"奇怪的状态", WaitlistStanding::Unknown},
    };
    for (const auto& [name, standing] : names) {
        EXPECT_EQ(StandingOf(name, "", false), standing) << name;
    }
    const WaitlistOrderList processed = ReadWaitlistOrders(
        R"({"status":true,"data":{"list":[{"reserve_no":"EH3","status_name":"已兑现","sequence_no":"E123"}]}})",
        false);
    ASSERT_EQ(processed.orders.size(), 1u);
    EXPECT_EQ(processed.orders[0].standing, WaitlistStanding::Honoured);
    EXPECT_EQ(processed.orders[0].orderNumber, "E123");
    // The unpaid one comes alone, as the prepayment page's order.
    const WaitlistOrderList unpaid = ReadUnpaidWaitlist(
        R"({"status":true,"data":{"flag":true,"order":{"reserve_no":"EH4","prepay_amount":"136.0"},"wait_pay_time":"30"}})");
    ASSERT_EQ(unpaid.orders.size(), 1u);
    EXPECT_EQ(unpaid.orders[0].standing, WaitlistStanding::AwaitingPrepay);
    EXPECT_TRUE(ReadUnpaidWaitlist(R"({"status":true,"data":{"flag":true}})").orders.empty());
    EXPECT_FALSE(ReadWaitlistOrders(Refusal("用户未登录"), true).ok);
    EXPECT_TRUE(ReadWaitlistOrders(Refusal("用户未登录"), true).loginLost);
    EXPECT_TRUE(ReadWaitlistOrders(R"({"status":true,"data":{"list":[]}})", false).ok);

    std::string text;
    EXPECT_TRUE(ReadWaitlistCancel(R"({"status":true,"data":{"flag":true}})", text));
    EXPECT_FALSE(
        ReadWaitlistCancel(R"({"status":true,"data":{"flag":false,"msg":"已兑现"}})", text));
    EXPECT_EQ(text, "已兑现");
}

} // namespace
} // namespace ta
