#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the kernel and the dynamic loader take from an ELF program's headers when they start it,
// besides the program itself: its program interpreter (PT_INTERP), the library folders it names
// (DT_RUNPATH, DT_RPATH), the libraries it names (DT_NEEDED) and the ones the loader runs or
// reads beside them (DT_AUDIT, DT_DEPAUDIT, DT_FILTER, DT_AUXILIARY). The tool runs as root, so each
// of those must pass the same ownership rule as the program.
//
// Everything is read through a bounded reader, from the descriptor that was checked, never by
// name: a program header table larger than the kernel accepts, an interpreter name longer than
// a path, a string that runs past its table or a field that points outside the file makes the
// headers unreadable, which the caller refuses; nothing is read outside the file.
class ElfLoadInfo
{
public:
    enum class Result
    {
        // The bytes do not start with the ELF mark: the kernel treats them otherwise.
        NotElf,
        Read,
        // An ELF file whose headers cannot be followed; `why` says where.
        Unreadable,
    };

    // Reads exactly `size` bytes from `offset` into `into`; false when they are not all there.
    using ReadAt = std::function<bool(uint64_t offset, void* into, size_t size)>;

    // The most bytes of program headers the kernel accepts.
    static constexpr uint64_t MostProgramHeaderBytes = 65536;
    // The most bytes of dynamic entries read; a larger dynamic section is refused.
    static constexpr uint64_t MostDynamicBytes = 1 << 20;
    // The longest interpreter name or string, with its NUL.
    static constexpr uint64_t MostStringBytes = 4096;

    // Every PT_INTERP, in header order (the kernel takes the first; all are checked).
    std::vector<std::string> interpreters;
    // The DT_RUNPATH and DT_RPATH strings, each in entry order.
    std::vector<std::string> runPaths;
    std::vector<std::string> rPaths;
    // The DT_NEEDED names, in entry order.
    std::vector<std::string> needed;
    // The DT_AUDIT and DT_DEPAUDIT strings (auditing libraries the loader runs at start-up), and
    // the DT_FILTER and DT_AUXILIARY names (libraries it loads in this one's place), in entry order.
    std::vector<std::string> audits;
    std::vector<std::string> filters;
    std::string why;

    // `fileSize` bounds every read. Unless the headers were read, the lists are left empty.
    static Result Decode(const ReadAt& readAt, uint64_t fileSize, ElfLoadInfo& info);
    static Result Decode(const uint8_t* data, size_t size, ElfLoadInfo& info);
    // From a regular file's descriptor, by pread (its position is neither used nor changed);
    // anything but a regular file is unreadable.
    static Result Read(int fd, ElfLoadInfo& info);
};
