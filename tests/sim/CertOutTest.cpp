// --cert-out makes a new file and nothing else: a file already there, or a symbolic link planted
// at the path, stops the start and is left as it was.
#include "SimServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace ta::test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CertOutTest : public ::testing::Test {
protected:
    CertOutTest() {
        m_dir = fs::temp_directory_path() / ("ta-cert-out-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    ~CertOutTest() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

TEST_F(CertOutTest, WritesANewFileOnly) {
    const fs::path fresh = m_dir / "new.pem";
    {
        SimServer sim({"--https", "--cert-out", fresh.string()});
        ASSERT_TRUE(sim.Ok());
        EXPECT_TRUE(ReadAll(fresh).starts_with("-----BEGIN CERTIFICATE-----"));
    }

    const fs::path victim = m_dir / "traveller-file";
    std::ofstream(victim) << "the traveller's own file\n";
    const fs::path link = m_dir / "link.pem";
    fs::create_symlink(victim, link);
    const fs::path dangling = m_dir / "dangling.pem";
    fs::create_symlink(m_dir / "not-yet", dangling);
    for (const fs::path& path : {victim, link, dangling}) {
        SCOPED_TRACE(path.string());
        SimServer sim({"--https", "--cert-out", path.string()});
        EXPECT_FALSE(sim.Ok());
    }
    EXPECT_EQ(ReadAll(victim), "the traveller's own file\n");
    EXPECT_FALSE(fs::exists(m_dir / "not-yet"));
}

} // namespace
} // namespace ta::test
