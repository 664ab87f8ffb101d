#include "skin/ImageCall.h"

#include <array>
#include <cstdlib>

#include "skin/PeImage.h"

// Hand-made code carries no type signature for the checker of indirect calls to look for.
#if defined(__clang__)
#define TA_NO_FUNCTION_SANITIZER __attribute__((no_sanitize("function")))
#else
#define TA_NO_FUNCTION_SANITIZER
#endif

namespace ta {

#if defined(__x86_64__)

namespace {

using Word = std::intptr_t;
// Ten arguments always: in the Microsoft convention the caller owns the stack area of the
// arguments, so a callee that takes fewer simply never looks at the rest.
using TenArguments = Word(__attribute__((ms_abi)) *)(Word, Word, Word, Word, Word, Word, Word, Word,
                                                     Word, Word);
using EntryPoint = int(__attribute__((ms_abi)) *)(void*, std::uint32_t, void*);

} // namespace

std::uint16_t NativeImageMachine() {
    return pe::kMachineAmd64;
}

TA_NO_FUNCTION_SANITIZER std::intptr_t CallImageFunction(std::uintptr_t address,
                                                         std::span<const std::intptr_t> args) {
    if (args.size() > kMaxImageCallArguments)
        std::abort();
    std::array<Word, kMaxImageCallArguments> a{};
    for (std::size_t i = 0; i < args.size(); ++i)
        a[i] = args[i];
    const auto function = reinterpret_cast<TenArguments>(address);
    return function(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
}

TA_NO_FUNCTION_SANITIZER bool CallImageEntryPoint(std::uintptr_t address, std::uintptr_t base,
                                                  std::uint32_t reason) {
    const auto entry = reinterpret_cast<EntryPoint>(address);
    return entry(reinterpret_cast<void*>(base), reason, nullptr) != 0;
}

#else

// No caller for other processors: their images are only ever mapped, never run.
std::uint16_t NativeImageMachine() {
    return 0;
}

std::intptr_t CallImageFunction(std::uintptr_t, std::span<const std::intptr_t>) {
    std::abort();
}

bool CallImageEntryPoint(std::uintptr_t, std::uintptr_t, std::uint32_t) {
    std::abort();
}

#endif

} // namespace ta
