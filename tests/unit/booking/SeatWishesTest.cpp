// The passengers of one order and their seat wishes, as the confirmation sends them.
#include <gtest/gtest.h>

#include "FixtureText.h"
#include "booking/OrderSteps.h"
#include "booking/SeatWishes.h"

namespace ta {
namespace {

// Builds a passenger who differs from the others only in name and wishes; both wishes are empty
// unless given. Tests change ticketType afterwards where they need another one.
OrderPassenger Adult(const std::string& name, const std::string& seatWish = {},
                     const std::string& berthWish = {}) {
    return OrderPassenger{name, "1", "1", "1", "1101", seatWish, berthWish};
}

TEST(SeatWishes, OnePassengerStringsAreTheSingleOnesAndSeveralAreJoined) {
    const std::vector<OrderPassenger> one = {Adult("张三")};
    // With one passenger the list builders must give exactly what the single builders give,
    // without a separator.
    EXPECT_EQ(PassengerTicketStrOf("O", one), PassengerTicketStr("O", "1", "张三", "1", "1101"));
    EXPECT_EQ(OldPassengerStrOf(one), OldPassengerStr("张三", "1", "1101", "1"));

    std::vector<OrderPassenger> three = {Adult("张三"), Adult("李四"), Adult("王五")};
    three[2].ticketType = "2";
    const std::string tickets = PassengerTicketStrOf("O", three);
    // The "_" stands between passengers only, none after the last. The changed ticket type of the
    // third passenger shows up as "2".
    EXPECT_EQ(tickets, PassengerTicketStr("O", "1", "张三", "1", "1101") + "_" +
                           PassengerTicketStr("O", "1", "李四", "1", "1101") + "_" +
                           PassengerTicketStr("O", "2", "王五", "1", "1101"));
    // The old strings follow each other with nothing put between them, and the third one does not
    // change with the passenger's ticket type.
    EXPECT_EQ(OldPassengerStrOf(three), OldPassengerStr("张三", "1", "1101", "1") +
                                            OldPassengerStr("李四", "1", "1101", "1") +
                                            OldPassengerStr("王五", "1", "1101", "1"));
}

TEST(SeatWishes, TheCheckOrderInfoAnswerSaysWhatMayBeChosen) {
    const ChoiceOffer offer =
        ReadChoiceOffer(test::Fixture("checkOrderInfo__success_2018.txt")); // "OM", no beds
    EXPECT_TRUE(offer.seats);
    EXPECT_EQ(offer.seatCodes, "OM");
    EXPECT_FALSE(offer.beds);
    EXPECT_FALSE(offer.middle);
    // An empty text offers nothing, so a failed read can never allow a choice.
    const ChoiceOffer none = ReadChoiceOffer("");
    EXPECT_FALSE(none.seats || none.beds || none.middle);
}

TEST(SeatWishes, WishesAreSentOnlyWhereTheSiteAllowsThem) {
    const ChoiceOffer seats{true, "MOP9", false, false};
    const ChoiceOffer beds{false, "", true, false};
    const ChoiceOffer bedsWithMiddle{false, "", true, true};
    // One row holds the inputs of PlanWishes, then the plan expected from them; note says whether
    // the plan must carry kNoSeatChoiceText.
    struct Case {
        const char* what;
        std::vector<OrderPassenger> passengers;
        std::string seatType, train;
        ChoiceOffer offer;
        // chooseSeats joins row digit and letter for each wish. seatDetailType has three digits
        // counting lower, middle and upper berths, so "000" asks for none.
        std::string chooseSeats, seatDetailType;
        bool note;
    };
    // Two wishes for 1A become 1A2A, as the second moves to row 2. A third finds no row left, and
    // then the whole choice is dropped with a note, not just the third wish. For berths, upper,
    // lower, middle and lower count as 2 lower, 1 middle and 1 upper: "211". An empty wish is no
    // refusal, so it never sets the note.
    const std::vector<Case> cases = {
        {"no wish", {Adult("a"), Adult("b")}, "O", "G1", seats, "", "000", false},
        {"no wish, nothing allowed", {Adult("a")}, "1", "K1", {}, "", "000", false},
        {"window seats for two",
         {Adult("a", "1A"), Adult("b", "1F")},
         "O",
         "G1",
         seats,
         "1A1F",
         "000",
         false},
        {"only those who chose",
         {Adult("a"), Adult("b", "1C")},
         "M",
         "D5",
         seats,
         "1C",
         "000",
         false},
        {"the same letter twice takes the second row",
         {Adult("a", "1A"), Adult("b", "1A")},
         "O",
         "C7",
         seats,
         "1A2A",
         "000",
         false},
        {"a letter three times",
         {Adult("a", "1A"), Adult("b", "1A"), Adult("c", "1A")},
         "O",
         "G1",
         seats,
         "",
         "000",
         true},
        {"first class has no B", {Adult("a", "1B")}, "M", "G1", seats, "", "000", true},
        {"business class has A C F", {Adult("a", "1F")}, "9", "G1", seats, "1F", "000", false},
        {"the site does not allow seats", {Adult("a", "1A")}, "O", "G1", {}, "", "000", true},
        {"the seat type is not in choose_Seats",
         {Adult("a", "1A")},
         "O",
         "G1",
         ChoiceOffer{true, "M", false, false},
         "",
         "000",
         true},
        {"not a high-speed train", {Adult("a", "1A")}, "O", "K1", seats, "", "000", true},
        {"berths counted lower, middle, upper",
         {Adult("a", {}, "上铺"), Adult("b", {}, "下铺"), Adult("c", {}, "中铺"),
          Adult("d", {}, "下铺")},
         "3",
         "K1",
         bedsWithMiddle,
         "",
         "211",
         false},
        {"a middle berth where none may be chosen",
         {Adult("a", {}, "中铺")},
         "4",
         "K1",
         beds,
         "",
         "000",
         true},
        {"upper where middle is not offered",
         {Adult("a", {}, "上铺")},
         "4",
         "K1",
         beds,
         "",
         "001",
         false},
        {"berths on a seat", {Adult("a", {}, "下铺")}, "1", "K1", {}, "", "000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WishPlan plan = PlanWishes(c.passengers, c.seatType, c.train, c.offer);
        EXPECT_EQ(plan.chooseSeats, c.chooseSeats);
        EXPECT_EQ(plan.seatDetailType, c.seatDetailType);
        // The note appears exactly when a wish had to be dropped; otherwise it must be empty.
        EXPECT_EQ(plan.note, c.note ? kNoSeatChoiceText : "");
    }
}

TEST(SeatWishes, AStudentAmongThePassengersMakesAStudentOrder) {
    // The request holds its first passenger in its own fields and the others in companions, so
    // each helper has to put the two together.
    GrabRequest r;
    r.passengerName = "张三";
    r.ticketType = "1";
    EXPECT_EQ(OrderTicketType(r), "1");
    EXPECT_EQ(PassengerNames(r), "张三");
    r.companions = {Adult("李四"), Adult("王五")};
    r.companions[1].ticketType = "3";
    // The types are now 1, 1 and 3, and a single 3 decides for the whole order even though the
    // first passenger has 1.
    EXPECT_EQ(OrderTicketType(r), "3");
    EXPECT_EQ(PassengerNames(r), "张三、李四、王五");
    EXPECT_EQ(PassengersOf(r).size(), 3u);
}

} // namespace
} // namespace ta
