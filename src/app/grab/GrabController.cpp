#include "app/grab/GrabController.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <system_error>

#include "app/shell/MainWindow.h"
#include "app/shell/MessageBox.h"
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

constexpr int kStatusColumn = 8; // "状态"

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
    void SetStartEnabled(bool enabled) override {
        Post([this, enabled] { m_owner.m_window.ui()->超级按钮5->setEnabled(enabled); });
    }
    void OrderPlaced(const GrabRequest& request) override {
        Post([this, request] {
            if (m_owner.m_orderPlaced)
                m_owner.m_orderPlaced(request);
        });
    }
    void ShowStatus(int workerNumber, const std::string& status) override {
        // Worker n works on row n-1; rows are only ever appended, so the index still holds.
        Post([this, row = workerNumber - 1, text = Q(status)] {
            if (QTreeWidgetItem* item = m_owner.m_window.ui()->超级列表框2->topLevelItem(row))
                item->setText(kStatusColumn, text);
        });
    }

    void LoginLost(std::uint64_t login) override {
        Post([this, login] { m_owner.onLoginLost(login); });
    }

private:
    template <typename F> void Post(F call) {
        QMetaObject::invokeMethod(&m_owner, std::move(call), Qt::QueuedConnection);
    }

    GrabController& m_owner;
};

GrabController::GrabController(MainWindow& window, BookingClient& client, const Settings& settings,
                               GrabPauses pauses,
                               std::optional<std::chrono::milliseconds> keepAlive)
    : m_window(window), m_sms(settings), m_events(std::make_unique<WindowEvents>(*this)) {
    Ui::MainWindowForm* ui = window.ui();
    // 日期框2 keeps the day the window was made: the back train date of every order.
    const std::string startDay =
        ui->日期框2->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    m_loop = std::make_unique<GrabLoop>(client, m_sms, m_smsChoice, *m_events, startDay, pauses);
    m_keepAlive = std::make_unique<KeepAlive>(
        client, m_loop->Login(), *m_events,
        keepAlive.value_or(std::chrono::seconds(settings.keepAliveSeconds)));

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
}

GrabController::~GrabController() {
    m_keepAlive.reset();
    m_loop.reset();
    for (auto& sender : m_senders) {
        sender.request_stop();
    }
    m_senders.clear();
}

std::vector<TaskRow> GrabController::TaskRows() const {
    const QTreeWidget* list = m_window.ui()->超级列表框2;
    std::vector<TaskRow> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        std::array<std::string, 8> columns;
        for (int column = 0; column < 8; ++column) {
            columns[column] = item->text(column).toStdString();
        }
        rows.push_back(TaskRow::FromColumns(columns));
    }
    return rows;
}

void GrabController::onStartGrabbing() {
    // Disabled here at once: the engine's own disable arrives as a posted event, after a quick
    // second click would already have started a second set of workers.
    m_window.ui()->超级按钮5->setEnabled(false);
    // The task list is read here, on the window's thread: rows are never changed once written,
    // so this is the list the starter would have seen.
    m_loop->Start(TaskRows());
}

void GrabController::onStopGrabbing() {
    m_loop->Stop();
}

void GrabController::onLoginLost(std::uint64_t login) {
    // A report that comes after a newer login speaks of a login that is already replaced.
    LoginWatch& watch = m_loop->Login();
    if (login != watch.Generation() || !watch.IsLost())
        return;
    if (m_loginLost)
        m_loginLost();
    MessageBox::Show(&m_window, QString::fromUtf8(kLoginLostText));
}

void GrabController::onLoggedIn() {
    m_loop->Login().LoggedIn();
    m_keepAlive->Start();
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
    // Off the window's thread: a slow gateway must not freeze the window.
    try {
        m_senders.emplace_back(
            [this, sms = m_sms, number = mobile.toStdString(), message](std::stop_token stop) {
                const SmsOutcome sent = sms.SendSms(number, message, stop);
                if (sent.error.empty()) {
                    QMetaObject::invokeMethod(
                        this, [this] { m_window.NoteCodeSent(); }, Qt::QueuedConnection);
                } else {
                    QMetaObject::invokeMethod(
                        this, [this, error = Q(sent.error)] { MessageBox::Show(&m_window, error); },
                        Qt::QueuedConnection);
                }
            });
    } catch (const std::system_error&) {
        MessageBox::Show(&m_window,
                         QStringLiteral("系统资源不足，验证码短信未能发送，请稍后再试！"));
        return;
    }
    ui->超级按钮10->setEnabled(false);
    ui->编辑框6->setEnabled(false);
    m_countdown.Start();
    m_window.timers().时钟2->start(1000);
}

void GrabController::onCountdownTick() {
    Ui::MainWindowForm* ui = m_window.ui();
    const std::string caption = m_countdown.Tick();
    ui->超级按钮10->setText(Q(caption));
    ui->标签2->setText(QString::number(m_countdown.SecondsLeft()));
    if (!m_countdown.Running()) {
        m_window.timers().时钟2->stop();
        ui->超级按钮10->setEnabled(true);
    }
}

void GrabController::WaitForSends() {
    for (auto& sender : m_senders) {
        if (sender.joinable()) {
            sender.join();
        }
    }
}

} // namespace ta
