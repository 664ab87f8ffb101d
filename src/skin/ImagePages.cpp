#include "skin/ImagePages.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace ta {

#ifdef _WIN32

std::size_t ImagePageSize() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

std::uint8_t* ReserveImagePages(std::size_t size, std::uint64_t preferred, bool /*below4GiB*/) {
    void* at = VirtualAlloc(reinterpret_cast<void*>(static_cast<std::uintptr_t>(preferred)), size,
                            MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (at == nullptr)
        at = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    return static_cast<std::uint8_t*>(at);
}

bool ProtectImagePages(std::uint8_t* at, std::size_t size, bool write, bool execute) {
    const DWORD access = execute ? (write ? PAGE_EXECUTE_READWRITE : PAGE_EXECUTE_READ)
                                 : (write ? PAGE_READWRITE : PAGE_READONLY);
    DWORD old = 0;
    return VirtualProtect(at, size, access, &old) != 0;
}

bool FreeImagePages(std::uint8_t* base, std::size_t /*size*/) {
    return VirtualFree(base, 0, MEM_RELEASE) != 0;
}

#else

std::size_t ImagePageSize() {
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::uint8_t* ReserveImagePages(std::size_t size, std::uint64_t preferred, bool below4GiB) {
    constexpr int kProt = PROT_READ | PROT_WRITE;
    constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS;
    if (preferred != 0 && preferred % ImagePageSize() == 0 && preferred <= UINTPTR_MAX - size) {
        // Never replaces what is mapped there already.
        void* at = mmap(reinterpret_cast<void*>(static_cast<std::uintptr_t>(preferred)), size,
                        kProt, kFlags | MAP_FIXED_NOREPLACE, -1, 0);
        if (at != MAP_FAILED)
            return static_cast<std::uint8_t*>(at);
    }
#ifdef MAP_32BIT
    if (below4GiB) {
        void* at = mmap(nullptr, size, kProt, kFlags | MAP_32BIT, -1, 0);
        if (at != MAP_FAILED)
            return static_cast<std::uint8_t*>(at);
    }
#else
    (void)below4GiB;
#endif
    void* at = mmap(nullptr, size, kProt, kFlags, -1, 0);
    return at == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(at);
}

bool ProtectImagePages(std::uint8_t* at, std::size_t size, bool write, bool execute) {
    const int prot = PROT_READ | (write ? PROT_WRITE : 0) | (execute ? PROT_EXEC : 0);
    return mprotect(at, size, prot) == 0;
}

bool FreeImagePages(std::uint8_t* base, std::size_t size) {
    return munmap(base, size) == 0;
}

#endif

} // namespace ta
