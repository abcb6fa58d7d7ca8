/*
 * Owns one heap array and its length for a firmware image, with each allocation going through
 * NewZeroed, which gives null instead of throwing. A null array can stand beside a size above 0,
 * after a failed allocation or Release, so users of the buffer test HasData and not the size
 * alone. Copies get their own array, while moves take over the array and leave the source empty.
 */
#include "features/maintenance/FirmwareImageBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace
{

// A zero-filled array, or null for 0 bytes or when memory runs out.
uint8_t* NewZeroed(uint64_t size)
{
    if (size == 0)
        return nullptr;
    return new (std::nothrow) uint8_t[size]();
}

} // namespace

FirmwareImageBuffer::FirmwareImageBuffer(uint64_t size) : size_(size), data_(NewZeroed(size)) {}

FirmwareImageBuffer::FirmwareImageBuffer(const uint8_t* bytes, uint64_t size) : size_(size), data_(NewZeroed(size))
{
    if (bytes != nullptr && data_ != nullptr)
        std::memcpy(data_, bytes, size);
}

FirmwareImageBuffer::FirmwareImageBuffer(const FirmwareImageBuffer& other)
    : FirmwareImageBuffer(other.data_, other.data_ != nullptr ? other.size_ : 0)
{
    // The delegated constructor gets size 0 when the source has no array, so the source's size is
    // put back here.
    size_ = other.size_;
}

FirmwareImageBuffer::FirmwareImageBuffer(FirmwareImageBuffer&& other) noexcept
    : size_(std::exchange(other.size_, 0)), data_(std::exchange(other.data_, nullptr))
{
}

FirmwareImageBuffer& FirmwareImageBuffer::operator=(const FirmwareImageBuffer& other)
{
    if (this == &other || other.data_ == data_)
        return *this;
    // The swaps move the old array into this local, whose destructor frees it on return.
    FirmwareImageBuffer copy(other);
    std::swap(size_, copy.size_);
    std::swap(data_, copy.data_);
    return *this;
}

FirmwareImageBuffer& FirmwareImageBuffer::operator=(FirmwareImageBuffer&& other) noexcept
{
    if (this != &other)
    {
        Release();
        size_ = std::exchange(other.size_, 0);
        data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
}

FirmwareImageBuffer::~FirmwareImageBuffer()
{
    Release();
}

bool FirmwareImageBuffer::Resize(uint64_t size)
{
    Release();
    data_ = NewZeroed(size);
    size_ = data_ != nullptr ? size : 0;
    return data_ != nullptr;
}

void FirmwareImageBuffer::Zero()
{
    if (data_ != nullptr)
        std::memset(data_, 0, size_);
}

bool FirmwareImageBuffer::CopyFrom(const FirmwareImageBuffer& other)
{
    // With 100 bytes here and 300 there, 100 are copied and the result is false.
    if (data_ != nullptr && other.data_ != nullptr && data_ != other.data_)
        std::memmove(data_, other.data_, std::min(size_, other.size_));
    return other.size_ <= size_;
}

void FirmwareImageBuffer::Release()
{
    delete[] data_;
    data_ = nullptr;
}
