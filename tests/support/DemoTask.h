#pragma once
// The task the tests and benches grab with: the demo account's passenger 张三 (adult, ID card) on
// 北京南 VNP -> 上海虹桥 AOH.

#include <string>
#include <utility>
#include <vector>

#include "grab/TaskRow.h"

namespace ta::test {

inline const NamedCode kAdultTicket{"成人票", "1"};
inline const NamedCode kStudentTicket{"学生票", "3"};

// An adult with an ID card, on an adult ticket unless told.
inline TaskPassenger Adult(std::string name, std::string idNumber,
                           NamedCode ticket = kAdultTicket) {
    return TaskPassenger{std::move(name),
                         {"成人", "1"},
                         std::move(ticket),
                         {"中国居民身份证", "1"},
                         std::move(idNumber)};
}

inline TaskPassenger DemoPassenger(NamedCode ticket = kAdultTicket) {
    return Adult("张三", "110101199001011237", std::move(ticket));
}

inline TaskRow DemoRow(std::string trainCode, std::string date,
                       std::vector<std::string> seats = {"二等座"},
                       NamedCode ticket = kAdultTicket) {
    return TaskRow{std::move(trainCode),
                   {"北京南", "VNP"},
                   {"上海虹桥", "AOH"},
                   std::move(date),
                   {DemoPassenger(std::move(ticket))},
                   std::move(seats)};
}

} // namespace ta::test
