/*
 * Decodes an ELF file's program headers and dynamic section into lists of names. Read supplies the
 * bytes through pread and the memory form of Decode through memcpy; both hand a ReadAt callback to
 * the Decode that runs a Decoder. The Decoder settles class and byte order first, because decoding
 * any later field depends on them. It then gathers the PT_LOAD segments before following
 * PT_DYNAMIC, whose addresses are translated through them. The first refusal stops the run and
 * leaves its reason in why.
 */
#include "core/ElfLoadInfo.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace
{

// The layout of one ELF class: where the fields this reader needs sit, and how wide they are.
struct ElfLayout
{
    size_t headerSize;
    size_t phoff;
    size_t phoffWidth;
    size_t phentsize;
    size_t phnum;
    size_t phdrSize;
    // The four offsets from here count from the start of one program header, not from the start of
    // the file.
    size_t pType;
    size_t pOffset;
    size_t pVaddr;
    size_t pFilesz;
    // Besides addresses, this is the width of p_offset and p_filesz and of the tag and the value
    // in a dynamic entry.
    size_t addressWidth;
    size_t dynSize;
};

// The system's structures supply only sizes and offsets. The bytes themselves go through Field, so
// neither their alignment nor the host's byte order matters.
constexpr ElfLayout kElf64{sizeof(Elf64_Ehdr),          offsetof(Elf64_Ehdr, e_phoff),
                           sizeof(Elf64_Off),           offsetof(Elf64_Ehdr, e_phentsize),
                           offsetof(Elf64_Ehdr, e_phnum), sizeof(Elf64_Phdr),
                           offsetof(Elf64_Phdr, p_type), offsetof(Elf64_Phdr, p_offset),
                           offsetof(Elf64_Phdr, p_vaddr), offsetof(Elf64_Phdr, p_filesz),
                           sizeof(Elf64_Addr),          sizeof(Elf64_Dyn)};
constexpr ElfLayout kElf32{sizeof(Elf32_Ehdr),          offsetof(Elf32_Ehdr, e_phoff),
                           sizeof(Elf32_Off),           offsetof(Elf32_Ehdr, e_phentsize),
                           offsetof(Elf32_Ehdr, e_phnum), sizeof(Elf32_Phdr),
                           offsetof(Elf32_Phdr, p_type), offsetof(Elf32_Phdr, p_offset),
                           offsetof(Elf32_Phdr, p_vaddr), offsetof(Elf32_Phdr, p_filesz),
                           sizeof(Elf32_Addr),          sizeof(Elf32_Dyn)};

// Both classes are held in 64 bits; 32-bit fields are widened with zeros, so the later arithmetic
// is the same for either.
struct Segment
{
    uint64_t offset;
    uint64_t vaddr;
    uint64_t filesz;
};

class Decoder
{
public:
    Decoder(const ElfLoadInfo::ReadAt& readAt, uint64_t fileSize, ElfLoadInfo& info)
        : readAt_(readAt), fileSize_(fileSize), info_(info)
    {
    }

    // Meant to run once per Decoder, since loads_ and the lists in info_ are appended to and not
    // cleared here. Once the ELF mark has matched, a failure is reported as Unreadable with a
    // reason, no longer as NotElf.
    ElfLoadInfo::Result Run()
    {
        unsigned char ident[EI_NIDENT] = {};
        if (fileSize_ < SELFMAG || !readAt_(0, ident, SELFMAG) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
            return ElfLoadInfo::Result::NotElf;
        if (fileSize_ < EI_NIDENT || !readAt_(0, ident, EI_NIDENT))
            return Refuse("the ELF identification is cut short");
        if (ident[EI_CLASS] == ELFCLASS64)
            layout_ = &kElf64;
        else if (ident[EI_CLASS] == ELFCLASS32)
            layout_ = &kElf32;
        else
            return Refuse("the ELF class is unknown");
        if (ident[EI_DATA] != ELFDATA2LSB && ident[EI_DATA] != ELFDATA2MSB)
            return Refuse("the ELF byte order is unknown");
        bigEndian_ = ident[EI_DATA] == ELFDATA2MSB;

        std::vector<uint8_t> header;
        if (!Bytes(0, layout_->headerSize, header))
            return Refuse("the ELF header is cut short");
        // Field needs layout_ and bigEndian_, so no header field may be decoded above this point.
        // The entry size and count are two bytes wide in both classes.
        const uint64_t phoff = Field(header.data(), layout_->phoff, layout_->phoffWidth);
        const uint64_t phentsize = Field(header.data(), layout_->phentsize, 2);
        const uint64_t phnum = Field(header.data(), layout_->phnum, 2);
        // A file without program headers, such as a relocatable object, is a successful read with
        // empty lists.
        if (phnum == 0)
            return ElfLoadInfo::Result::Read;
        // The kernel runs nothing with another entry size, or with more than 64 KiB of them.
        if (phentsize != layout_->phdrSize || phnum * phentsize > ElfLoadInfo::MostProgramHeaderBytes)
            return Refuse("the program header table has an unexpected size");
        // In the 64-bit class, with 56-byte entries, the limit admits 1170 headers: 1170 * 56 =
        // 65520.
        std::vector<uint8_t> table;
        if (!Bytes(phoff, phnum * phentsize, table))
            return Refuse("the program header table lies outside the file");

        // Dynamic segments are set aside until the whole table has been walked, because a
        // PT_DYNAMIC entry may stand before the PT_LOAD that covers it.
        std::vector<Segment> dynamic;
        for (uint64_t i = 0; i < phnum; ++i)
        {
            const uint8_t* entry = table.data() + i * phentsize;
            const uint32_t type = static_cast<uint32_t>(Field(entry, layout_->pType, 4));
            const Segment segment{Field(entry, layout_->pOffset, layout_->addressWidth),
                                  Field(entry, layout_->pVaddr, layout_->addressWidth),
                                  Field(entry, layout_->pFilesz, layout_->addressWidth)};
            if (type == PT_LOAD)
                loads_.push_back(segment);
            else if (type == PT_DYNAMIC)
                dynamic.push_back(segment);
            else if (type == PT_INTERP && !ReadInterpreter(segment))
                return ElfLoadInfo::Result::Unreadable;
        }
        for (const Segment& segment : dynamic)
        {
            if (!ReadDynamic(segment))
                return ElfLoadInfo::Result::Unreadable;
        }
        return ElfLoadInfo::Result::Read;
    }

private:
    // Run returns this result directly. The bool helpers call it only to record the reason and
    // then return false, which Run turns into Unreadable.
    ElfLoadInfo::Result Refuse(const std::string& why)
    {
        info_.why = why;
        return ElfLoadInfo::Result::Unreadable;
    }

    // Builds the value from its most significant byte down. The little-endian bytes 34 12 are
    // taken from the end, 0x12 then 0x34, giving 0x1234. The caller must have made sure that
    // offset + width lies inside the buffer.
    uint64_t Field(const uint8_t* at, size_t offset, size_t width) const
    {
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i)
        {
            const uint64_t byte = at[offset + (bigEndian_ ? i : width - 1 - i)];
            value = (value << 8) | byte;
        }
        return value;
    }

    // `size` bytes from `offset`, all inside the file.
    bool Bytes(uint64_t offset, uint64_t size, std::vector<uint8_t>& into)
    {
        // Without the overflow check, an offset of 2^64 - 1 with a size of 2 would wrap to an end
        // of 1 and pass the comparison.
        uint64_t end = 0;
        if (__builtin_add_overflow(offset, size, &end) || end > fileSize_)
            return false;
        // Memory is taken only after the range has proved to lie in the file, so a huge size in a
        // header cannot cause an allocation larger than the file.
        into.assign(static_cast<size_t>(size), 0);
        return size == 0 || readAt_(offset, into.data(), static_cast<size_t>(size));
    }

    // The kernel takes the name whole, NUL included, and runs nothing with a longer one.
    bool ReadInterpreter(const Segment& segment)
    {
        std::vector<uint8_t> name;
        // Two bytes are the shortest name accepted: one character and its NUL.
        if (segment.filesz < 2 || segment.filesz > ElfLoadInfo::MostStringBytes)
        {
            Refuse("the program interpreter's name has an unexpected length");
            return false;
        }
        if (!Bytes(segment.offset, segment.filesz, name) || name.back() != 0)
        {
            Refuse("the program interpreter's name lies outside the file or is not ended");
            return false;
        }
        // The name is copied up to its first NUL; the check on the last byte guarantees that there
        // is one.
        info_.interpreters.emplace_back(reinterpret_cast<const char*>(name.data()));
        return true;
    }

    // Where the loader finds the bytes at a link-time address: in the file part of a PT_LOAD.
    bool FileOffset(uint64_t address, uint64_t& offset, uint64_t& available) const
    {
        // With a load at address 0x2000, file offset 0x1000 and file size 0x500, address 0x2100
        // gives offset 0x1100 with 0x400 bytes available. The first load that covers the address
        // decides.
        for (const Segment& load : loads_)
        {
            // Subtracting after the first comparison avoids forming vaddr + filesz, which could
            // overflow. Memory beyond filesz has no bytes in the file and so does not match.
            if (address >= load.vaddr && address - load.vaddr < load.filesz)
            {
                if (__builtin_add_overflow(load.offset, address - load.vaddr, &offset))
                    return false;
                available = load.filesz - (address - load.vaddr);
                return true;
            }
        }
        return false;
    }

    // Walks the entries once to find the string table and collect name offsets, then resolves
    // those offsets. Returns false only after Refuse has recorded why.
    bool ReadDynamic(const Segment& segment)
    {
        // Entries past a bound would be entries not looked at: refused rather than cut.
        if (segment.filesz > ElfLoadInfo::MostDynamicBytes)
        {
            Refuse("the dynamic section is larger than any program needs");
            return false;
        }
        // The loader reads the entries where the loads put them in memory.
        uint64_t offset = 0;
        uint64_t available = 0;
        // The whole section has to fit in the file part of a single load; one that runs on into
        // the next load is refused.
        if (!FileOffset(segment.vaddr, offset, available) || available < segment.filesz)
        {
            Refuse("the dynamic section lies outside the file's loads");
            return false;
        }
        std::vector<uint8_t> entries;
        // A trailing partial entry is dropped: 40 bytes of 16-byte entries are read as 32, which
        // is two entries.
        if (!Bytes(offset, segment.filesz - segment.filesz % layout_->dynSize, entries))
        {
            Refuse("the dynamic section lies outside the file");
            return false;
        }
        const size_t width = layout_->addressWidth;
        // The loader keeps the last entry of each tag; names are taken once the table is known.
        bool haveTable = false;
        uint64_t table = 0;
        bool haveSize = false;
        uint64_t tableSize = 0;
        std::vector<std::pair<uint64_t, uint64_t>> names;
        for (size_t at = 0; at + layout_->dynSize <= entries.size(); at += layout_->dynSize)
        {
            // An entry is a tag followed by a value of the same width. In the 64-bit class, the
            // entry at 16 has its tag in bytes 16 to 23 and its value in 24 to 31.
            const uint64_t tag = Field(entries.data(), at, width);
            const uint64_t value = Field(entries.data(), at + width, width);
            // DT_NULL ends the table; whatever follows it in the segment is ignored.
            if (tag == DT_NULL)
                break;
            if (tag == DT_STRTAB)
            {
                haveTable = true;
                table = value;
            }
            else if (tag == DT_STRSZ)
            {
                haveSize = true;
                tableSize = value;
            }
            else if (tag == DT_RUNPATH || tag == DT_RPATH || tag == DT_NEEDED || tag == DT_AUDIT ||
                     tag == DT_DEPAUDIT || tag == DT_FILTER || tag == DT_AUXILIARY)
            {
                names.emplace_back(tag, value);
            }
        }
        // Without names there is nothing to look up, so a missing string table is no error here.
        if (names.empty())
            return true;
        // DT_STRTAB holds an address, not a file offset. From here on, offset and available
        // describe the string table instead of the dynamic section.
        if (!haveTable || !FileOffset(table, offset, available))
        {
            Refuse("the dynamic string table lies outside the file");
            return false;
        }
        // DT_STRSZ can only narrow the range; without it the table is taken to reach the end of
        // its load's file part.
        if (haveSize)
            available = std::min(available, tableSize);
        // Each collected value is an offset into the string table. One that cannot be read refuses
        // the whole file.
        for (const auto& [tag, at] : names)
        {
            std::string text;
            if (!ReadString(offset, available, at, text))
            {
                Refuse(std::string(EntryName(tag)) + " lies outside the string table or is not ended");
                return false;
            }
            Names(tag).push_back(text);
        }
        return true;
    }

    static const char* EntryName(uint64_t tag)
    {
        switch (tag)
        {
        case DT_NEEDED:
            return "a needed library's name";
        case DT_AUDIT:
        case DT_DEPAUDIT:
            return "an auditing library's name";
        case DT_FILTER:
        case DT_AUXILIARY:
            return "a filtered library's name";
        default:
            return "a library search path";
        }
    }

    // The default stands for DT_NEEDED here but for the search paths in EntryName. A tag newly
    // collected in ReadDynamic needs a case in both switches, or its strings land in needed and
    // its errors speak of a search path.
    std::vector<std::string>& Names(uint64_t tag)
    {
        switch (tag)
        {
        case DT_RUNPATH:
            return info_.runPaths;
        case DT_RPATH:
            return info_.rPaths;
        case DT_AUDIT:
        case DT_DEPAUDIT:
            return info_.audits;
        case DT_FILTER:
        case DT_AUXILIARY:
            return info_.filters;
        default:
            return info_.needed;
        }
    }

    bool ReadString(uint64_t tableOffset, uint64_t tableSize, uint64_t at, std::string& text)
    {
        if (at >= tableSize)
            return false;
        // The subtraction cannot wrap, because at has just been checked against tableSize.
        const uint64_t length = std::min(tableSize - at, ElfLoadInfo::MostStringBytes);
        uint64_t offset = 0;
        if (__builtin_add_overflow(tableOffset, at, &offset))
            return false;
        std::vector<uint8_t> bytes;
        // The read is clipped to the end of the file, so a string that ends in time is accepted
        // even if its table claims to reach further. An offset at or past the end yields no bytes
        // and fails.
        if (!Bytes(offset, std::min(length, fileSize_ > offset ? fileSize_ - offset : 0), bytes))
            return false;
        // A NUL in first place is accepted and gives an empty string.
        const auto end = std::find(bytes.begin(), bytes.end(), 0);
        if (end == bytes.end())
            return false;
        text.assign(bytes.begin(), end);
        return true;
    }

    // The reader and the result are held by reference and must outlive the decoder; Decode keeps
    // both alive for its single Run.
    const ElfLoadInfo::ReadAt& readAt_;
    uint64_t fileSize_;
    ElfLoadInfo& info_;
    const ElfLayout* layout_ = nullptr;
    bool bigEndian_ = false;
    // FileOffset searches these, so it gives useful answers only after Run has gone through all
    // program headers.
    std::vector<Segment> loads_;
};

} // namespace

ElfLoadInfo::Result ElfLoadInfo::Decode(const ReadAt& readAt, uint64_t fileSize, ElfLoadInfo& info)
{
    // Cleared first because the decoder appends: an object used before would otherwise keep its
    // old names.
    info = ElfLoadInfo{};
    const Result result = Decoder(readAt, fileSize, info).Run();
    // Nothing half-read is handed on.
    if (result != Result::Read)
    {
        // The reason is copied out before the reset that would erase it.
        const std::string why = info.why;
        info = ElfLoadInfo{};
        info.why = why;
    }
    return result;
}

ElfLoadInfo::Result ElfLoadInfo::Decode(const uint8_t* data, size_t size, ElfLoadInfo& info)
{
    const ReadAt readAt = [data, size](uint64_t offset, void* into, size_t length) {
        // Testing offset first keeps size - offset from wrapping below zero.
        if (offset > size || length > size - offset)
            return false;
        std::memcpy(into, data + offset, length);
        return true;
    };
    // Null data is given a length of zero, so it is reported as NotElf and never dereferenced.
    return Decode(readAt, data == nullptr ? 0 : size, info);
}

ElfLoadInfo::Result ElfLoadInfo::Read(int fd, ElfLoadInfo& info)
{
    struct stat status
    {
    };
    if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    {
        info = ElfLoadInfo{};
        info.why = "the program is not a regular file";
        return Result::Unreadable;
    }
    const ReadAt readAt = [fd](uint64_t offset, void* into, size_t length) {
        auto* bytes = static_cast<uint8_t*>(into);
        size_t done = 0;
        // pread may deliver fewer bytes than asked, so the loop continues from where it stopped.
        while (done < length)
        {
            const ssize_t got = pread(fd, bytes + done, length - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            // Zero means end of file, which happens if the file has shrunk since fstat measured
            // it.
            if (got <= 0)
                return false;
            done += static_cast<size_t>(got);
        }
        return true;
    };
    return Decode(readAt, static_cast<uint64_t>(status.st_size), info);
}
