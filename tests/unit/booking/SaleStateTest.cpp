// Rows the grab must never order, and the opening written on a row that is not on sale yet.
#include <gtest/gtest.h>

#include "FixtureText.h"
#include "booking/LeftTicketAnswer.h"
#include "booking/SaleState.h"
#include "datetime/SiteTime.h"
#include "grab/SeatPlan.h"

namespace ta {
namespace {

using test::Fixture;

// Every seat type the confirm window offers, 无座 included.
const std::vector<SeatChoice>& EverySeat() {
    static const std::vector<SeatChoice> plan =
        BuildSeatPlan({"商务座", "一等座", "二等座", "软卧", "硬卧", "软座", "硬座", "无座"}, "G1");
    return plan;
}

// Stands for the decision to order: one seat type that shows seats is enough.
bool OrdersAnySeat(const TrainRow& row) {
    for (const SeatChoice& seat : EverySeat()) {
        if (ShowsSeats(row, seat)) {
            return true;
        }
    }
    return false;
}

// A 2018 entry with the button text, flag, secretStr and counts replaced.
TrainRow Entry(const std::string& button, const std::string& flag, const std::string& secret,
               const std::string& count) {
    // An entry is read by position, so all 38 fields must exist even when most are empty.
    std::vector<std::string> f(38);
    f[0] = secret;
    f[1] = button;
    f[2] = "240000G1010C";
    f[3] = "G101";
    f[6] = "VNP";
    f[7] = "AOH";
    f[11] = flag;
    f[12] = "O055300005M093300002";
    // These are the count fields. Index 27 is left out on purpose of the list and stays empty for
    // every entry made here.
    for (int i : {20, 21, 22, 23, 24, 25, 26, 28, 29, 30, 31, 32, 33}) {
        f[static_cast<std::size_t>(i)] = count;
    }
    std::string entry;
    for (std::size_t i = 0; i < f.size(); ++i) {
        // The bar goes before each field except the first, so 38 fields give 37 bars and empty
        // fields keep their place.
        entry += (i ? "|" : "") + f[i];
    }
    return TrainRowFromEntry(entry);
}

TEST(SaleState, RowsThatNeverOrder) {
    struct Case {
        const char* what;
        TrainRow row;
        SaleKind kind;
    };
    // Two conditions keep a row from being ordered. Either its kind is not Bookable, and then even
    // a count of "有" must not order, or it is Bookable but no seat type shows seats, as with "0",
    // "*" or an empty count. SaleKindOf alone is therefore not enough to decide on an order.
    std::vector<Case> cases = {
        {"pre-sale today", Entry("18点起售", "IS_TIME_NOT_BUY", "", "*"), SaleKind::NotYetOnSale},
        {"pre-sale, older flag", Entry("17点30分起售", "N", "", "*"), SaleKind::NotYetOnSale},
        {"pre-sale of another day", Entry("9月29日<br/>9点起售", "IS_TIME_NOT_BUY", "", "*"),
         SaleKind::NotYetOnSale},
        {"pre-sale showing counts", Entry("18点起售", "IS_TIME_NOT_BUY", "", "有"),
         SaleKind::NotYetOnSale},
        {"cancelled", Entry("列车停运", "N", "", "--"), SaleKind::Cancelled},
        {"Y without secretStr", Entry("预订", "Y", "", "有"), SaleKind::Closed},
        {"Y with secretStr null", Entry("预订", "Y", "null", "有"), SaleKind::Closed},
        {"empty counts", Entry("预订", "Y", "abc%3D", ""), SaleKind::Bookable},
        {"counts 0", Entry("预订", "Y", "abc%3D", "0"), SaleKind::Bookable},
        {"counts *", Entry("预订", "Y", "abc%3D", "*"), SaleKind::Bookable},
        {"counts 无", Entry("预订", "Y", "abc%3D", "无"), SaleKind::Bookable},
        {"counts --", Entry("预订", "Y", "abc%3D", "--"), SaleKind::Bookable},
    };
    // The site's own answers: maintenance hours (secretStr "null", counts 有 and numbers) and a
    // train listed with 预订 but flag N and no secretStr.
    std::vector<TrainRow> real;
    ParseTrainRows(Fixture("leftTicket_queryZ__maintenance_window_secretStr_null_2017-12.txt"),
                   StationTable::BuiltIn(), real);
    ASSERT_EQ(real.size(), 3u);
    for (const TrainRow& row : real) {
        // The row is copied into the case, so `real` can be cleared and used again.
        cases.push_back({"maintenance fixture", row, SaleKind::Maintenance});
    }
    // Clearing first makes the size check below count the rows of the second answer only.
    real.clear();
    ParseTrainRows(Fixture("leftTicket_query__one_train_Z49_HKN_CUW_2019-01.txt"),
                   StationTable::BuiltIn(), real);
    ASSERT_EQ(real.size(), 1u);
    cases.push_back({"Z49 fixture", real[0], SaleKind::Closed});

    for (const Case& c : cases) {
        EXPECT_FALSE(OrdersAnySeat(c.row)) << c.what;
        EXPECT_EQ(SaleKindOf(c.row), c.kind) << c.what;
    }
    // The same row on sale orders.
    EXPECT_TRUE(OrdersAnySeat(Entry("预订", "Y", "abc%3D", "有")));
    // Without rows that do order, the loop above would also pass if ShowsSeats were false for
    // everything.
    EXPECT_TRUE(OrdersAnySeat(Entry("预订", "Y", "abc%3D", "3")));
    // The line break of the button text becomes a single space, which makes the note fit on one
    // line.
    EXPECT_EQ(SaleNoteOf(Entry("9月29日<br/>9点起售", "N", "", "*")), "9月29日 9点起售");
    EXPECT_EQ(SaleNoteOf(real[0]), "预订");
}

TEST(SaleState, OpeningTexts) {
    struct Case {
        const char* text;
        std::optional<SaleOpeningText> opening;
    };
    // The values are month, day, hour, minute and second. A month and day of 0 mean that the text
    // names no date. The hour must exist, so "25点起售" is refused, and the text must speak of a
    // sale, so "18点" alone is refused too.
    const Case cases[] = {
        {"18点起售", SaleOpeningText{0, 0, 18, 0, 0}},
        {"17点30分起售", SaleOpeningText{0, 0, 17, 30, 0}},
        {"9月29日<br/>9点起售", SaleOpeningText{9, 29, 9, 0, 0}},
        {"12月1日<br/>15点30分起售", SaleOpeningText{12, 1, 15, 30, 0}},
        {"22点17分34秒起售", SaleOpeningText{0, 0, 22, 17, 34}},
        {"预订", std::nullopt},
        {"23:00-06:00系统维护时间", std::nullopt},
        {"列车停运", std::nullopt},
        {"25点起售", std::nullopt},
        {"18点", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseSaleOpening(c.text), c.opening) << c.text;
    }
}

TEST(SaleState, OpeningInstantIsChinaTimeOnTheSitesDay) {
    // 2026-12-14 17:50:00 in China is 09:50:00 UTC.
    const std::int64_t now = SiteEpochMsOf({2026, 12, 14, 17, 50, 0});
    EXPECT_EQ(now, 1797241800000LL);
    EXPECT_EQ(SaleOpeningMs("18点起售", now), now + 10 * 60 * 1000);
    EXPECT_EQ(SaleOpeningMs("17点30分起售", now), now - 20 * 60 * 1000);
    EXPECT_EQ(SaleOpeningMs("12月16日<br/>9点起售", now), SiteEpochMsOf({2026, 12, 16, 9}));
    // January named in December is next year's.
    EXPECT_EQ(SaleOpeningMs("1月2日<br/>9点起售", now), SiteEpochMsOf({2027, 1, 2, 9}));
    EXPECT_EQ(SaleOpeningMs("预订", now), std::nullopt);
    // Just after midnight UTC it is already 08:00 in China.
    const SiteDateTime morning = SiteDateTimeOfMs(SiteEpochMsOf({2026, 12, 15, 0, 0, 0}) + 1);
    EXPECT_EQ(morning, (SiteDateTime{2026, 12, 15, 0, 0, 0, 1}));
    EXPECT_EQ(SiteDateTimeOfMs(0), (SiteDateTime{1970, 1, 1, 8, 0, 0, 0}));
}

} // namespace
} // namespace ta
