#pragma once
// A task row as the confirm window writes it: 张三, adult ticket, 二等座, 北京南 → 上海虹桥.

#include <QTreeWidget>

#include <string>

#include "DemoTask.h"
#include "SimServer.h"
#include "app/tasks/TaskItems.h"

namespace guitest {

// Appends the row for `trainCode` on the day `plusDays` from today to the task list, for 张三 or
// for `passenger`. The item's texts are only its view: a column text set afterwards changes
// nothing the workers read.
inline QTreeWidgetItem* AddTaskRow(QTreeWidget* list, const std::string& trainCode,
                                   int plusDays = 3,
                                   ta::TaskPassenger passenger = ta::test::DemoPassenger()) {
    auto* item = new QTreeWidgetItem(list);
    ta::TaskRow row = ta::test::DemoRow(trainCode, ta::test::Today(plusDays));
    row.passengers = {std::move(passenger)};
    ta::WriteTaskRow(*item, row);
    return item;
}

} // namespace guitest
