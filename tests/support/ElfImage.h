/*
 * Builds the bytes of an ELF file in memory from plain fields, whose defaults give a 64-bit
 * little-endian image with a single segment. Bytes() first collects the dynamic strings and
 * entries, then works out offsets and addresses from their sizes, and last writes headers and
 * contents into a zeroed buffer. The sizes must be settled first, because the headers at the front
 * point at what follows. Building only reads the fields, so one object can be changed and built
 * again.
 */
#pragma once

#include <elf.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace QuillonTest
{

// A small ELF program image, made byte by byte, for the checks of what a program brings with it.
// Laid out as: the ELF header, the program headers (one PT_LOAD over the whole file, then
// PT_INTERP when there is an interpreter, then PT_DYNAMIC when there are dynamic names), the
// interpreter's name, the string table, the dynamic entries. It is never run.
struct ElfImage
{
    bool wide = true;
    bool bigEndian = false;
    std::optional<std::string> interpreter;
    std::vector<std::string> runPaths;
    std::vector<std::string> rPaths;
    std::vector<std::string> needed;
    std::vector<std::string> audits;       // DT_AUDIT
    std::vector<std::string> depAudits;    // DT_DEPAUDIT
    std::vector<std::string> filters;      // DT_FILTER
    std::vector<std::string> auxiliaries;  // DT_AUXILIARY
    // Faults to build in.
    uint16_t programHeaderSizeChange = 0;
    // Changes only the count stated in the ELF header; the program headers written stay the same.
    uint16_t programHeaderCount = 0;      // 0: the real count
    bool interpreterWithoutNul = false;
    // Moves only the address in DT_STRTAB; the strings keep their place in the file.
    bool stringTableOutsideLoad = false;
    uint64_t stringTableSize = 0;        // 0: the real size
    // Address of file offset 0, so by default offset 0x100 is at 0x400100.
    uint64_t loadVaddr = 0x400000;
    // Added to the stated size only, never to the file's length, and ignored when dynamicBytes is
    // set.
    uint64_t dynamicSizeChange = 0;
    bool dynamicOutsideLoad = false;
    // When not 0, the dynamic section's size in the program header, the file padded with zero
    // bytes (DT_NULL entries) to hold it.
    uint64_t dynamicBytes = 0;

    std::vector<uint8_t> Bytes() const
    {
        const size_t ehsize = wide ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
        const size_t phsize = wide ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr);
        const size_t dynsize = wide ? sizeof(Elf64_Dyn) : sizeof(Elf32_Dyn);
        const bool dynamic = !runPaths.empty() || !rPaths.empty() || !needed.empty() || !audits.empty() ||
                             !depAudits.empty() || !filters.empty() || !auxiliaries.empty();
        const size_t phnum = 1 + (interpreter ? 1 : 0) + (dynamic ? 1 : 0);

        // Starts with a NUL, so offset 0 is the empty string and the first name lands at offset 1.
        std::string strings(1, '\0');
        std::vector<std::pair<int64_t, uint64_t>> entries;
        // The offset is taken before the text is appended. With "libc.so.6" first, its entry holds
        // 1 and the next name's holds 11.
        const auto add = [&](int64_t tag, const std::string& text) {
            entries.emplace_back(tag, strings.size());
            strings += text;
            strings += '\0';
        };
        for (const std::string& name : needed)
            add(DT_NEEDED, name);
        for (const std::string& text : rPaths)
            add(DT_RPATH, text);
        for (const std::string& text : runPaths)
            add(DT_RUNPATH, text);
        for (const std::string& name : audits)
            add(DT_AUDIT, name);
        for (const std::string& name : depAudits)
            add(DT_DEPAUDIT, name);
        for (const std::string& name : filters)
            add(DT_FILTER, name);
        for (const std::string& name : auxiliaries)
            add(DT_AUXILIARY, name);

        // A 64-bit image with an interpreter and one needed name has three program headers, so
        // this is 64 + 3 * 56 = 232.
        const size_t interpOffset = ehsize + phnum * phsize;
        std::string interp = interpreter.value_or("");
        if (interpreter && !interpreterWithoutNul)
            interp += '\0';
        const size_t stringsOffset = interpOffset + interp.size();
        // Rounds up to a multiple of 8 to align the entries: strings that end at 254 put them at
        // 256.
        const size_t dynOffset = (stringsOffset + strings.size() + 7) / 8 * 8;
        const uint64_t stringsAddress = (stringTableOutsideLoad ? 0x10000000 : loadVaddr) + stringsOffset;
        // Added after all names, since DT_STRSZ needs the finished string table and DT_NULL has to
        // end the list.
        entries.emplace_back(DT_STRTAB, stringsAddress);
        entries.emplace_back(DT_STRSZ, stringTableSize != 0 ? stringTableSize : strings.size());
        entries.emplace_back(DT_NULL, 0);
        const uint64_t dynamicSize =
            dynamicBytes != 0 ? dynamicBytes : entries.size() * dynsize + dynamicSizeChange;
        // Takes the larger size, so the real entries fit even when dynamicBytes states less than
        // they need.
        const size_t total = dynOffset + std::max<uint64_t>(entries.size() * dynsize, dynamicBytes);

        std::vector<uint8_t> out(total, 0);
        // Writes the low `width` bytes in the image's byte order: 0x0102 in two bytes becomes 02
        // 01, or 01 02 when bigEndian is set.
        const auto put = [&](size_t at, uint64_t value, size_t width) {
            for (size_t i = 0; i < width; ++i)
                out[at + (bigEndian ? width - 1 - i : i)] = static_cast<uint8_t>(value >> (8 * i));
        };
        const size_t word = wide ? 8 : 4;
        out[0] = ELFMAG0;
        out[1] = ELFMAG1;
        out[2] = ELFMAG2;
        out[3] = ELFMAG3;
        out[EI_CLASS] = wide ? ELFCLASS64 : ELFCLASS32;
        out[EI_DATA] = bigEndian ? ELFDATA2MSB : ELFDATA2LSB;
        out[EI_VERSION] = EV_CURRENT;
        put(wide ? offsetof(Elf64_Ehdr, e_type) : offsetof(Elf32_Ehdr, e_type), ET_EXEC, 2);
        put(wide ? offsetof(Elf64_Ehdr, e_machine) : offsetof(Elf32_Ehdr, e_machine), wide ? EM_X86_64 : EM_386, 2);
        put(wide ? offsetof(Elf64_Ehdr, e_version) : offsetof(Elf32_Ehdr, e_version), EV_CURRENT, 4);
        put(wide ? offsetof(Elf64_Ehdr, e_phoff) : offsetof(Elf32_Ehdr, e_phoff), ehsize, word);
        put(wide ? offsetof(Elf64_Ehdr, e_ehsize) : offsetof(Elf32_Ehdr, e_ehsize), ehsize, 2);
        // Only the stated size changes; the headers are still laid out phsize apart.
        put(wide ? offsetof(Elf64_Ehdr, e_phentsize) : offsetof(Elf32_Ehdr, e_phentsize),
            phsize + programHeaderSizeChange, 2);
        put(wide ? offsetof(Elf64_Ehdr, e_phnum) : offsetof(Elf32_Ehdr, e_phnum),
            programHeaderCount != 0 ? programHeaderCount : phnum, 2);

        size_t header = ehsize;
        // Fills the next program header and moves on, so the calls below must match the count in
        // phnum. Offsets are looked up per class because the 32-bit and 64-bit headers order their
        // fields differently. Fields not put here stay zero.
        const auto segment = [&](uint32_t type, uint64_t offset, uint64_t size, uint64_t vaddr) {
            put(header + (wide ? offsetof(Elf64_Phdr, p_type) : offsetof(Elf32_Phdr, p_type)), type, 4);
            put(header + (wide ? offsetof(Elf64_Phdr, p_offset) : offsetof(Elf32_Phdr, p_offset)), offset, word);
            put(header + (wide ? offsetof(Elf64_Phdr, p_vaddr) : offsetof(Elf32_Phdr, p_vaddr)), vaddr, word);
            put(header + (wide ? offsetof(Elf64_Phdr, p_filesz) : offsetof(Elf32_Phdr, p_filesz)), size, word);
            put(header + (wide ? offsetof(Elf64_Phdr, p_memsz) : offsetof(Elf32_Phdr, p_memsz)), size, word);
            header += phsize;
        };
        segment(PT_LOAD, 0, total, loadVaddr);
        if (interpreter)
            segment(PT_INTERP, interpOffset, interp.size(), loadVaddr + interpOffset);
        // Without names there is no PT_DYNAMIC, though the three closing entries are still written
        // at the end of the file.
        if (dynamic)
            segment(PT_DYNAMIC, dynOffset, dynamicSize,
                    (dynamicOutsideLoad ? 0x10000000 : loadVaddr) + dynOffset);

        std::copy(interp.begin(), interp.end(), out.begin() + static_cast<std::ptrdiff_t>(interpOffset));
        std::copy(strings.begin(), strings.end(), out.begin() + static_cast<std::ptrdiff_t>(stringsOffset));
        size_t at = dynOffset;
        // Each entry is two words, tag then value, which makes 16 bytes in a 64-bit image and 8 in
        // a 32-bit one.
        for (const auto& [tag, value] : entries)
        {
            put(at, static_cast<uint64_t>(tag), word);
            put(at + word, value, word);
            at += dynsize;
        }
        return out;
    }
};

} // namespace QuillonTest
