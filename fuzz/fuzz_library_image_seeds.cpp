// Writes the seed images of fuzz_library_image into the folder given: small 32- and 64-bit
// libraries with code, exports, imports by name and by ordinal, relocations and a forwarder.
#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "PeImageBuilder.h"

namespace {

using ta::test::PeImageBuilder;
using ta::test::PeKind;
namespace x64 = ta::test::x64;

// Builds one library and returns its bytes. The values AddData and AddAbsolute give back are
// passed on to the relocation and to the Where export, so the data must be added before either.
// Without imports the image still carries Answer, Where and the forwarder; the entry point is left
// out together with the imports.
std::vector<std::uint8_t> Library(PeKind kind, bool withImports, std::uint32_t ordinalBase) {
    // 0x180000000 needs more than 32 bits, so the 32-bit kind gets a value that fits.
    PeImageBuilder image(kind, kind == PeKind::Pe32Plus ? 0x180000000 : 0x10000000);
    image.SetOrdinalBase(ordinalBase);
    const std::array<std::uint8_t, 8> variable{1, 2, 3, 4, 5, 6, 7, 8};
    const std::uint32_t target = image.AddData(variable);
    const std::uint32_t slot = image.AddAbsolute(target);
    image.AddRelocation(0, target);
    image.AddExport("Answer", x64::ReturnConstant(image, 42));
    image.AddExport("Where", x64::ReturnPointerAt(image, slot));
    if (withImports) {
        image.SetEntryPoint(x64::EntryPoint(image, "host.dll", "RecordEntry", 1));
        image.AddExport("FromImport", x64::CallImportPlusOne(image, "host.dll", "Seven"));
        image.AddExport("Ten", x64::JumpToImport(image, "host.dll", "RecordTen"));
        // Asks for the import by its ordinal, 5, where the neighbouring calls pass a name.
        image.AddExport("ByOrdinal", x64::JumpToImport(image, "host.dll", "#5"));
        image.AddExport("SkinH_SetAero", x64::JumpToImport(image, "engine.dll", "SkinH_SetAero"));
    }
    image.AddForwarder("Forwarded", "other.Target");
    return image.Build();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    int written = 0;
    for (const PeKind kind : {PeKind::Pe32, PeKind::Pe32Plus}) {
        for (const bool withImports : {false, true}) {
            // The loops give 2 x 2 = 4 images. The plain ones number their ordinals from 7 and the
            // others from 1, so both a shifted and an unshifted base are among the seeds.
            const auto bytes = Library(kind, withImports, withImports ? 1 : 7);
            const std::string name = std::string(argv[1]) + "/seed-" +
                                     (kind == PeKind::Pe32 ? "pe32" : "pe32plus") +
                                     (withImports ? "-imports" : "-plain") + ".dll";
            std::ofstream out(name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            // A failed open leaves the stream in the same failed state as a failed write, so a
            // missing folder also ends here with 1; a wrong call ends with 2.
            if (!out)
                return 1;
            ++written;
        }
    }
    std::printf("%d seed images written\n", written);
    return 0;
}
