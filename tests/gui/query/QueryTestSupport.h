#pragma once
// Steps shared by the page-1 and confirm-window tests: a query run through the real button, the
// logged-in state the login panel would leave, and a real double-click on a grid row.

#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <string>

#include "SiteWindowKit.h"
#include "ui_MainWindow.h"

namespace querytest {

inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

inline QDate DayFrom(const std::string& isoDate) {
    return QDate::fromString(Q(isoDate), Qt::ISODate);
}

// The built-in demo scenario as the simulator holds it.
inline nlohmann::json DemoScenario(guitest::SiteWindowKit& kit) {
    if (!kit.sim.LoadDemo())
        return {};
    return nlohmann::json::parse(kit.sim.Control("GET", "/sim/scenario"))["scenario"];
}

// Logged in as the login panel leaves it: passengers loaded, 超级按钮1 disabled.
inline bool PlayLoggedIn(guitest::SiteWindowKit& kit) {
    std::vector<ta::PassengerRecord> list;
    if (!kit.client->LoadPassengers(list).ok)
        return false;
    kit.window->ui()->超级按钮1->setEnabled(false);
    return true;
}

// Presses 超级按钮4 for `from` -> `to` on `date` and waits until the button is enabled again.
inline bool RunQuery(guitest::SiteWindowKit& kit, const QString& from, const QString& to,
                     const std::string& date) {
    Ui::MainWindowForm* ui = kit.window->ui();
    ui->编辑框3->setText(from);
    ui->编辑框4->setText(to);
    ui->日期框1->setDate(DayFrom(date));
    ui->超级按钮4->click();
    // Disabled at once: the answer is applied later, on this thread.
    if (ui->超级按钮4->isEnabled())
        return false;
    return QTest::qWaitFor([ui] { return ui->超级按钮4->isEnabled(); }, 30000);
}

// The grid row of `trainCode`, or -1.
inline int RowOf(QTableWidget* grid, const QString& trainCode) {
    for (int row = 0; row < grid->rowCount(); ++row)
        if (grid->item(row, 0) != nullptr && grid->item(row, 0)->text() == trainCode)
            return row;
    return -1;
}

// A real double-click on the train cell of `row` (the window must be shown).
inline void DoubleClickRow(QTableWidget* grid, int row) {
    grid->scrollToItem(grid->item(row, 0));
    const QPoint at = grid->visualItemRect(grid->item(row, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

} // namespace querytest
