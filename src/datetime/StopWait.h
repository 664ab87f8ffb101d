#pragma once
// Pauses that a stop request cuts short: the waits of the workers, the keep-alive and the order
// steps all go through here.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace ta {

// Waits until `when`; false when `stop` was requested first (or before).
inline bool WaitUntil(const std::stop_token& stop, std::chrono::steady_clock::time_point when) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate never holds: the wait ends at `when` or at the stop request, and the
    // return value of wait_until (the predicate's) says nothing about which.
    wake.wait_until(lock, stop, when, [] { return false; });
    return !stop.stop_requested();
}

// Waits `duration`; false when `stop` was requested first (or before).
inline bool PauseFor(const std::stop_token& stop, std::chrono::steady_clock::duration duration) {
    return WaitUntil(stop, std::chrono::steady_clock::now() + duration);
}

// Waits `duration`; true when `stop` was requested first (or before).
inline bool WaitStopped(const std::stop_token& stop, std::chrono::steady_clock::duration duration) {
    return !PauseFor(stop, duration);
}

} // namespace ta
