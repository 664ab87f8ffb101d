#include "app/tasks/TaskListController.h"

#include <QAction>
#include <QKeyEvent>
#include <QTreeWidget>

#include "app/grab/GrabController.h"
#include "app/shell/Clock.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessageBox.h"
#include "app/tasks/TaskItems.h"
#include "ui_MainWindow.h"

namespace ta {

namespace {

// A 候补 the site holds by its number, and no cancel of it on the way.
bool CanCancel(const WaitlistState& waitlist) {
    return IsWaitlistPending(waitlist.status) && !waitlist.reserveNo.empty() &&
           !waitlist.cancelAsked;
}

bool AskYes(QWidget* parent, const QString& question) {
    return MessageBox::Show(parent, question, MessageBox::DefaultTitle(), QMessageBox::Question,
                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

} // namespace

TaskListController::TaskListController(MainWindow& window, GrabController& grab)
    : m_window(window), m_grab(grab) {
    QTreeWidget* list = window.ui()->超级列表框2;
    m_remove = new QAction(QStringLiteral("删除任务 (Del)"), list);
    m_remove->setObjectName(QStringLiteral("删除任务"));
    m_askAgain = new QAction(QStringLiteral("重新抢票"), list);
    m_askAgain->setObjectName(QStringLiteral("重新抢票"));
    m_prepay = new QAction(QStringLiteral("去支付（候补预付）"), list);
    m_prepay->setObjectName(QStringLiteral("去支付"));
    m_cancelWaitlist = new QAction(QStringLiteral("取消候补"), list);
    m_cancelWaitlist->setObjectName(QStringLiteral("取消候补"));
    list->addAction(m_remove);
    list->addAction(m_askAgain);
    list->addAction(m_prepay);
    list->addAction(m_cancelWaitlist);
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_remove, &QAction::triggered, this, [this] { onRemove(); });
    connect(m_askAgain, &QAction::triggered, this, [this] { onAskAgain(); });
    connect(m_prepay, &QAction::triggered, this, [this] { onPrepay(); });
    connect(m_cancelWaitlist, &QAction::triggered, this, [this] { onCancelWaitlist(); });
    m_prepayTick.setInterval(kPrepayTickMs);
    connect(&m_prepayTick, &QTimer::timeout, this, [this] { onPrepayTick(); });
    m_prepayTick.start();
    m_prepaySoon.setSingleShot(true);
    m_prepaySoon.setInterval(0);
    connect(&m_prepaySoon, &QTimer::timeout, this, [this] { onPrepayTick(); });
    connect(list->model(), &QAbstractItemModel::rowsInserted, this,
            [this] { m_prepaySoon.start(); });
    connect(list, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    connect(list->model(), &QAbstractItemModel::dataChanged, this, [this] { UpdateActions(); });
    connect(list->model(), &QAbstractItemModel::rowsRemoved, this, [this] { UpdateActions(); });
    list->installEventFilter(this);
    UpdateActions();
}

void TaskListController::onRemove() {
    QTreeWidget* list = m_window.ui()->超级列表框2;
    QTreeWidgetItem* item = list->currentItem();
    if (item == nullptr)
        return;
    // The row is the traveller's one trace of a 候补 the site holds (perhaps prepaid).
    if (const WaitlistState waitlist = WaitlistStateOf(*item);
        IsWaitlistPending(waitlist.status) && !AskYes(&m_window, RemoveWaitlistQuestion(waitlist)))
        return;
    if (IsActive(TaskStateOf(*item).status)) {
        if (!AskYes(&m_window, RemoveRunningQuestion()))
            return;
        const int id = TaskIdOf(*list, *item);
        m_grab.StopTask(id);
        item = FindTask(*list, id);
        if (item == nullptr)
            return;
        if (IsDone(TaskStateOf(*item).status)) {
            // Stopped after its order went to the site: the row is the traveller's only trace
            // of it, and keeps the same trip from being added and bought again.
            MessageBox::Show(&m_window, KeptAfterOrderText());
            m_grab.UpdateButtons();
            return;
        }
    }
    delete item;
    m_grab.UpdateButtons();
}

void TaskListController::onAskAgain() {
    QTreeWidget* list = m_window.ui()->超级列表框2;
    QTreeWidgetItem* item = list->currentItem();
    if (item == nullptr)
        return;
    const TaskState state = TaskStateOf(*item);
    if (!IsDone(state.status))
        return;
    const QString question =
        state.status == TaskStatus::Succeeded
            ? QStringLiteral("该任务已抢票成功%1，重新抢票会再买一张票。确定重新抢票吗？")
                  .arg(state.orderNumber.empty()
                           ? QString()
                           : QStringLiteral("（订单号：%1）")
                                 .arg(QString::fromStdString(state.orderNumber)))
            : QStringLiteral("该任务的订单可能已经生成，请先到未完成订单查看。确定重新抢票吗？");
    if (!AskYes(&m_window, question))
        return;
    WriteTaskState(*item, TaskState{TaskStatus::Waiting, {}, {}});
    // A 候补 that is over leaves room for a new one; one still on the site stays the task's.
    if (!IsWaitlistPending(WaitlistStateOf(*item).status))
        WriteWaitlistState(*item, WaitlistState{});
    m_grab.UpdateButtons();
}

void TaskListController::onPrepay() {
    const QTreeWidgetItem* item = m_window.ui()->超级列表框2->currentItem();
    if (item == nullptr || WaitlistStateOf(*item).status != WaitlistStatus::Unpaid)
        return;
    if (m_openPrepay)
        m_openPrepay();
}

void TaskListController::onCancelWaitlist() {
    QTreeWidget* list = m_window.ui()->超级列表框2;
    QTreeWidgetItem* item = list->currentItem();
    if (item == nullptr || !CanCancel(WaitlistStateOf(*item)))
        return;
    const int id = TaskIdOf(*list, *item);
    if (!AskYes(&m_window, CancelWaitlistQuestion(WaitlistStateOf(*item))))
        return;
    m_grab.CancelWaitlist(id);
}

void TaskListController::onPrepayTick() {
    QTreeWidget* list = m_window.ui()->超级列表框2;
    const auto now = m_window.clock().SystemNow();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        const WaitlistState state = WaitlistStateOf(*item);
        if (state.status == WaitlistStatus::Unpaid)
            WriteWaitlistState(*item, state, MinutesToPrepay(state, now));
    }
}

bool TaskListController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window.ui()->超级列表框2 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        onRemove();
        // The key is consumed even when no row is current, so the list itself never handles
        // Delete.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TaskListController::UpdateActions() {
    const QTreeWidgetItem* item = m_window.ui()->超级列表框2->currentItem();
    m_remove->setEnabled(item != nullptr);
    m_askAgain->setEnabled(item != nullptr && IsDone(TaskStateOf(*item).status));
    m_prepay->setEnabled(item != nullptr &&
                         WaitlistStateOf(*item).status == WaitlistStatus::Unpaid);
    m_cancelWaitlist->setEnabled(item != nullptr && CanCancel(WaitlistStateOf(*item)));
}

} // namespace ta
