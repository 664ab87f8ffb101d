#pragma once
// The result grid of page 1 (高级表格1): one row of 14 cells per train, and the summary caption
// of its group box.

#include <QString>
#include <QStringList>

#include <vector>

#include "booking/TrainRow.h"

class QTableWidget;

namespace ta {

inline constexpr int kResultColumns = 14;
// The least row height; a row grows to show every line of its cells.
inline constexpr int kResultRowHeight = 40;

// The grid's header texts.
QStringList ResultHeaderLabels();

// The 14 cell texts of a train. The station cells hold "name|code", a line break, the time; an
// arrival on a later day is marked ("次日07:28", "+2日07:28"). 其他 lists the classes without a
// column of their own that the train carries (特等座, 高级动卧, 高级软卧, 动卧, the site's 其他),
// one "name count" a line; empty and "--" counts are left out.
std::vector<QString> ResultCells(const TrainRow& train);

// The arrival time with the days after departure it falls on: from the departure time and the
// duration ("19:36" + "11:52" -> "次日07:28"); when the duration cannot be read, an arrival
// earlier than the departure counts as the next day.
QString ArrivalText(const std::string& departTime, const std::string& duration,
                    const std::string& arriveTime);

// Empties the grid to its header and fills one row per train; rows of trains that cannot be
// booked are grey. Columns widen and rows grow until every cell's text is whole.
void ShowTrains(QTableWidget* grid, const std::vector<TrainRow>& trains);

// Widens the columns to their header and cell texts (never below the grid's least widths) and
// lets rows grow from kResultRowHeight to their tallest cell.
void FitResultGrid(QTableWidget* grid);

// "出发日期:" date "  " from-name "->" to-name "(共查询到N趟列车)", then "  学生票" for a
// student query; the names are the parts of the station texts in front of their "|".
QString ResultCaption(const QString& date, const QString& from, const QString& to, int trains,
                      bool student = false);

// The station choice text ("name|code") of a station cell: the text in front of its line break.
QString StationOfCell(const QString& cell);

} // namespace ta
