#include "app/tasks/TaskListKeeper.h"

#include <QCloseEvent>
#include <QTreeWidget>
#include <QtDebug>

#include <algorithm>

#include "app/shell/MainWindow.h"
#include "app/shell/MessageBox.h"
#include "app/tasks/TaskItems.h"
#include "app/tasks/TaskStore.h"
#include "ui_MainWindow.h"

namespace ta {

namespace {

// Equal as a later run reads them: the note of a task that was running is dropped there.
bool SameAsKept(const std::vector<TaskRecord>& a, const std::vector<TaskRecord>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](const TaskRecord& x, const TaskRecord& y) {
            return x.row == y.row && x.waitlist == y.waitlist && x.state.status == y.state.status &&
                   x.state.orderNumber == y.state.orderNumber &&
                   (IsActive(x.state.status) || x.state.reason == y.state.reason);
        });
}

} // namespace

TaskListKeeper::TaskListKeeper(MainWindow& window, const TaskStore& store)
    : m_window(window), m_store(store) {
    m_saveSoon.setSingleShot(true);
    m_saveSoon.setInterval(0);
    connect(&m_saveSoon, &QTimer::timeout, this, [this] { SaveIfChanged(); });

    const QAbstractItemModel* model = window.ui()->超级列表框2->model();
    const auto changed = [this] { m_saveSoon.start(); };
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::dataChanged, this, changed);
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    window.installEventFilter(this);
}

void TaskListKeeper::OfferRestore() {
    const TaskFileRead read = m_store.Load();
    switch (read.status) {
    case TaskFileRead::Status::Missing:
        return;
    case TaskFileRead::Status::Refused:
        qWarning().noquote() << "ticket-assistant: task list not restored:" << read.problem;
        MessageBox::Show(&m_window,
                         QStringLiteral("抢票任务文件夹不安全，任务既不从中恢复也不保存到其中：%1")
                             .arg(read.problem),
                         MessageBox::DefaultTitle(), QMessageBox::Warning);
        return;
    case TaskFileRead::Status::Damaged: {
        qWarning().noquote() << "ticket-assistant: task file" << m_store.FilePath()
                             << "not restored:" << read.problem;
        const QString text =
            read.keptAs.isEmpty()
                ? QStringLiteral("抢票任务文件无法读取或已损坏，未能恢复，也不会被改写：%1")
                      .arg(m_store.FilePath())
                : QStringLiteral("抢票任务文件无法读取或已损坏，未能恢复。原文件已另存为：%1")
                      .arg(read.keptAs);
        MessageBox::Show(&m_window, text, MessageBox::DefaultTitle(), QMessageBox::Warning);
        return;
    }
    case TaskFileRead::Status::Read:
        break;
    }
    if (read.unreadTasks > 0) {
        qWarning().noquote() << "ticket-assistant: task file" << m_store.FilePath() << ":"
                             << read.problem;
        MessageBox::Show(&m_window,
                         QStringLiteral("抢票任务文件中有%1个任务已损坏，无法恢复。%2")
                             .arg(read.unreadTasks)
                             .arg(KeptText(read.keptAs)),
                         MessageBox::DefaultTitle(), QMessageBox::Warning);
    }
    if (read.rows.empty())
        return;
    const QMessageBox::StandardButton answer = MessageBox::Show(
        &m_window, RestoreQuestion(static_cast<int>(read.rows.size())), MessageBox::DefaultTitle(),
        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        // The next save writes the list of this run over the file: the tasks not taken (an
        // order's record among them, perhaps) are kept beside it.
        const QString kept = m_store.KeepCopy(QStringLiteral("declined"));
        m_window.AppendLog(QStringLiteral("未恢复上次的抢票任务。%1\r\n").arg(KeptText(kept)));
        return;
    }
    Restore(read.rows);
}

QString TaskListKeeper::KeptText(const QString& keptAs) {
    return keptAs.isEmpty() ? QStringLiteral("原文件未能另存。")
                            : QStringLiteral("原文件已另存为：%1").arg(keptAs);
}

void TaskListKeeper::Restore(const std::vector<TaskRecord>& rows) {
    // The confirm window's rule: one passenger rides one train on one day once. Of two tasks for
    // the same trip the one that records an order stays, else the first.
    std::vector<TaskRecord> kept;
    int setAside = 0;
    for (const TaskRecord& task : rows) {
        auto same = std::find_if(kept.begin(), kept.end(), [&task](const TaskRecord& other) {
            return SameTrip(other.row, task.row);
        });
        QTreeWidget& list = *m_window.ui()->超级列表框2;
        if (same == kept.end() && FindSameTrip(list, task.row) == nullptr) {
            kept.push_back(task);
            continue;
        }
        ++setAside;
        if (same != kept.end() && IsDone(task.state.status) && !IsDone(same->state.status))
            *same = task;
    }
    if (setAside > 0) {
        const QString copy = m_store.KeepCopy(QStringLiteral("duplicate"));
        MessageBox::Show(
            &m_window,
            QStringLiteral("%1个任务与其他任务是同一乘车人、同一车次和日期，未恢复。%2")
                .arg(setAside)
                .arg(KeptText(copy)),
            MessageBox::DefaultTitle(), QMessageBox::Warning);
    }
    AppendTasks(*m_window.ui()->超级列表框2, kept);
}

QString TaskListKeeper::SaveNow() {
    m_saveSoon.stop();
    std::vector<TaskRecord> tasks = ReadTasks(*m_window.ui()->超级列表框2);
    const QString error = m_store.Save(tasks);
    if (error.isEmpty())
        m_written = std::move(tasks);
    else
        qWarning().noquote() << "ticket-assistant: task list not saved:" << error;
    // Told in the window once, not at every change of a row while it lasts.
    if (!error.isEmpty() && error != m_toldError) {
        m_window.AppendLog(QStringLiteral("抢票任务未能保存：%1\r\n").arg(error));
        if (error == TooManyTasksText(TaskStore::LargestFile()))
            MessageBox::Show(&m_window, error, MessageBox::DefaultTitle(), QMessageBox::Warning);
    }
    m_toldError = error;
    return error;
}

void TaskListKeeper::SaveIfChanged() {
    if (m_written && SameAsKept(*m_written, ReadTasks(*m_window.ui()->超级列表框2)))
        return;
    SaveNow();
}

bool TaskListKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window && event->type() == QEvent::Close) {
        // The guard comes before the save, so that states it changes, such as those of tasks it
        // stops, reach the file. Without a guard the close goes ahead.
        if (m_closeGuard && !m_closeGuard()) {
            event->ignore();
            return true;
        }
        const QString error = SaveNow();
        // A failed save is shown but does not hold the window open; saves run by the timer only
        // log their error.
        if (!error.isEmpty())
            MessageBox::Show(&m_window, QStringLiteral("抢票任务未能保存：%1").arg(error),
                             MessageBox::DefaultTitle(), QMessageBox::Warning);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ta
