#pragma once
// The 候补 part of the train confirm window (分组框4): the mode, the deadline, 接受无座 and the
// other trains and dates of the route the 候补 also asks for. Only today's site has a waitlist:
// on the 2018 road the controls stay disabled and the tip says why.

#include <QObject>
#include <QString>

#include <vector>

#include "grab/TaskWaitlist.h"

namespace ta {

class ConfirmWindow;
class MainWindow;

class ConfirmWaitlist : public QObject {
public:
    // Offers the trains of the grid of `main` for the extras. A child of `window`.
    ConfirmWaitlist(ConfirmWindow& window, const MainWindow& main, bool todayRoad);

    // The handlers, bound to their controls.
    void onModeChosen(int index);
    // 添加: the train and date chosen join the list (列表框2); 移除 takes the selected one off.
    void onAddExtra();
    void onRemoveExtra();

    // What the controls ask for (off on the 2018 road).
    WaitlistPlan Plan() const;

    static QString NoWaitlistTip() {
        return QStringLiteral("2018年的网站没有候补：登录今日的网站后才能设置候补。");
    }
    static QString WaitlistTip() {
        return QStringLiteral("提交候补后须在规定时间内到12306预付，抢票照常进行；"
                              "抢到票时程序会提示取消候补。");
    }

private:
    void EnableControls();

    ConfirmWindow& m_window;
    const bool m_today;
    std::vector<WaitlistExtra> m_extras; // in the list's order
};

} // namespace ta
