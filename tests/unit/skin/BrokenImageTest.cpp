// Blocks broken on purpose: each is refused, never read out of bounds, and leaves nothing mapped.
#include "skin/MemoryLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "MappedPages.h"
#include "PeImageBuilder.h"

namespace ta {
namespace {

using test::PeImageBuilder;
using test::PeKind;
using test::Put16;
using test::Put32;
using Image = std::vector<std::uint8_t>;

// Copies the bytes because a field's offset need not be aligned for a 32-bit read. The offset is
// not checked, so callers must stay inside the image.
std::uint32_t Get32(const Image& image, std::size_t offset) {
    std::uint32_t value;
    std::memcpy(&value, image.data() + offset, 4);
    return value;
}

struct Layout {
    std::uint32_t optional; // optional header
    std::uint32_t directories;
    std::uint32_t sections; // section table
};

// The fixed part of the optional header takes 96 bytes in PE32 and 112 in PE32+. Sixteen
// directories of 8 bytes follow, 128 in all, which puts the section table at 224 or 240.
Layout LayoutOf(PeKind kind) {
    const bool wide = kind == PeKind::Pe32Plus;
    const std::uint32_t optional = PeImageBuilder::kOptionalHeader;
    return {optional, optional + (wide ? 112u : 96u), optional + (wide ? 240u : 224u)};
}

// The file offset of an address of the image (the builder's sections map one to one).
std::uint32_t FileOffset(const Image& image, PeKind kind, std::uint32_t rva) {
    const Layout layout = LayoutOf(kind);
    // Reads the low byte of the 16-bit section count, which is enough for fewer than 256 sections.
    const std::uint16_t count = image[PeImageBuilder::kFileHeader + 2];
    for (std::uint32_t i = 0; i < count; ++i) {
        // A section header takes 40 bytes, with the address at 12, the stored size at 16 and the
        // file offset at 20. A section at address 0x2000 stored at 0x600 turns 0x2010 into 0x610.
        const std::uint32_t at = layout.sections + 40 * i;
        const std::uint32_t va = Get32(image, at + 12);
        if (rva >= va && rva < va + Get32(image, at + 16))
            return Get32(image, at + 20) + (rva - va);
    }
    throw std::out_of_range("address outside every section");
}

// Gives the image one of each table the tests damage: a relocation for the absolute address, an
// export at the start of the code and an import.
Image MakeImage(PeKind kind, std::uint64_t preferredBase) {
    PeImageBuilder image(kind, preferredBase);
    const std::uint8_t four[4] = {1, 2, 3, 4};
    image.AddAbsolute(image.AddData(four));
    image.Emit({0xcc, 0xcc});
    image.AddExport("SkinH_SetAero", PeImageBuilder::kTextRva);
    image.AddImport("host.dll", "Function");
    return image.Build();
}

struct Breakage {
    std::string what;
    std::function<void(Image&, PeKind)> apply;
};

std::vector<Breakage> Breakages() {
    // A directory entry is an address followed by a size, 8 bytes together. Entry 0 is for
    // exports, 1 for imports and 5 for base relocations.
    const auto directory = [](PeKind kind, int index) {
        return LayoutOf(kind).directories + 8 * index;
    };
    const auto relocBlock = [directory](Image& image, PeKind kind) {
        return FileOffset(image, kind, Get32(image, directory(kind, 5)));
    };
    const auto importDescriptor = [directory](Image& image, PeKind kind) {
        return FileOffset(image, kind, Get32(image, directory(kind, 1)));
    };
    // The lambdas capture the helpers by copy, because they are called after this function has
    // returned. The first case is one byte short of the 64-byte DOS header.
    return {
        {"63-byte block", [](Image& image, PeKind) { image.resize(63); }},
        {"no MZ", [](Image& image, PeKind) { image[0] = 'N'; }},
        {"header offset past the end",
         [](Image& image, PeKind) {
             // The field at 0x3c holds the file offset of the PE signature, so this one points at
             // the first byte after the block.
             Put32(image, 0x3c, static_cast<std::uint32_t>(image.size()));
         }},
        {"header offset close to the end",
         [](Image& image, PeKind) {
             Put32(image, 0x3c, static_cast<std::uint32_t>(image.size() - 30));
             // A correct signature is put there so that the signature check alone cannot refuse
             // the image. The signature and the file header take 24 of the 30 bytes, which leaves
             // 6 for the optional header.
             std::memcpy(image.data() + image.size() - 30, "PE\0\0", 4);
         }},
        {"header offset at the top", [](Image& image, PeKind) { Put32(image, 0x3c, 0xfffffffc); }},
        {"wrong signature",
         [](Image& image, PeKind) { image[PeImageBuilder::kNtOffset + 1] = 'F'; }},
        {"not an executable image",
         [](Image& image, PeKind) { image[PeImageBuilder::kFileHeader + 18] &= ~0x02; }},
        {"machine of the other format",
         [](Image& image, PeKind kind) {
             // 0x8664 means x64 and 0x014c means i386, so the machine contradicts the optional
             // header's format.
             Put16(image, PeImageBuilder::kFileHeader, kind == PeKind::Pe32 ? 0x8664 : 0x014c);
         }},
        {"machine of another processor",
         [](Image& image, PeKind) { Put16(image, PeImageBuilder::kFileHeader, 0xaa64); }},
        {"optional header too small",
         [](Image& image, PeKind) { Put16(image, PeImageBuilder::kFileHeader + 16, 64); }},
        {"optional header past the end",
         [](Image& image, PeKind) { Put16(image, PeImageBuilder::kFileHeader + 16, 0xfff0); }},
        {"section table past the end",
         [](Image& image, PeKind) { Put16(image, PeImageBuilder::kFileHeader + 2, 0xffff); }},
        {"section alignment zero",
         [](Image& image, PeKind kind) { Put32(image, LayoutOf(kind).optional + 32, 0); }},
        {"section alignment not a power of two",
         [](Image& image, PeKind kind) { Put32(image, LayoutOf(kind).optional + 32, 0x1800); }},
        {"image size beyond the limit",
         [](Image& image, PeKind kind) { Put32(image, LayoutOf(kind).optional + 56, 0xf0000000); }},
        {"section reaching beyond the limit",
         [](Image& image, PeKind kind) { Put32(image, LayoutOf(kind).sections + 8, 0xfffff000); }},
        {"section data past the end",
         [](Image& image, PeKind kind) {
             // Data of the first section that is longer than 16 bytes now runs off the block.
             Put32(image, LayoutOf(kind).sections + 20,
                   static_cast<std::uint32_t>(image.size() - 16));
         }},
        {"section data offset wrapping around",
         [](Image& image, PeKind kind) { Put32(image, LayoutOf(kind).sections + 20, 0xffffff00); }},
        {"relocation directory outside the image",
         [directory](Image& image, PeKind kind) { Put32(image, directory(kind, 5), 0x7ffff000); }},
        {"relocation directory running past the image",
         [directory](Image& image, PeKind kind) { Put32(image, directory(kind, 5) + 4, 0x2000); }},
        {"relocation block larger than its directory",
         [relocBlock](Image& image, PeKind kind) {
             // A block starts with its page address, then its size at +4, which includes this
             // 8-byte header. A size of 4, as in the next case, would step a walk into the middle
             // of the header.
             Put32(image, relocBlock(image, kind) + 4, 0x100);
         }},
        {"relocation block shorter than its header",
         [relocBlock](Image& image, PeKind kind) { Put32(image, relocBlock(image, kind) + 4, 4); }},
        {"relocation target outside the image",
         [relocBlock](Image& image, PeKind kind) {
             Put32(image, relocBlock(image, kind), 0x7fff0000);
         }},
        {"relocation target straddling the image end",
         [relocBlock](Image& image, PeKind kind) {
             Put32(image, relocBlock(image, kind), 0x4000);
             // An entry has its type in the top 4 bits and the offset in the page in the lower 12.
             // Type 3 patches 4 bytes at 0x4000 + 0xffe = 0x4ffe, type 10 patches 8 bytes at
             // 0x4ffc; both begin inside the image and cross its end at 0x5000.
             Put16(image, relocBlock(image, kind) + 8, kind == PeKind::Pe32 ? 0x3ffe : 0xaffc);
         }},
        {"import descriptors outside the image",
         [directory](Image& image, PeKind kind) { Put32(image, directory(kind, 1), 0x4ff8); }},
        {"import library name outside the image",
         [importDescriptor](Image& image, PeKind kind) {
             // In an import descriptor the lookup table's address is at 0, the library name's at
             // 12 and the address table's at 16. This case and the next two each spoil one of
             // them.
             Put32(image, importDescriptor(image, kind) + 12, 0x7fffffff);
         }},
        {"import name table outside the image",
         [importDescriptor](Image& image, PeKind kind) {
             Put32(image, importDescriptor(image, kind), 0x7ffffff0);
         }},
        {"import address table outside the image",
         [importDescriptor](Image& image, PeKind kind) {
             Put32(image, importDescriptor(image, kind) + 16, 0x7ffffff0);
         }},
        {"import function name outside the image",
         [importDescriptor](Image& image, PeKind kind) {
             const std::uint32_t lookup = Get32(image, importDescriptor(image, kind));
             // The first lookup entry points to a 2-byte hint followed by the name. At 0x4fff only
             // one byte of the image is left, so not even the hint fits.
             Put32(image, FileOffset(image, kind, lookup), 0x4fff);
         }},
    };
}

TEST(BrokenImage, RefusedAndNothingStaysMapped) {
    for (const PeKind kind : {PeKind::Pe32, PeKind::Pe32Plus}) {
        const bool wide = kind == PeKind::Pe32Plus;
        ImportTable imports;
        // The address only has to resolve the import; with runCode off, nothing calls it.
        imports.Add("host.dll", "Function", reinterpret_cast<const void*>(0x1000));
        const LibraryLoadOptions mapOnly{.imports = &imports, .runCode = false};
        const std::uint64_t preferred = test::FreeAddress(!wide);
        const Image intact = MakeImage(kind, preferred);
        {
            MemoryLibrary library;
            // The intact image has to load first, or the refusals below would prove nothing. It
            // must also land on its preferred address, since that is where the later check looks
            // for pages left behind. The inner scope ends this library before the broken images
            // are tried.
            ASSERT_TRUE(library.LoadFromMemory(intact, mapOnly));
            ASSERT_EQ(library.Base(), preferred);
        }
        for (const Breakage& breakage : Breakages()) {
            SCOPED_TRACE(breakage.what + (wide ? " (PE32+)" : " (PE32)"));
            // A fresh copy each time, so that an image carries one breakage only.
            Image broken = intact;
            breakage.apply(broken, kind);
            MemoryLibrary library;
            EXPECT_FALSE(library.LoadFromMemory(broken, mapOnly));
            EXPECT_EQ(library.Base(), 0u);
            EXPECT_EQ(library.GetExport("SkinH_SetAero"), 0u);
            // Checked while `library` is still alive, so the failed load itself must have unmapped
            // the pages, not the destructor.
            EXPECT_FALSE(test::PagePermissions(preferred));
        }
    }
}

// A damaged export directory does not stop the load, so the bounds have to hold in GetExport.
TEST(BrokenImage, ExportTablesOutsideTheImageAnswerNothing) {
    for (const PeKind kind : {PeKind::Pe32, PeKind::Pe32Plus}) {
        const Image intact = MakeImage(kind, 0x10000000);
        const std::uint32_t exportDirectory =
            FileOffset(intact, kind, Get32(intact, LayoutOf(kind).directories));
        ImportTable imports;
        imports.Add("host.dll", "Function", reinterpret_cast<const void*>(0x1000));
        const LibraryLoadOptions mapOnly{.imports = &imports, .runCode = false};
        // Each field of the export directory pointed far outside, or a count far too large.
        for (std::uint32_t field : {20u, 24u, 28u, 32u, 36u}) {
            // Offsets 20 and 24 hold the counts of functions and names; 28, 32 and 36 hold the
            // addresses of the function, name and ordinal tables. 0xffffffff makes 32-bit sums
            // wrap around, and 0x4ffe leaves 2 bytes of the image, enough for an ordinal but not
            // for a 4-byte entry.
            for (std::uint32_t value : {0x7ffffff0u, 0xffffffffu, 0x4ffeu}) {
                SCOPED_TRACE(std::to_string(field) + " = " + std::to_string(value));
                Image broken = intact;
                Put32(broken, exportDirectory + field, value);
                MemoryLibrary library;
                ASSERT_TRUE(library.LoadFromMemory(broken, mapOnly));
                const std::uintptr_t byName = library.GetExport("SkinH_SetAero");
                const std::uintptr_t byOrdinal = library.GetExport("1");
                // Whatever is found must lie inside the image.
                for (std::uintptr_t found : {byName, byOrdinal}) {
                    // Zero is not demanded, because one damaged field can leave the other way of
                    // lookup working: an ordinal needs no name table.
                    if (found != 0) {
                        EXPECT_GE(found, library.Base());
                        EXPECT_LT(found, library.Base() + library.Size());
                    }
                }
            }
        }
        Image outside = intact;
        // The export directory takes 40 bytes, but only 16 are left from 0x4ff0 on, so neither
        // lookup may answer.
        Put32(outside, LayoutOf(kind).directories, 0x4ff0);
        MemoryLibrary library;
        ASSERT_TRUE(library.LoadFromMemory(outside, mapOnly));
        EXPECT_EQ(library.GetExport("SkinH_SetAero"), 0u);
        EXPECT_EQ(library.GetExport("1"), 0u);
    }
}

} // namespace
} // namespace ta
