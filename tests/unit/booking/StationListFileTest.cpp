// Reading the station list file: the first usable candidate wins, and a failure names every file
// tried with its reason.
#include "booking/StationListFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace ta {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder named after the process id, so test processes running side by side do
// not share files. The destructor removes it with everything in it.
class StationListFileTest : public ::testing::Test {
protected:
    StationListFileTest() {
        m_dir = fs::temp_directory_path() / ("ta-stations-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    ~StationListFileTest() override { fs::remove_all(m_dir); }

    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // before its path is returned.
    std::string Write(const std::string& name, const std::string& text) {
        const fs::path path = m_dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    fs::path m_dir;
};

TEST_F(StationListFileTest, FirstFileWithStationsWins) {
    const std::string empty = Write("empty.txt", "");
    const std::string one = Write("one.txt", "bjn|北京南|VNP|beijingnan|bjn|0");
    const std::string two = Write("two.txt", "shh|上海|SHH|shanghai|sh|0\r\nbjn|北京南|VNP|x|y|1");
    // The first two candidates fail in different ways, one absent and one empty. The single record
    // checked below shows that the list after the winner is not merged in.
    const StationListLoad load =
        LoadStationList({(m_dir / "missing.txt").string(), empty, one, two});
    // Failures before the winning file leave no trace in error, so callers can test it alone.
    EXPECT_TRUE(load.error.empty()) << load.error;
    EXPECT_EQ(load.path, one);
    ASSERT_EQ(load.table.Size(), 1u);
    EXPECT_EQ(load.table.NameOf("VNP"), "北京南");
    EXPECT_EQ(load.table.Search("bjn", StationSearchMode::Pinyin),
              std::vector<std::string>{"北京南|VNP"});
}

TEST_F(StationListFileTest, FailureNamesEveryFileAndWhy) {
    const std::string missing = (m_dir / "missing.txt").string();
    const std::string junk = Write("junk.txt", "not a station list\r\n");
    const std::string folder = m_dir.string();
    // Each candidate fails for its own reason, and the message lists them in the order tried. On
    // Linux a folder can be opened and fails only when read, so that step has to report its error
    // too.
    const StationListLoad load = LoadStationList({missing, junk, folder});
    EXPECT_EQ(load.table.Size(), 0u);
    EXPECT_TRUE(load.path.empty());
    EXPECT_EQ(load.error, "cannot read the station list: " + missing +
                              " (No such file or directory); " + junk +
                              " (no station lines in it); " + folder + " (Is a directory)");
    EXPECT_EQ(LoadStationList({}).error, "cannot read the station list: no file to read");
}

TEST_F(StationListFileTest, ShippedListIsTheCompiledInOne) {
    // The file the package ships and the copy tests use come from the same source.
    const StationListLoad load = LoadStationList({TA_STATION_LIST_FILE});
    ASSERT_TRUE(load.error.empty()) << load.error;
    // Equal sizes are asserted first because back() on an empty list is undefined.
    ASSERT_EQ(load.table.Size(), StationTable::BuiltIn().Size());
    EXPECT_EQ(load.table.Records().back().name, StationTable::BuiltIn().Records().back().name);
}

} // namespace
} // namespace ta
