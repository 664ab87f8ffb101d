#include <gtest/gtest.h>

#include "grab/TaskRow.h"
#include "grab/TaskRowText.h"

namespace ta {
namespace {

TaskPassenger Student(const std::string& name) {
    return TaskPassenger{
        name, {"成人", "1"}, {"学生票", "3"}, {"中国居民身份证", "1"}, "11010519491231002X"};
}

TaskRow StudentRow(const std::string& name) {
    return TaskRow{"G1",         {"北京", "BJP"}, {"上海虹桥", "AOH"},
                   "2018-12-24", {Student(name)}, {"一等座", "二等座"}};
}

TEST(TaskRow, TheRequestTakesTheRecordsFields) {
    TaskRow row = StudentRow("张三");
    TaskPassenger child{"王小五", {"儿童", "2"}, {"儿童票", "2"}, {"中国居民身份证", "1"}, "5"};
    child.berthWish = "下铺";
    row.passengers.push_back(child);
    row.passengers.front().seatWish = "1F";
    const GrabRequest r = RequestOf(row);
    EXPECT_EQ(r.passengerName, "张三");
    EXPECT_EQ(r.passengerType, "1");
    EXPECT_EQ(r.ticketType, "3");
    EXPECT_EQ(r.idType, "1");
    EXPECT_EQ(r.idNumber, "11010519491231002X");
    EXPECT_EQ(r.seatWish, "1F");
    EXPECT_EQ(r.fromStationName, "北京");
    EXPECT_EQ(r.toStationName, "上海虹桥");
    EXPECT_EQ(r.fromTelecode, "BJP");
    EXPECT_EQ(r.toTelecode, "AOH");
    EXPECT_EQ(r.trainCode, "G1");
    EXPECT_EQ(r.trainDate, "2018-12-24");
    ASSERT_EQ(r.companions.size(), 1u);
    EXPECT_EQ(r.companions[0], (OrderPassenger{"王小五", "2", "2", "1", "5", "", "下铺"}));
    // Left for the grab engine and the order steps.
    EXPECT_TRUE(r.seatPlan.empty());
    EXPECT_TRUE(r.trainNo.empty());
    EXPECT_TRUE(r.submitToken.empty());
}

// What a task file of an earlier version holds reads into the record it was made from; names
// with brackets stay whole, as the earlier reader kept them.
TEST(TaskRow, TheColumnsOfAnOlderFileReadIntoTheRecord) {
    const TaskColumns old = {"G1",
                             "北京|BJP",
                             "上海虹桥|AOH",
                             "2018-12-24",
                             "张三(成人[1])",
                             "学生票(3)",
                             "中国居民身份证[1](11010519491231002X)",
                             "一等座| ,二等座| ,"};
    EXPECT_EQ(RowOfColumns(old), StudentRow("张三"));
    for (const std::string name : {"Anna (Li)", "王(小)明", "x[1]", "(", "a(b[c])"}) {
        const TaskRow row = StudentRow(name);
        EXPECT_EQ(RowOfColumns(ColumnsOf(row)), row) << name;
    }
    // The seat order this version writes.
    EXPECT_EQ(ColumnsOf(StudentRow("张三"))[7], "一等座 > 二等座");
}

TEST(TaskRow, MissingMarkersGiveEmptyFields) {
    const TaskRow row = RowOfColumns({"", "BJP", "", "", "张三", "成人票", "", ""});
    ASSERT_EQ(row.passengers.size(), 1u);
    const TaskPassenger& p = row.passengers.front();
    EXPECT_EQ(p.name, "");
    EXPECT_EQ(p.type, NamedCode{});
    EXPECT_EQ(p.ticket, NamedCode{});
    EXPECT_EQ(p.document, NamedCode{});
    EXPECT_EQ(p.documentNumber, "");
    EXPECT_EQ(row.from, NamedCode{});
    EXPECT_EQ(row.to, NamedCode{});
    EXPECT_TRUE(row.seats.empty());
}

TEST(TaskRow, TheListShowsEveryPassengerWithTheirWishes) {
    TaskRow row = StudentRow("张三");
    row.passengers.front().seatWish = "1F";
    TaskPassenger other = Student("李四");
    other.documentNumber = "2";
    other.berthWish = "下铺";
    row.passengers.push_back(other);
    const TaskColumns shown = ShownColumnsOf(row);
    EXPECT_EQ(shown[4], "张三(成人[1]) 1F、李四(成人[1]) 下铺");
    EXPECT_EQ(shown[5], "学生票(3)、学生票(3)");
    EXPECT_EQ(shown[6], "中国居民身份证[1](11010519491231002X)、中国居民身份证[1](2)");
    // The file's texts hold the first passenger alone.
    EXPECT_EQ(ColumnsOf(row)[4], "张三(成人[1])");
}

} // namespace
} // namespace ta
