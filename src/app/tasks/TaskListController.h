#pragma once
// The traveller's hold on the task list 超级列表框2: its context menu removes a task (also the
// Delete key; a running task is stopped first, after a question) and asks again for a task that
// is done (成功 or 待查看), which is never ordered again otherwise; 去支付 opens the site's page
// where a task's 候补 is prepaid, 取消候补 cancels a 候补 that waits (after a question naming
// it), and the rows of 候补 to prepay count their minutes down.

#include <QObject>
#include <QTimer>

#include <functional>

#include "grab/TaskWaitlist.h"

class QAction;

namespace ta {

class GrabController;
class MainWindow;

class TaskListController : public QObject {
public:
    // `window` and `grab` must outlive the controller.
    TaskListController(MainWindow& window, GrabController& grab);

    TaskListController(const TaskListController&) = delete;
    TaskListController& operator=(const TaskListController&) = delete;

    // The handlers of the menu entries, on the current row; public for the tests.
    void onRemove();
    void onAskAgain();
    void onPrepay();
    void onCancelWaitlist();
    // The minutes left to prepay, written again in the rows of 候补 that wait for it.
    void onPrepayTick();

    QAction* RemoveAction() const { return m_remove; }
    QAction* AskAgainAction() const { return m_askAgain; }
    QAction* PrepayAction() const { return m_prepay; }
    QAction* CancelWaitlistAction() const { return m_cancelWaitlist; }
    // What 去支付 calls: opens the prepayment page in the browser.
    void SetPrepayHandler(std::function<void()> handler) { m_openPrepay = std::move(handler); }
    // How often the minutes are written again.
    static constexpr int kPrepayTickMs = 10000;

    static QString RemoveRunningQuestion() {
        return QStringLiteral("该任务正在抢票，确定停止并删除吗？");
    }
    // Asked before removing a task whose 候补 is still on the site.
    static QString RemoveWaitlistQuestion(const WaitlistState& waitlist) {
        return QStringLiteral("该任务的候补仍在12306网站上%1，删除任务不会取消候补。确定删除吗？")
            .arg(waitlist.reserveNo.empty() ? QString()
                                            : QStringLiteral("（候补单号：%1）")
                                                  .arg(QString::fromStdString(waitlist.reserveNo)));
    }
    // Asked before 取消候补.
    static QString CancelWaitlistQuestion(const WaitlistState& waitlist) {
        return QStringLiteral("确定取消该任务的候补（候补单号：%1）吗？取消后预付款将退回，"
                              "该候补不会再兑现。")
            .arg(QString::fromStdString(waitlist.reserveNo));
    }
    // Said when the stopped task had its order sent (or bought it meanwhile): the row stays.
    static QString KeptAfterOrderText() {
        return QStringLiteral("该任务的订单已经提交，可能已经生成：任务保留在列表中，"
                              "请先到未完成订单查看。");
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateActions();

    MainWindow& m_window;
    GrabController& m_grab;
    QAction* m_remove = nullptr;
    QAction* m_askAgain = nullptr;
    QAction* m_prepay = nullptr;
    QAction* m_cancelWaitlist = nullptr;
    std::function<void()> m_openPrepay;
    QTimer m_prepayTick;
    QTimer m_prepaySoon; // rows just added (a restore) show their minutes at once
};

} // namespace ta
