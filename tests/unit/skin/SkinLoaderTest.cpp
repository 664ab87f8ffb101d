/*
 * Runs SkinLoader on library images built in memory and checks which of their exports it calls, in
 * what order and with what arguments. A call goes from ApplySkin to an export of the mapped image,
 * through that export's jump to the import supplied by m_imports, and ends in a recorder here that
 * appends to g_calls. All tests share that one list, so it is emptied before each test and again
 * where one test applies the skin twice.
 */
#include "skin/SkinLoader.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "PeImageBuilder.h"

namespace ta {
namespace {

using test::PeImageBuilder;
using test::PeKind;
using Arguments = std::array<std::intptr_t, 10>;

struct EngineCall {
    std::string function;
    // A shorter expected list is padded with zeros: {1} stands for 1 followed by nine zeros, and
    // all ten are compared.
    Arguments args;
    bool operator==(const EngineCall&) const = default;
};
std::vector<EngineCall> g_calls;

// The name is a template argument, so every import gets its own function that knows what it is
// called. ms_abi is needed because the image's code passes arguments by the Microsoft convention.
template <const char* kName>
__attribute__((ms_abi)) std::intptr_t
Record(std::intptr_t a, std::intptr_t b, std::intptr_t c, std::intptr_t d, std::intptr_t e,
       std::intptr_t f, std::intptr_t g, std::intptr_t h, std::intptr_t i, std::intptr_t j) {
    g_calls.push_back({kName, {a, b, c, d, e, f, g, h, i, j}});
    return 0;
}

constexpr char kAttachRes[] = "SkinH_AttachRes";
constexpr char kAdjustAero[] = "SkinH_AdjustAero";
constexpr char kSetAero[] = "SkinH_SetAero";

// Library and function names must equal those EngineImage gives to JumpToImport.
ImportTable EngineImports() {
    ImportTable table;
    table.Add("engine.dll", kAttachRes, reinterpret_cast<const void*>(&Record<kAttachRes>));
    table.Add("engine.dll", kAdjustAero, reinterpret_cast<const void*>(&Record<kAdjustAero>));
    table.Add("engine.dll", kSetAero, reinterpret_cast<const void*>(&Record<kSetAero>));
    return table;
}

// A library whose exports hand their arguments, untouched, to the recorders above.
std::vector<std::uint8_t> EngineImage(const std::vector<std::string>& exports) {
    PeImageBuilder image(PeKind::Pe32Plus, 0x10000000);
    for (const std::string& name : exports)
        image.AddExport(name, test::x64::JumpToImport(image, "engine.dll", name));
    // Present in every image but answered inside it, so a call to it would leave no entry in
    // g_calls.
    image.AddExport("SkinH_Detach", test::x64::ReturnConstant(image, 1));
    return image.Build();
}

class SkinLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }

    const ImportTable m_imports = EngineImports();
    const std::vector<std::uint8_t> m_skinData = std::vector<std::uint8_t>(4038, 0x5a);
};

TEST_F(SkinLoaderTest, AttachesTheSkinDataThenSwitchesOnTheAeroEffect) {
    const auto library = EngineImage({kAttachRes, kAdjustAero, kSetAero});
    SkinLoader loader;
    ASSERT_TRUE(loader.MapLibrary(library, m_skinData, &m_imports));
    loader.ApplySkin();
    // The address itself is compared, so the engine must receive the caller's buffer and not a
    // copy.
    const auto data =
        static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(m_skinData.data()));
    EXPECT_EQ(g_calls, (std::vector<EngineCall>{
                           {kAttachRes, {data, 4038, 0, 0, 0, 0}},
                           {kAdjustAero, {255, 0, 0, 6, 0, 0, 0, 0, 0}},
                           {kSetAero, {1}},
                       }));

    g_calls.clear();
    loader.ApplySkin(3);
    ASSERT_EQ(g_calls.size(), 3u);
    // Only the fourth argument follows the parameter: 6 by default, 3 here.
    EXPECT_EQ(g_calls[1], (EngineCall{kAdjustAero, {255, 0, 0, 3, 0, 0, 0, 0, 0}}));
}

// A missing export is no reason to refuse the library; its call is just left out.
TEST_F(SkinLoaderTest, CallsOnlyTheFunctionsTheLibraryExports) {
    const auto library = EngineImage({kSetAero});
    SkinLoader loader;
    ASSERT_TRUE(loader.MapLibrary(library, m_skinData, &m_imports));
    loader.ApplySkin();
    EXPECT_EQ(g_calls, (std::vector<EngineCall>{{kSetAero, {1}}}));
}

TEST_F(SkinLoaderTest, WithoutALibraryNothingIsMappedOrCalled) {
    SkinLoader loader;
    EXPECT_FALSE(loader.MapLibrary({}, m_skinData, &m_imports));
    loader.ApplySkin();
    EXPECT_EQ(loader.Library().Base(), 0u);

    // A library the loader refuses leaves the same state.
    auto broken = EngineImage({kAttachRes, kAdjustAero, kSetAero});
    // Spoils the second byte of the "MZ" signature that opens the image.
    broken[1] = 'X';
    EXPECT_FALSE(loader.MapLibrary(broken, m_skinData, &m_imports));
    loader.ApplySkin();
    EXPECT_EQ(loader.Library().Base(), 0u);
    EXPECT_TRUE(g_calls.empty());
}

} // namespace
} // namespace ta
