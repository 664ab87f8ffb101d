#include "app/grab/GrabController.h"

#include <QDesktopServices>
#include <QUrl>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <system_error>

#include "app/shell/Clock.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessageBox.h"
#include "app/tasks/TaskItems.h"
#include "booking/BookingClient.h"
#include "config/Settings.h"
#include "grab/GrabEvents.h"
#include "grab/GrabTexts.h"
#include "notify/VerificationCode.h"
#include "ui_MainWindow.h"

namespace ta {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// As the worker's 候补 lines: "任务3：…".
std::string TaskLogLine(int id, const std::string& text) {
    return "任务" + std::to_string(id) + "：" + text + "\r\n";
}

} // namespace

// Posts every report to the window's thread. Posts from one thread keep their order, and a post
// made after the controller is gone is dropped by Qt.
class GrabController::WindowEvents : public GrabEvents {
public:
    explicit WindowEvents(GrabController& owner) : m_owner(owner) {}

    void AppendLog(const std::string& line) override {
        Post([this, text = Q(line)] { m_owner.m_window.AppendLog(text); });
    }
    void ShowAttempts(int, int attempts) override {
        Post([this, caption = Q(AttemptCaption(attempts))] {
            m_owner.m_window.ui()->透明标签20->setText(caption);
        });
    }
    void SetStartEnabled(bool) override {
        // The window decides from the tasks' states what Start can do.
        Post([this] { m_owner.UpdateButtons(); });
    }
    void OrderPlaced(const GrabRequest& request) override {
        Post([this, request] {
            if (m_owner.m_orderPlaced)
                m_owner.m_orderPlaced(request);
            m_owner.Tell(GrabbedNotice(request));
        });
    }
    void ShowStatus(int taskId, const TaskState& state) override {
        Post([this, taskId, state] { m_owner.ApplyState(taskId, state); });
    }
    void ShowWaitlist(int taskId, const WaitlistState& state) override {
        Post([this, taskId, state] { m_owner.ApplyWaitlist(taskId, state); });
    }
    void WaitlistCancelOffered(int taskId, const std::string& reserveNo) override {
        Post([this, taskId, reserveNo] { m_owner.onWaitlistCancelOffered(taskId, reserveNo); });
    }

    void LoginLost(std::uint64_t login) override {
        Post([this, login] { m_owner.onLoginLost(login); });
    }

    void PassengerMissing(int taskId, const GrabRequest& named) override {
        Post([this, taskId, named] { m_owner.onPassengerMissing(taskId, named); });
    }

    void OpeningNear(int taskId, const std::string& countdown) override {
        Post([this, taskId, countdown] {
            if (QTreeWidgetItem* item = FindTask(*m_owner.m_window.ui()->超级列表框2, taskId))
                m_owner.Tell(OpeningSoonNotice(RequestOf(ReadTask(*item).row), countdown));
        });
    }

    void LoginNeeded() override {
        Post([this] { MessageBox::Show(&m_owner.m_window, QString::fromUtf8(kLoginFirstText)); });
    }

    void ClientRefused(int) override {
        Post([this] { m_owner.OfferBrowser(); });
    }

private:
    template <typename F> void Post(F call) {
        // Queued even if the caller is already on the window's thread, so a report waits its turn
        // and does not run inside the call that made it.
        QMetaObject::invokeMethod(&m_owner, std::move(call), Qt::QueuedConnection);
    }

    GrabController& m_owner;
};

GrabController::GrabController(MainWindow& window, BookingClient& client, const Settings& settings,
                               GrabPauses pauses,
                               std::optional<std::chrono::milliseconds> keepAlive)
    : m_window(window), m_client(client), m_sms(settings),
      m_events(std::make_unique<WindowEvents>(*this)) {
    Ui::MainWindowForm* ui = window.ui();
    // 日期框2 keeps the day the window was made: the back train date of every order.
    const std::string startDay =
        ui->日期框2->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    pauses.maxQueriesPerSecond = settings.maxQueriesPerSecond;
    m_loop = std::make_unique<GrabLoop>(client, m_sms, m_smsChoice, *m_events, startDay, pauses);
    m_loop->Waitlist().SetCancelOnGrabWin(settings.cancelWaitlistOnWin);
    m_keepAlive = std::make_unique<KeepAlive>(
        client, m_loop->Login(), *m_events,
        keepAlive.value_or(std::chrono::seconds(settings.keepAliveSeconds)));
    m_keepAlive->SetGrabRunning([loop = m_loop.get()] { return loop->ActiveWorkers() > 0; });

    // Said once, in the log, when the site's clock is first known from the answers it gets.
    client.Clock().SetKnownHandler(
        [events = m_events.get()](double ahead) { events->AppendLog(ClockOffsetLine(ahead)); });

    m_smsChoice.SetNotify(ui->选择框2->isChecked());
    m_smsChoice.SetMobile(ui->编辑框6->text().toStdString());
    connect(ui->选择框2, &QCheckBox::toggled, this,
            [this](bool checked) { m_smsChoice.SetNotify(checked); });
    connect(ui->编辑框6, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_smsChoice.SetMobile(text.toStdString()); });

    connect(ui->超级按钮5, &QPushButton::clicked, this, [this] { onStartGrabbing(); });
    connect(ui->超级按钮6, &QPushButton::clicked, this, [this] { onStopGrabbing(); });
    connect(ui->超级按钮10, &QPushButton::clicked, this, [this] { onSendVerificationCode(); });
    connect(window.timers().时钟2, &QTimer::timeout, this, [this] { onCountdownTick(); });

    // A row is added as an item first and its texts after: look at new rows once they are set.
    m_listChanged.setSingleShot(true);
    m_listChanged.setInterval(0);
    connect(&m_listChanged, &QTimer::timeout, this, [this] {
        MarkNewRows();
        UpdateButtons();
    });
    const QAbstractItemModel* model = ui->超级列表框2->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { m_listChanged.start(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { m_listChanged.start(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_listChanged.start(); });
    MarkNewRows();
}

GrabController::~GrabController() {
    m_client.Clock().SetKnownHandler({});
    for (auto& cancel : m_cancels)
        cancel.request_stop();
    m_cancels.clear();
    m_keepAlive.reset();
    m_loop.reset();
    for (auto& sender : m_senders) {
        sender.request_stop();
    }
    m_senders.clear();
}

std::vector<TaskRow> GrabController::TaskRows() const {
    std::vector<TaskRow> rows;
    for (const TaskRecord& task : ReadTasks(*m_window.ui()->超级列表框2))
        rows.push_back(task.row);
    return rows;
}

void GrabController::onStartGrabbing() {
    QTreeWidget* list = m_window.ui()->超级列表框2;
    std::vector<GrabTask> tasks;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (!IsStartable(TaskStateOf(*item).status))
            continue; // running, or done: a bought ticket is never ordered again from here
        const int id = TaskIdOf(*list, *item);
        if (m_loop->IsRunning(id))
            continue;
        const TaskRecord task = ReadTask(*item);
        tasks.push_back(GrabTask{id, task.row, task.waitlist});
        // Marked at once: a quick second click finds nothing left to start. Before a login of
        // this run the engine asks the site first: the row waits for its answer.
        WriteTaskState(*item, TaskState{m_loop->Login().EverLoggedIn() ? TaskStatus::Running
                                                                       : TaskStatus::LoginWait,
                                        {},
                                        {}});
    }
    if (tasks.empty()) {
        m_window.AppendLog(QString::fromUtf8(kNoTaskToStartLine));
        UpdateButtons();
        return;
    }
    UpdateButtons();
    m_loop->Start(std::move(tasks));
}

void GrabController::onStopGrabbing() {
    // Counted before the stop, because the reports delivered below may change the rows. If one of
    // three active rows reports done at the last moment, the log says 3, that row stays done and
    // two turn to stopped.
    int stopped = 0;
    const QTreeWidget* list = m_window.ui()->超级列表框2;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        stopped += IsActive(TaskStateOf(*list->topLevelItem(i)).status) ? 1 : 0;
    m_loop->Stop();
    // Has to sit between the stop and the marking: a Running report left in the queue would later
    // show a stopped row as active again.
    DeliverReports();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (IsActive(TaskStateOf(*item).status))
            WriteTaskState(*item, TaskState{TaskStatus::Stopped, {}, {}});
    }
    m_window.AppendLog(stopped > 0 ? Q(GrabStoppedLine(stopped))
                                   : QString::fromUtf8(kNothingToStopLine));
    UpdateButtons();
}

void GrabController::StopTask(int id) {
    m_loop->StopTask(id);
    DeliverReports();
    if (QTreeWidgetItem* item = FindTask(*m_window.ui()->超级列表框2, id);
        item && IsActive(TaskStateOf(*item).status))
        WriteTaskState(*item, TaskState{TaskStatus::Stopped, {}, {}});
    UpdateButtons();
}

bool GrabController::HasRunningTasks() const {
    const QTreeWidget* list = m_window.ui()->超级列表框2;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (IsActive(TaskStateOf(*list->topLevelItem(i)).status))
            return true;
    return false;
}

bool GrabController::ConfirmClose() {
    if (!HasRunningTasks())
        return true;
    const QMessageBox::StandardButton answer = MessageBox::Show(
        &m_window, QStringLiteral("抢票进行中，确定退出吗？"), MessageBox::DefaultTitle(),
        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return false;
    onStopGrabbing();
    return true;
}

void GrabController::UpdateButtons() {
    const QTreeWidget* list = m_window.ui()->超级列表框2;
    bool active = false;
    bool startable = false;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const TaskStatus status = TaskStateOf(*list->topLevelItem(i)).status;
        active = active || IsActive(status);
        startable = startable || IsStartable(status);
    }
    // An empty list has nothing active, so the button stays on and a click logs that there is
    // nothing to start. One running and one waiting row keep it on; with only running rows it goes
    // off.
    m_window.ui()->超级按钮5->setEnabled(!active || startable);
}

void GrabController::ApplyState(int id, const TaskState& state) {
    QTreeWidgetItem* item = FindTask(*m_window.ui()->超级列表框2, id);
    if (item == nullptr)
        return; // removed meanwhile
    // Only the traveller takes a task back from done (重新抢票): a late report never does.
    const TaskStatus before = TaskStateOf(*item).status;
    if (IsDone(before) && !IsDone(state.status))
        return;
    WriteTaskState(*item, state);
    UpdateButtons();
    if (state.status != before && state.status == TaskStatus::ManualCheck)
        Tell(ToCheckNotice(RequestOf(ReadTask(*item).row)));
    else if (state.status != before && state.status == TaskStatus::Failed)
        Tell(TaskFailedNotice(RequestOf(ReadTask(*item).row), state.reason));
}

void GrabController::ApplyWaitlist(int id, const WaitlistState& state) {
    QTreeWidgetItem* item = FindTask(*m_window.ui()->超级列表框2, id);
    if (item == nullptr)
        return; // removed meanwhile
    const WaitlistState before = WaitlistStateOf(*item);
    const std::optional<long long> minutes = MinutesToPrepay(state, m_window.clock().SystemNow());
    WriteWaitlistState(*item, state, minutes);
    // Told once per 候补: the queue counts from the prepayment, so the traveller pays at once.
    if (state.status == WaitlistStatus::Unpaid &&
        (before.status != WaitlistStatus::Unpaid || before.reserveNo != state.reserveNo))
        Tell(WaitlistPrepayNotice(RequestOf(ReadTask(*item).row), state.reserveNo,
                                  state.prepayAmount, WaitlistOddsText(state),
                                  minutes ? static_cast<int>(*minutes) : -1));
}

void GrabController::onWaitlistCancelOffered(int id, const std::string& reserveNo) {
    QTreeWidgetItem* item = FindTask(*m_window.ui()->超级列表框2, id);
    if (item == nullptr)
        return; // removed meanwhile
    WaitlistState state = WaitlistStateOf(*item);
    if (!IsWaitlistPending(state.status) || state.reserveNo != reserveNo)
        return; // over, or another 候补 since
    state.reason = kGrabWonNote;
    WriteWaitlistState(*item, state, MinutesToPrepay(state, m_window.clock().SystemNow()));
    const QMessageBox::StandardButton answer =
        MessageBox::Show(&m_window, CancelOfferQuestion(reserveNo), MessageBox::DefaultTitle(),
                         QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
    // The box waited for the traveller: the row may have gone or moved on meanwhile.
    item = FindTask(*m_window.ui()->超级列表框2, id);
    if (item == nullptr || WaitlistStateOf(*item).reserveNo != reserveNo ||
        !IsWaitlistPending(WaitlistStateOf(*item).status))
        return;
    if (answer == QMessageBox::Yes) {
        CancelWaitlist(id);
        return;
    }
    state = WaitlistStateOf(*item);
    state.reason = kKeptNote;
    WriteWaitlistState(*item, state, MinutesToPrepay(state, m_window.clock().SystemNow()));
    m_window.AppendLog(Q(TaskLogLine(id, "候补 " + reserveNo + " 保留：它兑现时会再出一张票")));
}

void GrabController::CancelWaitlist(int id) {
    QTreeWidgetItem* item = FindTask(*m_window.ui()->超级列表框2, id);
    if (item == nullptr)
        return;
    WaitlistState state = WaitlistStateOf(*item);
    if (!IsWaitlistPending(state.status) || state.reserveNo.empty() ||
        state.reason == kCancellingNote)
        return; // nothing to cancel by number, or already asked
    state.reason = kCancellingNote;
    WriteWaitlistState(*item, state, MinutesToPrepay(state, m_window.clock().SystemNow()));
    try {
        m_cancels.emplace_back([this, id, reserveNo = state.reserveNo](std::stop_token stop) {
            std::string siteText;
            const bool cancelled = m_client.CancelWaitlist(reserveNo, siteText, stop);
            if (stop.stop_requested())
                return; // the window is going
            QMetaObject::invokeMethod(
                this,
                [this, id, reserveNo, cancelled, siteText] {
                    onWaitlistCancelled(id, reserveNo, cancelled, siteText);
                },
                Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        onWaitlistCancelled(id, state.reserveNo, false, "系统资源不足，请稍后再试");
    }
}

void GrabController::onWaitlistCancelled(int id, const std::string& reserveNo, bool cancelled,
                                         const std::string& siteText) {
    QTreeWidgetItem* item = FindTask(*m_window.ui()->超级列表框2, id);
    if (item == nullptr)
        return;
    WaitlistState state = WaitlistStateOf(*item);
    if (state.reserveNo != reserveNo)
        return;
    if (cancelled) {
        state.status = WaitlistStatus::Cancelled;
        state.prepayBy.clear();
        state.reason.clear();
        // The account may submit another 候补 now.
        m_loop->Waitlist().Release(id);
        m_window.AppendLog(Q(TaskLogLine(id, "候补 " + reserveNo + " 已取消，预付款将退回")));
    } else {
        state.reason =
            "取消候补失败：" + (siteText.empty() ? std::string("网站没有回应") : siteText);
        m_window.AppendLog(
            Q(TaskLogLine(id, "候补 " + reserveNo + " " + state.reason + "，请在12306网站上取消")));
    }
    WriteWaitlistState(*item, state, MinutesToPrepay(state, m_window.clock().SystemNow()));
}

void GrabController::WaitForCancels() {
    for (auto& cancel : m_cancels)
        if (cancel.joinable())
            cancel.join();
}

void GrabController::Tell(const Notice& notice) const {
    if (m_notice)
        m_notice(notice);
}

void GrabController::MarkNewRows() {
    QTreeWidget* list = m_window.ui()->超级列表框2;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (item->text(kTaskStatusColumn).isEmpty())
            WriteTaskState(*item, TaskStateOf(*item));
    }
}

void GrabController::DeliverReports() {
    // Queued invokeMethod calls travel as MetaCall events, so clicks and paints stay queued. Every
    // call waiting for this object runs here, though, order handlers and message boxes included,
    // so callers must read the rows afresh afterwards.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void GrabController::onLoginLost(std::uint64_t login) {
    // A report that comes after a newer login speaks of a login that is already replaced.
    LoginWatch& watch = m_loop->Login();
    if (login != watch.Generation() || !watch.IsLost())
        return;
    if (m_loginLost)
        m_loginLost();
    // Told away from the window only while tasks wait for the login.
    if (HasRunningTasks())
        Tell(LoginLostNotice());
    MessageBox::Show(&m_window, QString::fromUtf8(kLoginLostText));
}

void GrabController::onPassengerMissing(int, const GrabRequest& named) {
    // The desktop hears of it by the task's failure (ApplyState).
    MessageBox::Show(&m_window, Q(PassengerMissingText(named)));
}

void GrabController::onLoggedIn() {
    m_loop->Login().LoggedIn();
    m_keepAlive->Start();
}

void GrabController::onLoggedOut() {
    m_loop->Login().LoggedOut();
}

void GrabController::onSendVerificationCode() {
    Ui::MainWindowForm* ui = m_window.ui();
    const QString mobile = ui->编辑框6->text();
    if (mobile.isEmpty()) {
        MessageBox::Show(&m_window, QStringLiteral("请输入电话号码！"));
        return;
    }
    if (const MobileNumber number = NormaliseMobile(mobile.toStdString()); !number.error.empty()) {
        MessageBox::Show(&m_window, Q(number.error));
        return;
    }
    if (!m_sms.IsConfigured()) {
        MessageBox::Show(&m_window,
                         QStringLiteral("短信网关未设置（地址、账号、密码），无法发送验证码！"));
        return;
    }
    const std::string message = VerificationMessage(ui->验证码编辑框->text().toStdString());
    // Off the window's thread: a slow gateway must not freeze the window. The button and the
    // number wait for the gateway's answer; the countdown only runs for a message it took.
    try {
        // The thread works on its own copies of the gateway, number and text and touches no
        // widget: the result goes back as a queued call.
        m_senders.emplace_back(
            [this, sms = m_sms, number = mobile.toStdString(), message](std::stop_token stop) {
                const SmsOutcome sent = sms.SendSms(number, message, stop);
                if (!sent.sent && sent.error.empty())
                    return; // stopped: the window is going
                QMetaObject::invokeMethod(
                    this, [this, sent] { onVerificationSent(sent); }, Qt::QueuedConnection);
            });
    } catch (const std::system_error&) {
        // The jthread constructor throws when the system gives no thread. Nothing has been
        // disabled yet, so the user can try again at once.
        MessageBox::Show(&m_window,
                         QStringLiteral("系统资源不足，验证码短信未能发送，请稍后再试！"));
        return;
    }
    // The queued answer cannot overtake these lines, since it needs this same thread's event loop.
    ui->超级按钮10->setEnabled(false);
    ui->编辑框6->setEnabled(false);
}

void GrabController::onVerificationSent(const SmsOutcome& sent) {
    Ui::MainWindowForm* ui = m_window.ui();
    if (!sent.sent) {
        ui->超级按钮10->setEnabled(true);
        ui->编辑框6->setEnabled(true);
        MessageBox::Show(&m_window, QStringLiteral("验证码发送失败：") + Q(sent.reason));
        return;
    }
    m_window.NoteCodeSent();
    // The button stays disabled from the send until onCountdownTick sees the countdown end.
    m_countdown.Start();
    m_window.timers().时钟2->start(1000);
}

void GrabController::onCountdownTick() {
    Ui::MainWindowForm* ui = m_window.ui();
    const std::string caption = m_countdown.Tick();
    ui->超级按钮10->setText(Q(caption));
    ui->标签2->setText(QString::number(m_countdown.SecondsLeft()));
    // Checked after the tick, so the last caption is in place before the button comes back.
    if (!m_countdown.Running()) {
        m_window.timers().时钟2->stop();
        ui->超级按钮10->setEnabled(true);
    }
}

// Joined threads stay in the list, and joinable() skips them on the next call. Their answers may
// still be queued afterwards: onVerificationSent runs once the event loop does.
void GrabController::WaitForSends() {
    for (auto& sender : m_senders) {
        if (sender.joinable()) {
            sender.join();
        }
    }
}

void GrabController::OfferBrowser() {
    // One question however many tasks the site refused at once.
    if (m_offeringBrowser)
        return;
    m_offeringBrowser = true;
    const QMessageBox::StandardButton answer = MessageBox::Show(
        &m_window, QString::fromUtf8(kClientRefusedQuestion), MessageBox::DefaultTitle(),
        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
    m_offeringBrowser = false;
    if (answer != QMessageBox::Yes)
        return;
    const QUrl page(QString::fromStdString(m_client.Origin()) +
                    QStringLiteral("/otn/leftTicket/init?linktypeid=dc"));
    if (!QDesktopServices::openUrl(page))
        MessageBox::Show(&m_window,
                         QStringLiteral("无法打开浏览器，请手动访问：") + page.toString());
}

} // namespace ta
