/*
 * Checks how ParseTaskRow takes the text columns of a task row apart into a GrabRequest. Names and
 * codes are packed into one column with bars and brackets, and the tests build such columns, parse
 * them and compare the fields. Where a marker is missing, the fields it would delimit must come
 * out empty.
 */
#include <gtest/gtest.h>

#include "grab/TaskRow.h"

namespace ta {
namespace {

// Only the name varies. The type and document columns come from the text helpers, so building and
// parsing are tested against each other.
TaskRow StudentRow(const std::string& name) {
    return TaskRow{"G1",
                   "北京|BJP",
                   "上海虹桥|AOH",
                   "2018-12-24",
                   PassengerItemText(name, "成人", "1"),
                   "学生票(3)",
                   DocumentTypeText("中国居民身份证", "1") + "(11010519491231002X)",
                   "一等座| ,二等座| ,"};
}

TEST(TaskRow, FillsTheFieldsOfTheRow) {
    const GrabRequest r = ParseTaskRow(StudentRow("张三"));
    EXPECT_EQ(r.passengerName, "张三");
    EXPECT_EQ(r.passengerType, "1");
    EXPECT_EQ(r.ticketType, "3");
    EXPECT_EQ(r.idType, "1");
    EXPECT_EQ(r.idNumber, "11010519491231002X");
    EXPECT_EQ(r.fromStationName, "北京");
    EXPECT_EQ(r.toStationName, "上海虹桥");
    EXPECT_EQ(r.fromTelecode, "BJP");
    EXPECT_EQ(r.toTelecode, "AOH");
    EXPECT_EQ(r.trainCode, "G1");
    EXPECT_EQ(r.trainDate, "2018-12-24");
    // Left for the grab engine and the order steps.
    EXPECT_TRUE(r.seatPlan.empty());
    EXPECT_TRUE(r.trainNo.empty());
    EXPECT_TRUE(r.submitToken.empty());
    // Parsing the bare list of columns must give the same request as parsing the row itself.
    EXPECT_EQ(ParseTaskRow(StudentRow("张三").Columns()), r);
}

// The passenger type follows the name in brackets of its own, so the split has to be found from
// the end: cutting "Anna (Li)" at its first bracket would leave only "Anna ".
TEST(TaskRow, NameHoldingBracketsIsKeptWhole) {
    const std::string names[] = {"Anna (Li)", "王(小)明", "x[1]", "(", "a(b[c])"};
    for (const std::string& name : names) {
        const GrabRequest r = ParseTaskRow(StudentRow(name));
        EXPECT_EQ(r.passengerName, name);
        EXPECT_EQ(r.passengerType, "1") << name;
    }
}

TEST(TaskRow, MissingMarkersGiveEmptyFields) {
    // A station without a bar gives neither name nor code, and a passenger without a type gives no
    // name, instead of the whole text landing in one field.
    const GrabRequest r = ParseTaskRow(TaskRow{"", "BJP", "", "", "张三", "成人票", "", ""});
    EXPECT_EQ(r.passengerName, "");
    EXPECT_EQ(r.passengerType, "");
    EXPECT_EQ(r.ticketType, "");
    EXPECT_EQ(r.idType, "");
    EXPECT_EQ(r.idNumber, "");
    EXPECT_EQ(r.fromStationName, "");
    EXPECT_EQ(r.fromTelecode, "");
    EXPECT_EQ(r.toStationName, "");
}

} // namespace
} // namespace ta
