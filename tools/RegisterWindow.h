#pragma once

#include <cstdint>
#include <string>

namespace Bridge {

// The memory window of a PCI device's first resource, reached through its sysfs resource
// file. Every register access is one aligned 32-bit volatile load or store on the mapping.
class RegisterWindow {
public:
    // The chip's registers live in the first 256 KiB of the resource.
    static constexpr std::uint32_t kWindowBytes = 0x40000;

    enum class Access { ReadOnly, ReadWrite };

    RegisterWindow() = default;
    ~RegisterWindow();
    RegisterWindow(const RegisterWindow&) = delete;
    RegisterWindow& operator=(const RegisterWindow&) = delete;

    // Opens the resource file read-only, or read-write with synchronous writes. False when the
    // file cannot be opened or its size cannot be learnt.
    bool Open(const std::string& path, Access access);

    // Bytes of registers the file really holds: its size, at most kWindowBytes, cut to whole
    // words. A resource smaller than the window must not be mapped or read past its end.
    std::uint32_t Size() const { return size_; }

    // True when `bytes` bytes from `offset` lie inside Size().
    bool Holds(std::uint32_t offset, std::uint32_t bytes) const;

    // Maps Size() bytes from file offset 0 (page-aligned by mmap), with the protection that
    // matches the open access. False when the mapping fails; no register is touched.
    bool Map();

    // `offset` must be a multiple of 4 with Holds(offset, 4) and the window mapped.
    std::uint32_t Load(std::uint32_t offset) const;
    void Store(std::uint32_t offset, std::uint32_t value);

private:
    int fd_ = -1;
    Access access_ = Access::ReadOnly;
    std::uint32_t size_ = 0;
    void* base_ = nullptr;
    std::size_t mappedBytes_ = 0;
};

}  // namespace Bridge
