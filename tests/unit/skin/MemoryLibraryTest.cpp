/*
 * Builds small PE libraries in memory, loads them through MemoryLibrary and checks what the loader
 * did with them. Results are seen from three sides: the values that Call and GetExport return, the
 * calls which the image's own code makes back into the host functions here, and the page
 * permissions the kernel reports. The host functions append to global records, which the fixture
 * empties before each test, so a test can compare the whole sequence of calls. The 64-bit images
 * are executed, while the 32-bit ones are only mapped and read back.
 */
#include "skin/MemoryLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "MappedPages.h"
#include "PeImageBuilder.h"

namespace ta {
namespace {

using test::PeImageBuilder;
using test::PeKind;
namespace x64 = test::x64;

// What the image's code reported back through its imports.
struct EntryCall {
    // The tests expect the image's load address here, so a record also shows which of several
    // images made the call.
    std::uintptr_t module;
    // 1 stands for attach and 0 for detach, the values Windows passes to a library's entry point.
    std::uint32_t reason;
    std::uintptr_t reserved;
    // Lets EXPECT_EQ compare whole vectors of calls, which checks number, order and arguments at
    // once.
    bool operator==(const EntryCall&) const = default;
};
// These are globals because the image reaches the host through bare function addresses, with no
// way to pass a test object along.
std::vector<EntryCall> g_entryCalls;
std::vector<std::array<std::intptr_t, 10>> g_tenCalls;

// The image's code uses the Microsoft calling convention, so every host function needs ms_abi to
// find its arguments in the right registers. The entry stub leaves the argument registers alone
// before calling here, so these are exactly the three values the loader handed to the entry point.
__attribute__((ms_abi)) std::intptr_t RecordEntry(void* module, std::uint32_t reason,
                                                  void* reserved) {
    g_entryCalls.push_back({reinterpret_cast<std::uintptr_t>(module), reason,
                            reinterpret_cast<std::uintptr_t>(reserved)});
    return 0x5eed; // ignored: the entry point answers its own constant
}

__attribute__((ms_abi)) std::intptr_t Seven() {
    return 7;
}

// In this convention four arguments travel in registers and the other six on the stack. Ten
// parameters therefore exercise both paths, and the returned sum shows that the result comes back
// in full width.
__attribute__((ms_abi)) std::intptr_t RecordTen(std::intptr_t a, std::intptr_t b, std::intptr_t c,
                                                std::intptr_t d, std::intptr_t e, std::intptr_t f,
                                                std::intptr_t g, std::intptr_t h, std::intptr_t i,
                                                std::intptr_t j) {
    g_tenCalls.push_back({a, b, c, d, e, f, g, h, i, j});
    return a + b + c + d + e + f + g + h + i + j;
}

__attribute__((ms_abi)) std::intptr_t FiveByOrdinal() {
    return 500;
}

// Compared again after loading, to show that a type-0 relocation left these four bytes alone.
constexpr std::uint32_t kFiller = 0xa5a5a5a5;

// A 64-bit library with real code: an entry point reporting attach and detach, exports that
// answer constants, call imports or read a relocated pointer, and a forwarded export.
struct RunnableImage {
    std::vector<std::uint8_t> bytes;
    std::uint64_t preferredBase = 0;
    std::uint32_t target = 0; // a variable of the image
    std::uint32_t slot = 0;   // its absolute address, relocated
    std::uint32_t filler = 0; // a value a type-0 relocation entry points at
};

// An entryAnswer of 0 makes the entry point refuse the load. Data is added before code because the
// code for "Where" needs the slot's address when it is emitted. With AddData aligning to 8, target
// lies at kDataRva, slot at kDataRva + 8 and filler at kDataRva + 16.
RunnableImage MakeRunnableImage(std::uint32_t entryAnswer, std::uint64_t preferredBase) {
    RunnableImage made;
    made.preferredBase = preferredBase;
    PeImageBuilder image(PeKind::Pe32Plus, preferredBase);
    const std::array<std::uint8_t, 8> variable{1, 2, 3, 4, 5, 6, 7, 8};
    made.target = image.AddData(variable);
    // The slot initially holds preferredBase + target and carries a relocation, so it is right
    // only if the loader adds the distance the image was moved.
    made.slot = image.AddAbsolute(made.target);
    std::array<std::uint8_t, 4> filler{};
    std::memcpy(filler.data(), &kFiller, 4);
    made.filler = image.AddData(filler);
    image.AddRelocation(0, made.filler);

    image.SetEntryPoint(x64::EntryPoint(image, "host.dll", "RecordEntry", entryAnswer));
    // The order of these calls fixes the ordinals the tests use: Answer is 1, FromImport 2, Ten 3,
    // Where 4, ByOrdinalImport 5 and Forwarded 6. Inserting an export in between shifts those
    // after it.
    image.AddExport("Answer", x64::ReturnConstant(image, 42));
    image.AddExport("FromImport", x64::CallImportPlusOne(image, "host.dll", "Seven"));
    image.AddExport("Ten", x64::JumpToImport(image, "host.dll", "RecordTen"));
    image.AddExport("Where", x64::ReturnPointerAt(image, made.slot));
    // The library name differs in case from the "Host.DLL" registered in HostImports, so this
    // import resolves only if library names are matched without regard to case.
    image.AddExport("ByOrdinalImport", x64::JumpToImport(image, "HOST.dll", "#5"));
    image.AddForwarder("Forwarded", "other.Target");
    made.bytes = image.Build();
    return made;
}

// Covers every import of MakeRunnableImage, three by name and one by ordinal; leaving one out
// makes the load fail.
ImportTable HostImports() {
    ImportTable table;
    table.Add("host.dll", "RecordEntry", reinterpret_cast<const void*>(&RecordEntry));
    table.Add("host.dll", "Seven", reinterpret_cast<const void*>(&Seven));
    table.Add("host.dll", "RecordTen", reinterpret_cast<const void*>(&RecordTen));
    table.Add("Host.DLL", 5, reinterpret_cast<const void*>(&FiveByOrdinal));
    return table;
}

// Reads the mapped image rather than the file bytes. The copy avoids alignment and aliasing
// trouble, but the library must be loaded and the address readable, or the read faults.
template <typename T> T At(const MemoryLibrary& library, std::uint32_t rva) {
    T value;
    std::memcpy(&value, reinterpret_cast<const void*>(library.Base() + rva), sizeof(T));
    return value;
}

class MemoryLibraryTest : public ::testing::Test {
protected:
    // The records outlive a single test when several run in one process, so leftovers would break
    // the exact comparisons.
    void SetUp() override {
        g_entryCalls.clear();
        g_tenCalls.clear();
    }

    const ImportTable m_imports = HostImports();
    // Holds a pointer to m_imports, so the table has to live as long as these options are used.
    const LibraryLoadOptions m_options{.imports = &m_imports};
};

TEST_F(MemoryLibraryTest, AtThePreferredBaseRunsItsCodeAndDetachesOnUnload) {
    const RunnableImage made = MakeRunnableImage(1, test::FreeAddress());
    MemoryLibrary library;
    ASSERT_TRUE(library.LoadFromMemory(made.bytes, m_options));
    // An assertion, because the expectations below compute addresses from the preferred base.
    ASSERT_EQ(library.Base(), made.preferredBase);
    EXPECT_EQ(g_entryCalls, (std::vector<EntryCall>{{made.preferredBase, 1, 0}}));

    EXPECT_EQ(library.Call("Answer", {}), 42);
    // Seven answers 7 and the stub in the image adds one, so 8 proves that control went out to the
    // host and came back.
    EXPECT_EQ(library.Call("FromImport", {}), 8);
    EXPECT_EQ(library.Call("ByOrdinalImport", {}), 500);
    // Delta 0: the relocations were walked and changed nothing.
    EXPECT_EQ(library.Call("Where", {}),
              static_cast<std::intptr_t>(made.preferredBase + made.target));
    EXPECT_EQ(At<std::uint64_t>(library, made.slot), made.preferredBase + made.target);
    EXPECT_EQ(At<std::uint32_t>(library, made.filler), kFiller);

    // Unloading has to call the entry point with reason 0 while the image is still mapped, and
    // only then release the pages.
    EXPECT_TRUE(library.Unload());
    EXPECT_EQ(library.Base(), 0u);
    EXPECT_EQ(g_entryCalls,
              (std::vector<EntryCall>{{made.preferredBase, 1, 0}, {made.preferredBase, 0, 0}}));
    EXPECT_FALSE(test::PagePermissions(made.preferredBase));
    EXPECT_EQ(library.GetExport("Answer"), 0u);
    // A failed call is nullopt and not 0, since 0 is a value an export may legitimately return.
    EXPECT_EQ(library.Call("Answer", {}), std::nullopt);
}

// The second load finds the address occupied and must go elsewhere. The slot in the file holds
// preferredBase + target; adding second.Base() - preferredBase gives second.Base() + target, which
// "Where" returns.
TEST_F(MemoryLibraryTest, AtAMovedBaseTheRelocatedPointerFollowsTheImage) {
    const RunnableImage made = MakeRunnableImage(1, test::FreeAddress());
    MemoryLibrary first;
    MemoryLibrary second; // its preferred base is taken by the first
    ASSERT_TRUE(first.LoadFromMemory(made.bytes, m_options));
    ASSERT_TRUE(second.LoadFromMemory(made.bytes, m_options));
    ASSERT_NE(second.Base(), made.preferredBase);

    EXPECT_EQ(second.Call("Where", {}), static_cast<std::intptr_t>(second.Base() + made.target));
    // The bytes 1 to 8 read as one little-endian number. They have no relocation, so moving the
    // image must not alter them.
    EXPECT_EQ(At<std::uint64_t>(second, made.target), 0x0807060504030201u);
    EXPECT_EQ(At<std::uint32_t>(second, made.filler), kFiller); // type 0 is only a filler
    // The first image keeps its own pointer, so loading the same bytes twice does not share state
    // between the copies.
    EXPECT_EQ(first.Call("Where", {}), static_cast<std::intptr_t>(first.Base() + made.target));
    EXPECT_EQ(second.Call("FromImport", {}), 8);
}

TEST_F(MemoryLibraryTest, GenericCallerPassesUpToTenArgumentsInOrder) {
    const RunnableImage made = MakeRunnableImage(1, 0x180000000);
    MemoryLibrary library;
    ASSERT_TRUE(library.LoadFromMemory(made.bytes, m_options));

    // Negative values check sign handling, and 0x123456789ab needs more than 32 bits, so a
    // truncated argument would show up both in the record and in the sum.
    const std::array<std::intptr_t, 10> ten{1, -2, 3, 0x123456789ab, 5, 6, -7, 8, 9, 1000};
    EXPECT_EQ(library.Call("Ten", ten), 1 - 2 + 3 + 0x123456789ab + 5 + 6 - 7 + 8 + 9 + 1000);
    const std::array<std::intptr_t, 3> three{11, 12, 13};
    EXPECT_EQ(library.Call("Ten", three), 36);
    ASSERT_EQ(g_tenCalls.size(), 2u);
    EXPECT_EQ(g_tenCalls[0], ten);
    // Missing arguments arrive as zeros: the three given values are followed by seven zeros, and
    // the sum stays 11 + 12 + 13 = 36.
    EXPECT_EQ(g_tenCalls[1], (std::array<std::intptr_t, 10>{11, 12, 13}));

    const std::array<std::intptr_t, 11> eleven{};
    // Eleven arguments are too many. The call is refused outright, and the unchanged record count
    // below shows it was not made with a shortened list.
    EXPECT_EQ(library.Call("Ten", eleven), std::nullopt);
    EXPECT_EQ(library.Call("Missing", three), std::nullopt);
    EXPECT_EQ(g_tenCalls.size(), 2u);
}

TEST_F(MemoryLibraryTest, ExportsByExactNameOrDecimalOrdinal) {
    const RunnableImage made = MakeRunnableImage(1, 0x180000000);
    MemoryLibrary library;
    ASSERT_TRUE(library.LoadFromMemory(made.bytes, m_options));
    const std::uintptr_t answer = library.GetExport("Answer");
    ASSERT_NE(answer, 0u);
    // The address must lie inside the mapped image, so neither a bare RVA nor a host address would
    // pass.
    EXPECT_GT(answer, library.Base());
    EXPECT_LT(answer, library.Base() + library.Size());

    // Ordinals count from the ordinal base (1) in the order the exports were added.
    const struct {
        std::string_view name;
        // 0 means the lookup must find nothing.
        std::uintptr_t expected;
    } cases[] = {
        {"answer", 0},
        {"ANSWER", 0},
        {"Answer ", 0},
        {"", 0},
        {"1", answer},
        {"2", library.GetExport("FromImport")},
        {"5", library.GetExport("ByOrdinalImport")},
        {"0", 0},
        {"7", 0},
        {"01", 0},
        {"+1", 0},
        {"4294967297", 0},
    };
    // Names match exactly, including case and trailing space. With six exports, ordinals 0 and 7
    // are just outside the range, and "01" and "+1" are not accepted as spellings of 1. 4294967297
    // is 2^32 + 1, which would wrap to ordinal 1 if it were cut to 32 bits.
    for (const auto& c : cases)
        EXPECT_EQ(library.GetExport(c.name), c.expected) << '"' << c.name << '"';
    // Without this, the row for "2" would also pass if both lookups had returned 0.
    EXPECT_NE(library.GetExport("2"), 0u);

    // A forwarded export answers the address of its forwarding text, like any other entry.
    const std::uintptr_t forwarded = library.GetExport("Forwarded");
    // The text is read through this pointer next, so a null must stop the test here.
    ASSERT_NE(forwarded, 0u);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(forwarded)), "other.Target");
    EXPECT_EQ(library.GetExport("6"), forwarded);
}

TEST_F(MemoryLibraryTest, EachSectionGetsTheAccessItAsksFor) {
    const RunnableImage made = MakeRunnableImage(1, 0x180000000);
    MemoryLibrary library;
    ASSERT_TRUE(library.LoadFromMemory(made.bytes, m_options));
    const std::uintptr_t base = library.Base();
    EXPECT_EQ(test::PagePermissions(base), "r--p");
    EXPECT_EQ(test::PagePermissions(base + PeImageBuilder::kTextRva), "r-xp");
    // The loader writes resolved imports into this section, yet it must end up read-only, so
    // protection has to be applied after the imports are filled in.
    EXPECT_EQ(test::PagePermissions(base + PeImageBuilder::kRdataRva), "r--p");
    EXPECT_EQ(test::PagePermissions(base + PeImageBuilder::kDataRva), "rw-p");
    EXPECT_EQ(test::PagePermissions(base + PeImageBuilder::kRelocRva), "r--p");
}

// An entry point that returns 0 turns the load into a failure, and the object must then look as if
// nothing had been loaded.
TEST_F(MemoryLibraryTest, EntryPointAnsweringZeroLeavesNothingMapped) {
    const RunnableImage made = MakeRunnableImage(0, test::FreeAddress());
    MemoryLibrary library;
    EXPECT_FALSE(library.LoadFromMemory(made.bytes, m_options));
    EXPECT_EQ(library.Base(), 0u);
    EXPECT_EQ(library.GetExport("Answer"), 0u);
    // Attached, refused, detached once, freed.
    EXPECT_EQ(g_entryCalls,
              (std::vector<EntryCall>{{made.preferredBase, 1, 0}, {made.preferredBase, 0, 0}}));
    EXPECT_FALSE(test::PagePermissions(made.preferredBase));
    // Unloading an empty library succeeds and does not send a second detach.
    EXPECT_TRUE(library.Unload());
    EXPECT_EQ(g_entryCalls.size(), 2u);
}

TEST_F(MemoryLibraryTest, LoadingAgainDetachesTheImageHeldBefore) {
    const RunnableImage one = MakeRunnableImage(1, test::FreeAddress());
    MemoryLibrary library;
    ASSERT_TRUE(library.LoadFromMemory(one.bytes, m_options));
    // The first image is still mapped here; FreeAddress moves on with each call, so the two get
    // different preferred bases.
    const RunnableImage two = MakeRunnableImage(1, test::FreeAddress());
    ASSERT_TRUE(library.LoadFromMemory(two.bytes, m_options));
    // The old image is detached before the new one is attached.
    EXPECT_EQ(g_entryCalls, (std::vector<EntryCall>{{one.preferredBase, 1, 0},
                                                    {one.preferredBase, 0, 0},
                                                    {two.preferredBase, 1, 0}}));
    EXPECT_FALSE(test::PagePermissions(one.preferredBase));
}

TEST_F(MemoryLibraryTest, AnImportNotInTheTableRefusesTheImageBeforeItRuns) {
    const RunnableImage made = MakeRunnableImage(1, test::FreeAddress());
    ImportTable noSeven;
    noSeven.Add("host.dll", "RecordEntry", reinterpret_cast<const void*>(&RecordEntry));
    noSeven.Add("host.dll", "RecordTen", reinterpret_cast<const void*>(&RecordTen));
    noSeven.Add("host.dll", 5, reinterpret_cast<const void*>(&FiveByOrdinal));
    // Here "Seven" is added properly and then again as null under the same name; the load must be
    // refused despite the earlier entry.
    ImportTable nullSeven = noSeven;
    nullSeven.Add("host.dll", "Seven", reinterpret_cast<const void*>(&Seven));
    nullSeven.Add("host.dll", "Seven", nullptr);
    // The function name alone is not enough: "Seven" is present, but under a different library.
    ImportTable otherLibrary;
    otherLibrary.Add("other.dll", "Seven", reinterpret_cast<const void*>(&Seven));
    ImportTable seven; // "#5" missing
    seven.Add("host.dll", "RecordEntry", reinterpret_cast<const void*>(&RecordEntry));
    seven.Add("host.dll", "Seven", reinterpret_cast<const void*>(&Seven));
    seven.Add("host.dll", "RecordTen", reinterpret_cast<const void*>(&RecordTen));

    const std::array<const ImportTable*, 5> tables{&noSeven, &nullSeven, &otherLibrary, &seven,
                                                   nullptr};
    for (const ImportTable* table : tables) {
        MemoryLibrary library;
        EXPECT_FALSE(library.LoadFromMemory(made.bytes, {.imports = table}));
        EXPECT_EQ(library.Base(), 0u);
        EXPECT_FALSE(test::PagePermissions(made.preferredBase));
    }
    // Three of the tables do provide RecordEntry, so an entry point that ran would have left a
    // record.
    EXPECT_TRUE(g_entryCalls.empty());
}

// With runCode off, exports can still be looked up, but neither the entry point nor Call may
// execute anything, and unloading sends no detach.
TEST_F(MemoryLibraryTest, MappedOnlyRunsNothingOfTheImage) {
    const RunnableImage made = MakeRunnableImage(1, 0x180000000);
    MemoryLibrary library;
    ASSERT_TRUE(library.LoadFromMemory(made.bytes, {.imports = &m_imports, .runCode = false}));
    EXPECT_NE(library.GetExport("Answer"), 0u);
    EXPECT_EQ(library.Call("Answer", {}), std::nullopt);
    EXPECT_TRUE(library.Unload());
    EXPECT_TRUE(g_entryCalls.empty());
}

// 32-bit images: mapped and checked, never run on this machine.
struct Pe32Image {
    std::vector<std::uint8_t> bytes;
    std::uint32_t target = 0;
    std::uint32_t slot = 0;
    std::uint32_t filler = 0;
    std::uint32_t importSlot = 0;
};

// The 32-bit counterpart of MakeRunnableImage, with 4-byte pointers. Here() is read before each
// Emit, so the entry point and the exports refer to the bytes that follow.
Pe32Image MakePe32Image(std::uint64_t preferredBase) {
    Pe32Image made;
    PeImageBuilder image(PeKind::Pe32, preferredBase);
    const std::array<std::uint8_t, 4> variable{9, 9, 9, 9};
    made.target = image.AddData(variable);
    made.slot = image.AddAbsolute(made.target);
    std::array<std::uint8_t, 4> filler{};
    std::memcpy(filler.data(), &kFiller, 4);
    made.filler = image.AddData(filler);
    image.AddRelocation(0, made.filler);
    // Code that must never run here: int3.
    image.SetEntryPoint(image.Here());
    image.Emit({0xcc, 0xcc, 0xcc, 0xcc});
    image.AddExport("SkinH_SetAero", image.Here());
    image.Emit({0xcc});
    image.AddExport("Other", image.Here());
    image.Emit({0xff, 0x25}).EmitImportSlot("kernel32.dll", "Sleep");
    // No code uses this import; it only places an ordinal entry in the address table next to the
    // named one.
    image.AddImport("kernel32.dll", "#17");
    made.bytes = image.Build();
    return made;
}

TEST_F(MemoryLibraryTest, ImageOfAnotherProcessorIsRefusedBeforeItsEntryPointRuns) {
    const Pe32Image made = MakePe32Image(test::FreeAddress(true));
    ImportTable kernel;
    // These addresses are mere markers that get written into the address table and are never
    // called.
    kernel.Add("KERNEL32.DLL", "Sleep", reinterpret_cast<const void*>(0x1234));
    kernel.Add("kernel32.dll", 17, reinterpret_cast<const void*>(0x5678));
    MemoryLibrary library;
    // Code is allowed to run by these options, so the refusal comes from the image's processor
    // type. The imports are all present and cannot be the cause.
    EXPECT_FALSE(library.LoadFromMemory(made.bytes, {.imports = &kernel})); // int3 never hit
    EXPECT_EQ(library.Base(), 0u);
}

TEST_F(MemoryLibraryTest, Pe32RelocationsImportsAndExports) {
    const std::uint64_t preferred = test::FreeAddress(true);
    const Pe32Image made = MakePe32Image(preferred);
    ImportTable kernel;
    kernel.Add("KERNEL32.DLL", "Sleep", reinterpret_cast<const void*>(0x1234));
    kernel.Add("kernel32.dll", 17, reinterpret_cast<const void*>(0x5678));
    const LibraryLoadOptions mapOnly{.imports = &kernel, .runCode = false};

    MemoryLibrary first;
    ASSERT_TRUE(first.LoadFromMemory(made.bytes, mapOnly));
    ASSERT_EQ(first.Base(), preferred);
    EXPECT_EQ(At<std::uint32_t>(first, made.slot), preferred + made.target);
    EXPECT_EQ(At<std::uint32_t>(first, made.filler), kFiller);

    MemoryLibrary second;
    ASSERT_TRUE(second.LoadFromMemory(made.bytes, mapOnly));
    // The first library still holds the preferred address, which forces the second one to be
    // relocated.
    ASSERT_NE(second.Base(), preferred);
    ASSERT_LT(second.Base(), 1ull << 32); // 32-bit pointers: mapped low
    EXPECT_EQ(At<std::uint32_t>(second, made.slot), second.Base() + made.target);
    EXPECT_EQ(At<std::uint32_t>(second, made.filler), kFiller);

    // The two imports, by name and by ordinal, in the 4-byte address table.
    std::vector<std::uint32_t> table;
    // Scans all of .rdata in 4-byte steps, so the test need not know where the builder placed the
    // address table.
    for (std::uint32_t rva = PeImageBuilder::kRdataRva; rva < PeImageBuilder::kDataRva; rva += 4)
        table.push_back(At<std::uint32_t>(second, rva));
    EXPECT_NE(std::find(table.begin(), table.end(), 0x1234u), table.end());
    EXPECT_NE(std::find(table.begin(), table.end(), 0x5678u), table.end());

    const std::uintptr_t aero = second.GetExport("SkinH_SetAero");
    EXPECT_NE(aero, 0u);
    EXPECT_EQ(second.GetExport("skinh_setaero"), 0u);
    EXPECT_EQ(second.GetExport("SKINH_SETAERO"), 0u);
    EXPECT_EQ(second.GetExport("1"), aero);
    EXPECT_EQ(second.GetExport("2"), second.GetExport("Other"));
    // Only two exports exist, so ordinal 3 is one past the end.
    EXPECT_EQ(second.GetExport("3"), 0u);
}

} // namespace
} // namespace ta
