// Preloaded (LD_PRELOAD) into the quick-exit test: a name lookup of kSlowHost takes 30 s, as a
// lookup does when the name server does not answer. Every other lookup goes through as usual.
#include <dlfcn.h>
#include <netdb.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {
constexpr const char* kSlowHost = "slow-lookup.test";
std::atomic<int> g_started{0};
std::atomic<int> g_finished{0};
} // namespace

extern "C" {

int ta_slow_lookups_started() {
    return g_started.load();
}

int ta_slow_lookups_finished() {
    return g_finished.load();
}

int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node != nullptr && std::strcmp(node, kSlowHost) == 0) {
        ++g_started;
        for (int i = 0; i < 300; ++i) {
            usleep(100 * 1000);
        }
        ++g_finished;
        return EAI_NONAME;
    }
    return real(node, service, hints, result);
}

} // extern "C"
