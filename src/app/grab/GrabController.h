#pragma once
// Page 2 and the phone fields of the main window wired to the grab engine and the SMS gateway:
// 开始抢票 / 停止抢票, the tasks' states, the attempt counter, the log, the SMS tick box, and the
// verification-code button with its 60-second countdown. Everything here runs on the window's
// thread; the engine's reports are posted to it in the order they were made.
//
// A task's state lives on its list item (see TaskItems): Start starts only tasks that are neither
// running nor done, so a bought ticket is never ordered again by Start, Stop/Start, a restore or a
// new login; rows added while a grab runs wait (未开始) for the next Start.

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "grab/GrabLoop.h"
#include "grab/KeepAlive.h"
#include "grab/SmsChoice.h"
#include "grab/TaskRow.h"
#include "grab/TaskState.h"
#include "notify/Notice.h"
#include "notify/ResendCountdown.h"
#include "notify/SmsGateway.h"

namespace ta {

class BookingClient;
class MainWindow;
struct Settings;

class GrabController : public QObject {
public:
    // `client` (logged in by the login handler) and `window` must outlive the controller.
    // `keepAlive` replaces the keep-alive interval of the settings (tests).
    GrabController(MainWindow& window, BookingClient& client, const Settings& settings,
                   GrabPauses pauses = {},
                   std::optional<std::chrono::milliseconds> keepAlive = std::nullopt);
    // Ends the workers and a text message still on its way.
    ~GrabController() override;

    GrabController(const GrabController&) = delete;
    GrabController& operator=(const GrabController&) = delete;

    // The handlers, bound to their controls; public so that tests can drive the timer.
    void onStartGrabbing();
    void onStopGrabbing();
    // Ends the worker of task `id` and waits for it; its row shows 已停止 unless it got further.
    void StopTask(int id);
    // Some task runs (or waits for a login).
    bool HasRunningTasks() const;
    // The window is about to close: with tasks running asks "抢票进行中，确定退出吗？"; Yes stops
    // every worker (their outcomes are on the rows afterwards). False keeps the window open.
    bool ConfirmClose();
    // 开始抢票 is enabled unless every task runs: with nothing to start it says so.
    void UpdateButtons();
    void onSendVerificationCode();
    // The gateway's answer to a verification message: the countdown, or the button back.
    void onVerificationSent(const SmsOutcome& sent);
    void onCountdownTick();
    // A login went through (the first or a new one after the login was lost): workers waiting
    // for it order again, and the keep-alive runs.
    void onLoggedIn();
    // The traveller logs out: no order from now on; running tasks wait (等待登录) for the next
    // login.
    void onLoggedOut();
    // The engine saw login number `login` gone: the login-lost handler and the message box, unless
    // a newer login came since the report was made.
    void onLoginLost(std::uint64_t login);
    // A passenger of task `id` is not in the logged-in account: a message box (the task's
    // failure notice goes to the desktop), so that the traveller can still act before the
    // task's opening.
    void onPassengerMissing(int id, const GrabRequest& named);
    // The engine's report on task `id`'s 候补: its state on the row, and the notice to prepay
    // when one is newly submitted (once per reserve number).
    void ApplyWaitlist(int id, const WaitlistState& state);
    // Task `id`'s grab won while its 候补 `reserveNo` still waits: the row says so and a question
    // offers to cancel the 候补 so that its prepayment is refunded; No keeps it (the row says it
    // still waits).
    void onWaitlistCancelOffered(int id, const std::string& reserveNo);
    // Cancels task `id`'s waiting 候补 on the site, off the window's thread (asked before by the
    // caller); the row says it is being cancelled until the site's answer comes.
    void CancelWaitlist(int id);
    // The site's answer to cancelling task `id`'s 候补 `reserveNo`: 已取消 on the row, or the
    // site's refusal in words (the 候补 still waits).
    void onWaitlistCancelled(int id, const std::string& reserveNo, bool cancelled,
                             const std::string& siteText);
    // The question of onWaitlistCancelOffered.
    static QString CancelOfferQuestion(const std::string& reserveNo) {
        return QStringLiteral("该任务已抢票成功，但它的候补（候补单号：%1）仍在等待。"
                              "取消候补后预付款将退回。现在取消候补吗？")
            .arg(QString::fromStdString(reserveNo));
    }
    // The row's note on a 候补 that waits after its grab won.
    static constexpr const char* kGrabWonNote = "已抢到票，可取消候补以退还预付款";
    static constexpr const char* kKeptNote = "已抢到票，候补仍在等待";

    // The rows of the task list as texts.
    std::vector<TaskRow> TaskRows() const;
    GrabLoop& Loop() { return *m_loop; }
    // Called on the window's thread after a grab placed an order, with the worker's request.
    void SetOrderPlacedHandler(std::function<void(const GrabRequest&)> handler) {
        m_orderPlaced = std::move(handler);
    }
    // The same for a handler that needs no details.
    void SetOrderPlacedHandler(std::function<void()> handler) {
        m_orderPlaced = nullptr;
        if (handler)
            m_orderPlaced = [call = std::move(handler)](const GrabRequest&) { call(); };
    }
    // Called on the window's thread when the site showed the login gone, after the log line and
    // before the message box: the login panel opens its fields for a new login.
    void SetLoginLostHandler(std::function<void()> handler) { m_loginLost = std::move(handler); }
    // Called on the window's thread with what the traveller is to be told while away: a ticket
    // grabbed, an order to look up, a task failed, the login lost while tasks run, an opening
    // less than a minute away.
    void SetNoticeHandler(std::function<void(const Notice&)> handler) {
        m_notice = std::move(handler);
    }
    KeepAlive& Keeper() { return *m_keepAlive; }
    // Tests: waits until every verification message sent so far has been handed to the gateway.
    void WaitForSends();
    // Tests: waits until every cancel of a 候补 asked so far has its answer posted.
    void WaitForCancels();

private:
    class WindowEvents;

    void ApplyState(int id, const TaskState& state);
    // The site refuses this client: offers its booking page in the browser.
    void OfferBrowser();
    void Tell(const Notice& notice) const;
    // Rows nobody gave a state yet (just added) show 未开始.
    void MarkNewRows();
    // Lets the reports the engine posted before its workers ended reach the rows now.
    void DeliverReports();

    MainWindow& m_window;
    BookingClient& m_client;
    SmsGateway m_sms;
    SmsChoice m_smsChoice;
    ResendCountdown m_countdown;
    std::unique_ptr<WindowEvents> m_events;
    std::function<void(const GrabRequest&)> m_orderPlaced;
    std::function<void()> m_loginLost;
    std::function<void(const Notice&)> m_notice;
    std::unique_ptr<GrabLoop> m_loop;
    std::unique_ptr<KeepAlive> m_keepAlive;
    // One thread per send (one a minute at most); joined, and cut short, when the window goes.
    std::vector<std::jthread> m_senders;
    // The same for cancels of a 候补 (one per question the traveller answered).
    std::vector<std::jthread> m_cancels;
    QTimer m_listChanged;
    bool m_offeringBrowser = false;
};

} // namespace ta
