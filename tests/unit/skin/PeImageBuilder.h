#pragma once
// Writes small Windows library images (PE32 and PE32+) in memory, for the loader's tests and the
// fuzz seeds. Fixed layout: headers, .text at 0x1000 (code), .rdata at 0x2000 (export and import
// tables), .data at 0x3000, .reloc at 0x4000; each at most one page, raw data aligned to 0x200.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ta::test {

enum class PeKind { Pe32, Pe32Plus };

class PeImageBuilder {
public:
    static constexpr std::uint32_t kNtOffset = 0x40;
    static constexpr std::uint32_t kFileHeader = kNtOffset + 4;
    static constexpr std::uint32_t kOptionalHeader = kFileHeader + 20;
    static constexpr std::uint32_t kTextRva = 0x1000;
    static constexpr std::uint32_t kRdataRva = 0x2000;
    static constexpr std::uint32_t kDataRva = 0x3000;
    static constexpr std::uint32_t kRelocRva = 0x4000;

    PeImageBuilder(PeKind kind, std::uint64_t imageBase);

    // Code, appended to .text. Here() is the address (relative to the base) of the next byte.
    std::uint32_t Here() const;
    PeImageBuilder& Emit(std::initializer_list<std::uint8_t> bytes);
    // A 32-bit displacement from the end of these four bytes to an import's address slot, or to
    // an address of the image: the operand of `call [rip+x]`, `jmp [rip+x]`, `mov rax, [rip+x]`.
    PeImageBuilder& EmitImportSlot(const std::string& library, const std::string& function);
    PeImageBuilder& EmitRipTo(std::uint32_t rva);

    // Data in .data; returns its address relative to the base.
    std::uint32_t AddData(std::span<const std::uint8_t> bytes);
    // A pointer-sized slot holding the absolute address of `rva` at the preferred base, with its
    // base relocation (type 10 in PE32+, type 3 in PE32).
    std::uint32_t AddAbsolute(std::uint32_t rva);
    // A raw relocation entry (type in the upper four bits) for the page of `rva`.
    void AddRelocation(std::uint16_t type, std::uint32_t rva);

    // Exports get ordinals from the ordinal base up, in the order they are added.
    void SetOrdinalBase(std::uint32_t base) { m_ordinalBase = base; }
    void AddExport(const std::string& name, std::uint32_t rva);
    void AddForwarder(const std::string& name, const std::string& target);
    // A function "#N" is imported by ordinal N.
    void AddImport(const std::string& library, const std::string& function);
    void SetEntryPoint(std::uint32_t rva) { m_entryPoint = rva; }
    void SetCharacteristics(std::uint16_t value) { m_characteristics = value; }

    std::vector<std::uint8_t> Build() const;

private:
    struct Export {
        std::string name;
        std::uint32_t rva = 0;
        std::string forwardTo;
    };
    struct Fixup {
        std::uint32_t offset; // in .text
        std::pair<std::string, std::string> import;
    };

    PeKind m_kind;
    std::uint64_t m_imageBase;
    std::uint16_t m_characteristics;
    std::uint32_t m_entryPoint = 0;
    std::uint32_t m_ordinalBase = 1;
    std::vector<std::uint8_t> m_text;
    std::vector<std::uint8_t> m_data;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> m_relocations; // rva, entry
    std::vector<Export> m_exports;
    std::map<std::string, std::vector<std::string>> m_imports;
    std::vector<Fixup> m_fixups;
};

// Ready-made x86-64 functions (Microsoft convention); each returns the address where it starts.
namespace x64 {

// mov eax, value; ret
std::uint32_t ReturnConstant(PeImageBuilder& image, std::uint32_t value);
// mov rax, [rip+slot]; ret: answers the pointer stored at `slotRva`.
std::uint32_t ReturnPointerAt(PeImageBuilder& image, std::uint32_t slotRva);
// jmp [rip+import]: the import gets every argument as passed, and its answer is returned.
std::uint32_t JumpToImport(PeImageBuilder& image, const std::string& library,
                           const std::string& function);
// Calls the import with the first four arguments and answers its answer plus one.
std::uint32_t CallImportPlusOne(PeImageBuilder& image, const std::string& library,
                                const std::string& function);
// An entry point that passes (module, reason, reserved) on to the import, then answers `answer`.
std::uint32_t EntryPoint(PeImageBuilder& image, const std::string& library,
                         const std::string& function, std::uint32_t answer);

} // namespace x64

// Little-endian writes into a built image, for breaking it on purpose.
void Put16(std::vector<std::uint8_t>& image, std::size_t offset, std::uint16_t value);
void Put32(std::vector<std::uint8_t>& image, std::size_t offset, std::uint32_t value);

} // namespace ta::test
