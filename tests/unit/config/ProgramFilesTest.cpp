// Where the programs look for what the package ships: beside the installed program, and in the
// build folder only when they run from it.
#include "config/ProgramFiles.h"

#include <gtest/gtest.h>

namespace ta {
namespace {

TEST(ProgramFiles, InstalledPlaceIsRelativeToTheProgram) {
    EXPECT_EQ(ShippedFileCandidates("/usr/bin", "share/x/list.txt", "/b/list.txt", "/b"),
              std::vector<std::string>{"/usr/share/x/list.txt"});
    // An unpacked package: the same layout under any folder.
    EXPECT_EQ(ShippedFileCandidates("/tmp/root/usr/bin/", "lib/x/site", "", ""),
              std::vector<std::string>{"/tmp/root/usr/lib/x/site"});
    EXPECT_TRUE(ShippedFileCandidates("", "share/x/list.txt", "/b/list.txt", "/b").empty());
}

TEST(ProgramFiles, BuildCopyOnlyForAProgramInsideTheBuildFolder) {
    struct Case {
        const char* programDir;
        bool withBuildCopy;
    };
    const Case cases[] = {
        {"/src/build/ci/src/app", true},
        {"/src/build/ci", true},
        {"/src/build/ci/../ci/src/cli", true},
        {"/src/build/ci2/src/app", false}, // a neighbour whose name starts the same
        {"/src/build", false},
        {"/usr/bin", false},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> found = ShippedFileCandidates(
            c.programDir, "share/x/list.txt", "/src/build/ci/list.txt", "/src/build/ci");
        ASSERT_FALSE(found.empty()) << c.programDir;
        EXPECT_EQ(found.size() == 2 && found[1] == "/src/build/ci/list.txt", c.withBuildCopy)
            << c.programDir;
    }
}

TEST(ProgramFiles, ThisBuildsProgramsFindTheBuildFolderCopies) {
    const std::string app = std::string(TA_BUILD_DIR) + "/src/app";
    const std::vector<std::string> stations = StationListCandidates(app);
    ASSERT_EQ(stations.size(), 2u);
    EXPECT_EQ(stations[1], std::string(TA_BUILD_DIR) + "/share/ticket-assistant/stations.txt");
    EXPECT_EQ(StationListCandidates("/usr/bin"),
              std::vector<std::string>{"/usr/share/ticket-assistant/stations.txt"});
    EXPECT_EQ(PracticeSiteCandidates("/usr/bin").front(), "/usr/lib/ticket-assistant/sitesim");
}

} // namespace
} // namespace ta
