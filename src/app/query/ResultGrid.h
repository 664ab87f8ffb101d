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
inline constexpr int kResultRowHeight = 40;

// The grid's header texts.
QStringList ResultHeaderLabels();

// The 14 cell texts of a train. The station cells hold "name|code", a line break, the time.
std::vector<QString> ResultCells(const TrainRow& train);

// Empties the grid to its header and fills one row per train; rows of trains that cannot be
// booked are grey.
void ShowTrains(QTableWidget* grid, const std::vector<TrainRow>& trains);

// "出发日期:" date "  " from-name "->" to-name "(共查询到N趟列车)"; the names are the parts of
// the station texts in front of their "|".
QString ResultCaption(const QString& date, const QString& from, const QString& to, int trains);

// The station choice text ("name|code") of a station cell: the text in front of its line break.
QString StationOfCell(const QString& cell);

} // namespace ta
