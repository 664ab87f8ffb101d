#pragma once
// How a step's answer reads: whether it passed, and else the reason the site gives.

#include <string>

namespace ta {

// An order or account step's reading of its answer: whether it passed, and else its reason.
struct StepResult {
    bool ok = false;
    std::string reason{}; // empty when the step passed, or when the answer gives none
};

} // namespace ta
