#pragma once
// A task row as the confirm window writes it: 张三, adult ticket, 二等座, 北京南 → 上海虹桥.

#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <string>

#include "SimServer.h"

namespace guitest {

// Appends the row for `trainCode` on the day `plusDays` from today to the task list.
inline QTreeWidgetItem* AddTaskRow(QTreeWidget* list, const std::string& trainCode,
                                   int plusDays = 3) {
    auto* item = new QTreeWidgetItem(list);
    const QStringList columns = {QString::fromStdString(trainCode),
                                 QStringLiteral("北京南|VNP"),
                                 QStringLiteral("上海虹桥|AOH"),
                                 QString::fromStdString(ta::test::Today(plusDays)),
                                 QStringLiteral("张三(成人[1])"),
                                 QStringLiteral("成人票(1)"),
                                 QStringLiteral("中国居民身份证[1](110101199001011237)"),
                                 QStringLiteral("二等座| ,")};
    for (int i = 0; i < columns.size(); ++i)
        item->setText(i, columns[i]);
    return item;
}

} // namespace guitest
