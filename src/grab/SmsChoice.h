#pragma once
// The window's "notify by text message" tick and the proved mobile number, mirrored here by the
// window whenever they change so that grab workers can read them at the moment of a success.

#include <mutex>
#include <string>

namespace ta {

class SmsChoice {
public:
    struct Value {
        bool notify = false;
        std::string mobile;
    };

    void SetNotify(bool notify) {
        std::lock_guard lock(m_mutex);
        m_value.notify = notify;
    }
    void SetMobile(std::string mobile) {
        std::lock_guard lock(m_mutex);
        m_value.mobile = std::move(mobile);
    }
    Value Get() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

private:
    mutable std::mutex m_mutex;
    Value m_value;
};

} // namespace ta
