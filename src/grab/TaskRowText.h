#pragma once
// The texts of a task: what the task list's columns show, what task files hold beside the record
// for a program that reads only them, and the reading of those texts for files written before
// the record was kept whole. Station "北京南|VNP", passenger item "张三(成人[1])", ticket type
// item "学生票(3)", document "中国居民身份证[1](110101199001011237)", seat order "二等座 > 无座"
// (files of earlier versions: "二等座| ,无座| ,").

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "grab/TaskRow.h"

namespace ta {

inline constexpr std::size_t kTaskColumns = 8;
using TaskColumns = std::array<std::string, kTaskColumns>;

std::string StationText(const NamedCode& station);
// "name|code" of a station box or an older file; a text without "|" gives empty fields.
NamedCode StationOfText(std::string_view text);

std::string PassengerItemText(const TaskPassenger& passenger);
std::string TicketItemText(const NamedCode& ticket);
// "type name[code](number)".
std::string DocumentText(const TaskPassenger& passenger);
// "type name[code]", the document kind alone.
std::string DocumentKindText(const NamedCode& kind);

// One passenger from the three texts of an older file (no wishes). The passenger item ends in
// "(type name[type code])", so a "(" inside the name stays in it; a missing marker leaves its
// field empty.
TaskPassenger PassengerOfTexts(std::string_view item, std::string_view ticket,
                               std::string_view document);

// Columns 0 to 7: train code, stations, travel date, the first passenger's three texts, seat
// order. These are the texts a task file has always held.
TaskColumns ColumnsOf(const TaskRow& row);
// The columns as the task list shows them: 乘车人, 乘客类型 and 证件号码 list every passenger
// ("、" between them, a wish behind its passenger's item).
TaskColumns ShownColumnsOf(const TaskRow& row);
// A row from the columns of an older file: one passenger, no wishes.
TaskRow RowOfColumns(const TaskColumns& columns);

} // namespace ta
