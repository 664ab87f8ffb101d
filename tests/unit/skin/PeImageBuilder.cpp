/*
 * Assembles a small PE image byte by byte: callers add code, data, relocations, exports and
 * imports, and Build lays them out as a complete file. Sections sit at fixed addresses, so code
 * and data get their final RVA as soon as they are added and later code can refer to them. Import
 * slots are placed only in Build, so code that uses one leaves a four-byte gap that Build fills
 * in. The x64 functions emit short machine-code routines through the same interface and return
 * where each one starts.
 */
#include "PeImageBuilder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace ta::test {

namespace {

constexpr std::uint32_t kSectionAlignment = 0x1000;
constexpr std::uint32_t kFileAlignment = 0x200;
// Five pages, enough for the headers and four sections of one page each.
constexpr std::uint32_t kImageSize = 0x5000;

// Rounds up to a multiple: 0x201 with alignment 0x200 gives 0x400, while 0x200 and 0 stay as they
// are.
std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Copies in host byte order, which matches the PE format only on a little-endian machine. The
// eight bytes must already exist, since nothing here grows the vector.
void Put64(std::vector<std::uint8_t>& image, std::size_t offset, std::uint64_t value) {
    std::memcpy(image.data() + offset, &value, 8);
}

// A growing section: bytes plus their address relative to the base.
struct SectionBytes {
    std::uint32_t rva;
    std::vector<std::uint8_t> bytes;

    // Counts from the image base, so a returned address can be stored directly in a PE table.
    std::uint32_t Here() const { return rva + static_cast<std::uint32_t>(bytes.size()); }
    std::uint32_t Text(const std::string& text) {
        const std::uint32_t at = Here();
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        return at;
    }
    // The new bytes are zero, which callers rely on for table terminators and for fields they
    // never set.
    std::uint32_t Reserve(std::size_t count) {
        const std::uint32_t at = Here();
        bytes.resize(bytes.size() + count, 0);
        return at;
    }
    // Aligns relative to the section start. That aligns the RVA as well, because sections begin on
    // a page boundary.
    void Align(std::size_t alignment) {
        bytes.resize((bytes.size() + alignment - 1) / alignment * alignment, 0);
    }
    // Takes an RVA, not an offset, and the place must have been reserved or written before.
    void Set32(std::uint32_t at, std::uint32_t value) { Put32(bytes, at - rva, value); }
    void Set16(std::uint32_t at, std::uint16_t value) { Put16(bytes, at - rva, value); }
    // Thunk entries are 8 bytes in a 64-bit image and 4 in a 32-bit one; the narrow case keeps the
    // low half of the value.
    void SetWord(std::uint32_t at, std::uint64_t value, bool wide) {
        if (wide)
            Put64(bytes, at - rva, value);
        else
            Put32(bytes, at - rva, static_cast<std::uint32_t>(value));
    }
};

struct SectionSpec {
    const char* name;
    std::uint32_t rva;
    // Borrowed, so the vector must stay alive and unmoved until Build has copied it into the file.
    const std::vector<std::uint8_t>* bytes;
    std::uint32_t characteristics;
};

} // namespace

void Put16(std::vector<std::uint8_t>& image, std::size_t offset, std::uint16_t value) {
    std::memcpy(image.data() + offset, &value, 2);
}

void Put32(std::vector<std::uint8_t>& image, std::size_t offset, std::uint32_t value) {
    std::memcpy(image.data() + offset, &value, 4);
}

// 0x2022 combines DLL (0x2000), large-address aware (0x20) and executable (0x2). 0x2102 has the
// 32-bit machine flag (0x100) in place of large-address aware.
PeImageBuilder::PeImageBuilder(PeKind kind, std::uint64_t imageBase)
    : m_kind(kind), m_imageBase(imageBase),
      // executable image, DLL (and large-address aware for 64-bit images)
      m_characteristics(kind == PeKind::Pe32Plus ? 0x2022 : 0x2102) {}

std::uint32_t PeImageBuilder::Here() const {
    return kTextRva + static_cast<std::uint32_t>(m_text.size());
}

PeImageBuilder& PeImageBuilder::Emit(std::initializer_list<std::uint8_t> bytes) {
    m_text.insert(m_text.end(), bytes);
    return *this;
}

// The gap's offset is recorded before the four zero bytes are emitted, so the fixup points at the
// gap and not behind it.
PeImageBuilder& PeImageBuilder::EmitImportSlot(const std::string& library,
                                               const std::string& function) {
    AddImport(library, function);
    m_fixups.push_back({static_cast<std::uint32_t>(m_text.size()), {library, function}});
    return Emit({0, 0, 0, 0});
}

// The processor counts from the end of the instruction, so these four bytes must be its last. With
// Here() at 0x1003 and a target of 0x3008, the displacement is 0x3008 - 0x1007 = 0x2001. A target
// further back wraps to the matching negative number.
PeImageBuilder& PeImageBuilder::EmitRipTo(std::uint32_t rva) {
    const auto disp = static_cast<std::uint32_t>(rva - (Here() + 4));
    return Emit({static_cast<std::uint8_t>(disp), static_cast<std::uint8_t>(disp >> 8),
                 static_cast<std::uint8_t>(disp >> 16), static_cast<std::uint8_t>(disp >> 24)});
}

// Pads to 8 bytes first, so every item is aligned for a 64-bit pointer: after a 4-byte item at
// offset 0, the next one starts at offset 8.
std::uint32_t PeImageBuilder::AddData(std::span<const std::uint8_t> bytes) {
    m_data.resize(AlignUp(static_cast<std::uint32_t>(m_data.size()), 8), 0);
    const auto at = kDataRva + static_cast<std::uint32_t>(m_data.size());
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
    return at;
}

// Stores the address as it would be at the preferred base and registers a relocation of matching
// width, type 10 for 8 bytes and type 3 for 4.
std::uint32_t PeImageBuilder::AddAbsolute(std::uint32_t rva) {
    const bool wide = m_kind == PeKind::Pe32Plus;
    std::vector<std::uint8_t> slot(wide ? 8 : 4);
    if (wide)
        Put64(slot, 0, m_imageBase + rva);
    else
        Put32(slot, 0, static_cast<std::uint32_t>(m_imageBase + rva));
    const std::uint32_t at = AddData(slot);
    AddRelocation(wide ? 10 : 3, at);
    return at;
}

// The entry keeps the type in its top four bits and the offset within the page in the lower
// twelve, so type 10 at page offset 8 becomes 0xa008. The full RVA is kept beside it because Build
// needs the page.
void PeImageBuilder::AddRelocation(std::uint16_t type, std::uint32_t rva) {
    m_relocations.emplace_back(rva, static_cast<std::uint16_t>((type << 12) | (rva & 0x0fff)));
}

void PeImageBuilder::AddExport(const std::string& name, std::uint32_t rva) {
    m_exports.push_back({name, rva, {}});
}

// The RVA stays 0 for now; Build replaces it with the address of the target text.
void PeImageBuilder::AddForwarder(const std::string& name, const std::string& target) {
    m_exports.push_back({name, 0, target});
}

// Asking twice for the same function yields one slot, which all code using it shares. Library
// names are compared exactly, so two spellings get separate descriptors.
void PeImageBuilder::AddImport(const std::string& library, const std::string& function) {
    auto& functions = m_imports[library];
    if (std::find(functions.begin(), functions.end(), function) == functions.end())
        functions.push_back(function);
}

// The tables in .rdata come first, because the import slots must have addresses before the gaps in
// the code can be filled. Only then are section sizes final and the headers computable.
std::vector<std::uint8_t> PeImageBuilder::Build() const {
    const bool wide = m_kind == PeKind::Pe32Plus;
    const std::size_t word = wide ? 8 : 4;

    // .rdata: the export directory with its tables and texts, then the import tables.
    SectionBytes rdata{kRdataRva, {}};
    std::uint32_t exportRva = 0;
    std::uint32_t exportSize = 0;
    if (!m_exports.empty()) {
        const auto count = static_cast<std::uint32_t>(m_exports.size());
        exportRva = rdata.Reserve(40);
        // All three tables are reserved before any text is appended, which keeps each one
        // contiguous.
        const std::uint32_t functions = rdata.Reserve(4 * count);
        const std::uint32_t names = rdata.Reserve(4 * count);
        const std::uint32_t ordinals = rdata.Reserve(2 * count);
        // Text grows the vector before Set32 touches it, so the write lands in the current
        // storage.
        rdata.Set32(exportRva + 12, rdata.Text("test.dll"));
        rdata.Set32(exportRva + 16, m_ordinalBase);
        rdata.Set32(exportRva + 20, count);
        rdata.Set32(exportRva + 24, count);
        rdata.Set32(exportRva + 28, functions);
        rdata.Set32(exportRva + 32, names);
        rdata.Set32(exportRva + 36, ordinals);
        // The name table is sorted, as linkers write it.
        std::vector<std::uint16_t> order(count);
        for (std::uint16_t i = 0; i < count; ++i)
            order[i] = i;
        // Only the name table is sorted; the function table keeps the order of adding, so ordinals
        // don't depend on names. For exports Ten, Answer, Where the order becomes 1, 0, 2, and
        // each name's ordinal entry leads back to its function.
        std::sort(order.begin(), order.end(), [&](std::uint16_t a, std::uint16_t b) {
            return m_exports[a].name < m_exports[b].name;
        });
        for (std::uint32_t i = 0; i < count; ++i) {
            const Export& entry = m_exports[i];
            rdata.Set32(functions + 4 * i,
                        entry.forwardTo.empty() ? entry.rva : rdata.Text(entry.forwardTo));
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            rdata.Set32(names + 4 * i, rdata.Text(m_exports[order[i]].name));
            // This is an index into the function table, without the ordinal base added.
            rdata.Set16(ordinals + 2 * i, order[i]);
        }
        // Measured after all texts are written, because an export counts as forwarded when its
        // address lies inside the export directory's range.
        exportSize = rdata.Here() - exportRva;
        rdata.Align(8);
    }

    std::uint32_t importRva = 0;
    std::uint32_t importSize = 0;
    std::map<std::pair<std::string, std::string>, std::uint32_t> slots;
    if (!m_imports.empty()) {
        // One 20-byte descriptor per library plus a zero one that ends the list.
        importSize = static_cast<std::uint32_t>(20 * (m_imports.size() + 1));
        importRva = rdata.Reserve(importSize);
        rdata.Align(8);
        std::uint32_t descriptor = importRva;
        for (const auto& [library, functions] : m_imports) {
            // The extra entry in both tables stays zero and marks their end.
            const std::uint32_t lookup = rdata.Reserve(word * (functions.size() + 1));
            const std::uint32_t addresses = rdata.Reserve(word * (functions.size() + 1));
            for (std::size_t i = 0; i < functions.size(); ++i) {
                const std::string& function = functions[i];
                std::uint64_t entry;
                if (function.starts_with('#')) {
                    // The top bit marks an import by ordinal: "#5" becomes 0x8000000000000005 in a
                    // 64-bit image, and "#17" becomes 0x80000011 in a 32-bit one.
                    entry = std::stoul(function.substr(1)) | (wide ? 1ull << 63 : 1ull << 31);
                } else {
                    rdata.Align(2);
                    // The entry points at the hint, and the name must follow it directly, so
                    // nothing may be added between these two steps.
                    entry = rdata.Reserve(2); // hint 0
                    rdata.Text(function);
                }
                const auto at = static_cast<std::uint32_t>(i * word);
                rdata.SetWord(lookup + at, entry, wide);
                rdata.SetWord(addresses + at, entry, wide);
                // Code goes through the address table, the one a loader overwrites, so that
                // address is remembered and not the one in the lookup table.
                slots[{library, function}] = addresses + at;
            }
            rdata.Set32(descriptor, lookup);
            rdata.Set32(descriptor + 12, rdata.Text(library));
            rdata.Set32(descriptor + 16, addresses);
            descriptor += 20;
            rdata.Align(8);
        }
    }

    // Works on a copy, so Build leaves the builder unchanged.
    std::vector<std::uint8_t> text = m_text;
    for (const Fixup& fixup : m_fixups) {
        // The displacement runs from the end of the four-byte gap, as in EmitRipTo.
        const std::uint32_t end = kTextRva + fixup.offset + 4;
        Put32(text, fixup.offset, slots.at(fixup.import) - end);
    }

    // .reloc: one block per page, padded with a type-0 entry to a multiple of four bytes.
    std::vector<std::uint8_t> reloc;
    std::map<std::uint32_t, std::vector<std::uint16_t>> pages;
    for (const auto& [rva, entry] : m_relocations)
        pages[rva & ~0x0fffu].push_back(entry);
    // Three entries are padded to four, giving a block of 8 + 2 * 4 = 16 bytes.
    for (auto& [page, entries] : pages) {
        if (entries.size() % 2 != 0)
            entries.push_back(0);
        const std::size_t at = reloc.size();
        reloc.resize(at + 8 + 2 * entries.size());
        Put32(reloc, at, page);
        Put32(reloc, at + 4, static_cast<std::uint32_t>(8 + 2 * entries.size()));
        for (std::size_t i = 0; i < entries.size(); ++i)
            Put16(reloc, at + 8 + 2 * i, entries[i]);
    }

    constexpr std::uint32_t kCode = 0x00000020, kData = 0x00000040;
    constexpr std::uint32_t kExec = 0x20000000, kRead = 0x40000000, kWrite = 0x80000000;
    std::vector<SectionSpec> sections;
    for (const SectionSpec& spec :
         {SectionSpec{".text", kTextRva, &text, kCode | kExec | kRead},
          SectionSpec{".rdata", kRdataRva, &rdata.bytes, kData | kRead},
          SectionSpec{".data", kDataRva, &m_data, kData | kRead | kWrite},
          SectionSpec{".reloc", kRelocRva, &reloc, kData | kRead | 0x02000000}}) {
        // A larger section would run past its single page of address space.
        if (spec.bytes->size() > kSectionAlignment)
            throw std::length_error("test image section too large");
        // An empty section gets no header, so an image without relocations has no .reloc.
        if (!spec.bytes->empty())
            sections.push_back(spec);
    }

    // A fixed part of 112 or 96 bytes plus 16 directories of 8 bytes each.
    const std::uint32_t optionalSize = wide ? 240 : 224;
    const std::uint32_t table = kOptionalHeader + optionalSize;
    const std::uint32_t headersSize =
        AlignUp(table + 40 * static_cast<std::uint32_t>(sections.size()), kFileAlignment);
    std::uint32_t fileSize = headersSize;
    for (const SectionSpec& spec : sections)
        fileSize += AlignUp(static_cast<std::uint32_t>(spec.bytes->size()), kFileAlignment);
    // Zero-filled, so header fields not set below read as 0 and the gaps between sections are
    // padded.
    std::vector<std::uint8_t> image(fileSize, 0);

    image[0] = 'M';
    image[1] = 'Z';
    Put32(image, 0x3c, kNtOffset);
    Put32(image, kNtOffset, 0x00004550);
    Put16(image, kFileHeader, wide ? 0x8664 : 0x014c);
    Put16(image, kFileHeader + 2, static_cast<std::uint16_t>(sections.size()));
    Put16(image, kFileHeader + 16, static_cast<std::uint16_t>(optionalSize));
    Put16(image, kFileHeader + 18, m_characteristics);

    const std::uint32_t o = kOptionalHeader;
    Put16(image, o, wide ? 0x20b : 0x10b);
    Put32(image, o + 16, m_entryPoint);
    Put32(image, o + 20, kTextRva);
    if (wide)
        Put64(image, o + 24, m_imageBase);
    else
        Put32(image, o + 28, static_cast<std::uint32_t>(m_imageBase));
    Put32(image, o + 32, kSectionAlignment);
    Put32(image, o + 36, kFileAlignment);
    Put16(image, o + 40, 6); // operating system and subsystem version 6.0
    Put16(image, o + 48, 6);
    Put32(image, o + 56, kImageSize);
    Put32(image, o + 60, headersSize);
    Put16(image, o + 68, 2); // graphical subsystem
    // The directory count sits just before the directories. Each takes 8 bytes: exports are at
    // index 0, imports at 1 and relocations at 5, hence offset 40.
    const std::uint32_t directories = wide ? o + 112 : o + 96;
    Put32(image, directories - 4, 16);
    Put32(image, directories + 0, exportRva);
    Put32(image, directories + 4, exportSize);
    Put32(image, directories + 8, importRva);
    Put32(image, directories + 12, importSize);
    if (!reloc.empty()) {
        Put32(image, directories + 40, kRelocRva);
        Put32(image, directories + 44, static_cast<std::uint32_t>(reloc.size()));
    }

    std::uint32_t raw = headersSize;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const SectionSpec& spec = sections[i];
        const std::size_t at = table + 40 * i;
        // The name field holds 8 bytes and the zeros after a shorter name are already there; a
        // longer name would spill into the size.
        std::memcpy(image.data() + at, spec.name, std::strlen(spec.name));
        const auto size = static_cast<std::uint32_t>(spec.bytes->size());
        // The exact size goes here, while the size in the file is rounded up to the file
        // alignment.
        Put32(image, at + 8, size);
        Put32(image, at + 12, spec.rva);
        Put32(image, at + 16, AlignUp(size, kFileAlignment));
        Put32(image, at + 20, raw);
        Put32(image, at + 36, spec.characteristics);
        std::copy(spec.bytes->begin(), spec.bytes->end(), image.begin() + raw);
        // Must advance by the same rounding that fileSize was computed with, or later sections
        // would miss their place.
        raw += AlignUp(size, kFileAlignment);
    }
    return image;
}

namespace x64 {

// Encodes mov eax, value and ret, so 42 gives b8 2a 00 00 00 c3. Writing eax clears the upper half
// of rax.
std::uint32_t ReturnConstant(PeImageBuilder& image, std::uint32_t value) {
    const std::uint32_t at = image.Here();
    image.Emit({0xb8, static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24),
                0xc3});
    return at;
}

// Encodes mov rax, [rip+disp] and ret, so it returns what the slot holds at run time, after
// relocation.
std::uint32_t ReturnPointerAt(PeImageBuilder& image, std::uint32_t slotRva) {
    const std::uint32_t at = image.Here();
    image.Emit({0x48, 0x8b, 0x05}).EmitRipTo(slotRva).Emit({0xc3});
    return at;
}

// A jump, not a call: registers, stack arguments and return address stay untouched, so the import
// sees the caller's arguments and returns straight to the caller.
std::uint32_t JumpToImport(PeImageBuilder& image, const std::string& library,
                           const std::string& function) {
    const std::uint32_t at = image.Here();
    image.Emit({0xff, 0x25}).EmitImportSlot(library, function);
    return at;
}

std::uint32_t CallImportPlusOne(PeImageBuilder& image, const std::string& library,
                                const std::string& function) {
    const std::uint32_t at = image.Here();
    image
        .Emit({0x48, 0x83, 0xec, 0x28}) // sub rsp, 40 (shadow space, aligned)
        .Emit({0xff, 0x15})
        .EmitImportSlot(library, function) // call [rip+slot]
        .Emit({0x48, 0x83, 0xc4, 0x28})    // add rsp, 40
        .Emit({0x48, 0xff, 0xc0})          // inc rax
        .Emit({0xc3});
    return at;
}

// The entry arguments are still in their registers when the import is called, so it receives them
// as they came.
std::uint32_t EntryPoint(PeImageBuilder& image, const std::string& library,
                         const std::string& function, std::uint32_t answer) {
    const std::uint32_t at = image.Here();
    image.Emit({0x48, 0x83, 0xec, 0x28}).Emit({0xff, 0x15}).EmitImportSlot(library, function);
    image.Emit({0x48, 0x83, 0xc4, 0x28});
    // Execution falls through into this routine, so it must be emitted directly after the stack is
    // restored. It replaces the import's result with the answer and supplies the ret.
    ReturnConstant(image, answer);
    return at;
}

} // namespace x64

} // namespace ta::test
