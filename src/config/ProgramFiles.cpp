/*
 * Works out where a shipped file may lie, starting from the folder of the running program. That
 * folder goes into the two named lookups, which hand a relative path and this build's macros to
 * one shared function. The installed place comes before the build's copy, and nothing here checks
 * that either exists.
 */
#include "config/ProgramFiles.h"

#include <filesystem>
#include <system_error>

namespace ta {

namespace {

namespace fs = std::filesystem;

bool Inside(const fs::path& path, const fs::path& folder) {
    // Both with a trailing separator, so that /x/build2 is not inside /x/build.
    const std::string p = (path / "").lexically_normal().string();
    // An empty `folder` stays empty here and would be a prefix of any path, so the caller rules it
    // out first.
    const std::string f = (folder / "").lexically_normal().string();
    return p.starts_with(f);
}

} // namespace

std::string ProgramDirectory() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.parent_path().string();
}

std::vector<std::string> ShippedFileCandidates(std::string_view programDir,
                                               std::string_view installed, std::string_view built,
                                               std::string_view buildDir) {
    std::vector<std::string> candidates;
    // Without a folder the path would be taken from the working directory, so there are no
    // candidates.
    if (programDir.empty())
        return candidates;
    const fs::path dir(programDir);
    // /opt/x/bin with share/y gives /opt/x/share/y.
    candidates.push_back((dir / ".." / installed).lexically_normal().string());
    if (!built.empty() && !buildDir.empty() && Inside(dir, fs::path(buildDir)))
        candidates.emplace_back(built);
    return candidates;
}

std::vector<std::string> StationListCandidates(std::string_view programDir) {
#ifdef TA_BUILD_STATION_LIST
    return ShippedFileCandidates(programDir, "share/ticket-assistant/stations.txt",
                                 TA_BUILD_STATION_LIST, TA_BUILD_DIR);
#else
    return ShippedFileCandidates(programDir, "share/ticket-assistant/stations.txt", {}, {});
#endif
}

std::vector<std::string> PracticeSiteCandidates(std::string_view programDir) {
#ifdef TA_BUILD_SITESIM
    return ShippedFileCandidates(programDir, "lib/ticket-assistant/sitesim", TA_BUILD_SITESIM,
                                 TA_BUILD_DIR);
#else
    return ShippedFileCandidates(programDir, "lib/ticket-assistant/sitesim", {}, {});
#endif
}

} // namespace ta
