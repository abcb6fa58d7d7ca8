#include "tools/RegisterWindow.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Bridge {

RegisterWindow::~RegisterWindow()
{
    if (base_ != nullptr) {
        munmap(base_, mappedBytes_);
    }
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool RegisterWindow::Open(const std::string& path, Access access)
{
    if (fd_ >= 0) {
        return false;
    }
    // Only a write needs the file writable; reads and dumps cannot change the device by mistake.
    const int flags = access == Access::ReadWrite ? (O_RDWR | O_SYNC) : O_RDONLY;
    fd_ = open(path.c_str(), flags | O_CLOEXEC);
    if (fd_ < 0) {
        return false;
    }
    struct stat st {};
    if (fstat(fd_, &st) != 0 || st.st_size < 0) {
        close(fd_);
        fd_ = -1;
        return false;
    }
    access_ = access;
    // sysfs gives a resource file the length of its BAR, so this is the real register space.
    const auto fileBytes = static_cast<unsigned long long>(st.st_size);
    const std::uint32_t bytes = fileBytes < kWindowBytes ? static_cast<std::uint32_t>(fileBytes) : kWindowBytes;
    size_ = bytes & ~std::uint32_t{3};
    return true;
}

bool RegisterWindow::Holds(std::uint32_t offset, std::uint32_t bytes) const
{
    return offset <= size_ && bytes <= size_ - offset;
}

bool RegisterWindow::Map()
{
    if (fd_ < 0 || base_ != nullptr || size_ == 0) {
        return false;
    }
    // The kernel refuses a resource mapping longer than the BAR, so map no more than the file.
    const int prot = access_ == Access::ReadWrite ? (PROT_READ | PROT_WRITE) : PROT_READ;
    void* base = mmap(nullptr, size_, prot, MAP_SHARED, fd_, 0);
    if (base == MAP_FAILED) {
        return false;
    }
    base_ = base;
    mappedBytes_ = size_;
    return true;
}

std::uint32_t RegisterWindow::Load(std::uint32_t offset) const
{
    const auto* reg = reinterpret_cast<const volatile std::uint32_t*>(static_cast<const char*>(base_) + offset);
    return *reg;
}

void RegisterWindow::Store(std::uint32_t offset, std::uint32_t value)
{
    auto* reg = reinterpret_cast<volatile std::uint32_t*>(static_cast<char*>(base_) + offset);
    *reg = value;
}

}  // namespace Bridge
