/*
 * Produces waits that double up to a limit, each randomly shortened.
 */
#include "grab/Backoff.h"

#include <algorithm>

namespace ta {

Backoff::Backoff(std::chrono::milliseconds first, std::chrono::milliseconds most,
                 std::uint32_t seed)
    : m_first(first), m_most(std::max(first, most)), m_step(first), m_random(seed) {}

std::chrono::milliseconds Backoff::Next() {
    const std::chrono::milliseconds step = m_step;
    // Doubles the unshortened step, so the random cuts do not add up.
    m_step = std::min(m_step * 2, m_most);
    std::uniform_real_distribution<double> jitter(0.8, 1.0);
    // At least 1 ms, even when the cut rounds to zero.
    return std::chrono::milliseconds(
        std::max<std::int64_t>(1, static_cast<std::int64_t>(step.count() * jitter(m_random))));
}

} // namespace ta
