#pragma once
// Waits after the site pushed back: 1 s, 2 s, 4 s … at most 60 s, each shortened by up to a fifth
// at random so that clients blocked together do not come back together.

#include <chrono>
#include <cstdint>
#include <random>

namespace ta {

class Backoff {
public:
    explicit Backoff(std::chrono::milliseconds first = std::chrono::seconds(1),
                     std::chrono::milliseconds most = std::chrono::seconds(60),
                     std::uint32_t seed = std::random_device{}());

    // The wait before the next try, and the step after it doubled.
    std::chrono::milliseconds Next();
    // The site answered again: the next pushback starts at the first step.
    void Reset() { m_step = m_first; }

private:
    std::chrono::milliseconds m_first;
    std::chrono::milliseconds m_most;
    std::chrono::milliseconds m_step;
    std::minstd_rand m_random;
};

} // namespace ta
