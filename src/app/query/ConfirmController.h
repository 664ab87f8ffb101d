#pragma once
// The handlers of the train confirm window: filled from the grid's current row when it opens,
// the passenger and ticket type, the seat boxes building the seat order text, and 确认 adding a
// task row to the main window's task list. Lives as long as its window (a child of it).

#include <QObject>
#include <QString>

#include <string>
#include <utility>
#include <vector>

#include "booking/PassengerRecord.h"
#include "grab/TaskRow.h"

namespace ta {

class ConfirmWaitlist;
class ConfirmWindow;
class MainWindow;

class ConfirmController : public QObject {
public:
    // Fills the window from the current row of 高级表格1 and the travel date of `main`; with
    // `fromGrid` false, for a train the grid does not list (a date not on sale yet): the stations
    // of the query boxes, the train code and date typed in, 定时开抢 ticked.
    // `passengers` are the ones loaded at login, in their order. `todayRoad`: the site speaks
    // today's protocol, which has 候补.
    ConfirmController(ConfirmWindow& window, MainWindow& main,
                      std::vector<PassengerRecord> passengers, bool fromGrid = true,
                      bool todayRoad = false);

    // The handlers, bound to their controls.
    void onPassengerChosen(int index);
    // `seatName` is the seat of the box clicked ("软卧"), `ticked` its state now.
    void onSeatClicked(const char* seatName, bool ticked);
    // A berth wish (组合框3) needs a train with sleepers; a seat letter (组合框4) a high-speed
    // train with 一等座 or 二等座. Another choice is taken back with a word.
    void onBerthChosen(int index);
    void onSeatLetterChosen(int index);
    // 添加乘客: the chosen passenger with ticket type and wishes joins the task's list (列表框1),
    // up to five; 移除 takes the selected one off it.
    void onAddPassenger();
    void onRemovePassenger();
    // With passengers in the list the task orders them all in one order; without, the one
    // chosen in 组合框1 alone, as always.
    void onConfirm();
    void onBack();
    // 定时开抢 ticked or not: the time, and the train code and date, open for input.
    void onStartTimeTicked(bool ticked);

private:
    void FillFromGrid();
    void FillWithoutRow();
    // Every opening starts with the account's passengers listed, nothing chosen, no seat wanted.
    void ListPassengersWithNothingChosen();
    // The 定时开抢 time box: nothing chosen ("请设置开抢时间"), or the opening the row names.
    void SetUpStartTime(const QString& saleCell);
    // The task's start time, train and date when 定时开抢 is ticked; false (said) when unfit.
    bool ReadStartTime(std::string& startTime, std::string& trainCode, std::string& date);
    // The passenger, ticket type and wishes now chosen, or a refusal text (empty passenger).
    bool ChosenPassenger(TaskPassenger& out, QString& refusal) const;

    ConfirmWindow& m_window;
    MainWindow& m_main;
    const std::vector<PassengerRecord> m_passengers;
    const bool m_fromGrid;
    // The train code and date of the grid's row, back in their fields when 定时开抢 is unticked.
    QString m_rowTrain, m_rowDate;
    // What the chosen train offers, read from its grid row.
    bool m_hasBerths = false;
    bool m_hasSeatLetters = false;
    // The passengers added to the list, in its order (index into m_passengers with the task's
    // passenger).
    std::vector<std::pair<int, TaskPassenger>> m_added;
    // The seat types ticked, in the order they were (透明标签13 shows them).
    std::vector<std::string> m_seats;
    ConfirmWaitlist* m_waitlist = nullptr; // a child of the window
};

} // namespace ta
