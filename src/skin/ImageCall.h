#pragma once
// Calls into the code of a mapped library image, in the calling convention such images use.

#include <cstddef>
#include <cstdint>
#include <span>

namespace ta {

inline constexpr std::size_t kMaxImageCallArguments = 10;

// The image machine type whose code this process can run (0 when none).
std::uint16_t NativeImageMachine();

// Calls the function at `address` with up to ten integer arguments and returns its answer. On
// x86-64 the Microsoft convention: four in registers, the rest on the stack, the caller restoring
// the stack itself. Only for images of NativeImageMachine(); more than ten arguments is a misuse.
std::intptr_t CallImageFunction(std::uintptr_t address, std::span<const std::intptr_t> args);

// Calls an entry point with the image base as module handle, `reason` and a null third argument;
// true when it answers non-zero.
bool CallImageEntryPoint(std::uintptr_t address, std::uintptr_t base, std::uint32_t reason);

} // namespace ta
