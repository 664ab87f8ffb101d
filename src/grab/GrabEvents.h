#pragma once
// What the grab engine tells the window. Called from the engine's threads (and from the thread
// that calls Start/Stop); an implementation for widgets posts each call to the UI thread, so
// calls from one thread arrive in the order they were made.

#include <cstdint>
#include <string>

#include "booking/GrabRequest.h"
#include "grab/TaskState.h"

namespace ta {

class GrabEvents {
public:
    virtual ~GrabEvents() = default;
    // One whole log line, ending in "\r\n".
    virtual void AppendLog(const std::string& line) = 0;
    // Task `taskId`'s worker made its attempt number `attempts`; the counter shows
    // AttemptCaption(attempts).
    virtual void ShowAttempts(int taskId, int attempts) = 0;
    // The enabled state of the start button.
    virtual void SetStartEnabled(bool enabled) = 0;
    // A worker's order went through: the site now holds an unfinished order. `request` is the
    // worker's request as ordered (train, date, passenger, seat type).
    virtual void OrderPlaced(const GrabRequest& /*request*/) {}
    // Task `taskId` is now in `state`: running (or waiting for a login) when its worker starts,
    // then once how it ended (succeeded, to be checked, stopped, failed).
    virtual void ShowStatus(int /*taskId*/, const TaskState& /*state*/) {}
    // The site showed login number `login` (LoginWatch::Generation) gone, once per login, after
    // the kLoginLostLine went to the log: the window says so and opens the login fields for a new
    // login, unless a newer login came meanwhile.
    virtual void LoginLost(std::uint64_t /*login*/) {}
    // A passenger of task `taskId` is not in the logged-in account (`named` names them), after
    // the log line: the window says so at once, before the task's opening comes.
    virtual void PassengerMissing(int /*taskId*/, const GrabRequest& /*named*/) {}
    // Start found no login (after the kLoginFirstLine went to the log): the workers wait for one.
    virtual void LoginNeeded() {}
    // The site refuses this client (after the ClientRefusedLine went to the log, task `taskId`
    // failed): the window offers to open the site's page in the browser.
    virtual void ClientRefused(int /*taskId*/) {}
    // Task `taskId` waits for a sale opening that is less than a minute away on the site's
    // clock (`countdown` as its row shows it); once per wait.
    virtual void OpeningNear(int /*taskId*/, const std::string& /*countdown*/) {}
    // The 候补 of task `taskId` is now in `state` (the whole of it: each report replaces the
    // last). The task's own state goes by ShowStatus: a grab runs on while its 候补 waits.
    virtual void ShowWaitlist(int /*taskId*/, const WaitlistState& /*state*/) {}
    // Task `taskId`'s grab won while its 候补 `reserveNo` still waits: the window offers to cancel
    // it (BookingClient::CancelWaitlist) so that its prepayment is refunded.
    virtual void WaitlistCancelOffered(int /*taskId*/, const std::string& /*reserveNo*/) {}
};

} // namespace ta
