#pragma once

#include <cstdint>

// One firmware image: an owned, zero-filled byte array and its size in bytes. Sizes are 64-bit so
// that a file of 4 GiB or more is never taken for a small one.
class FirmwareImageBuffer
{
public:
    // Size 0, no data.
    FirmwareImageBuffer() = default;
    // A zero-filled array of `size` bytes.
    explicit FirmwareImageBuffer(uint64_t size);
    // A zero-filled array of `size` bytes, then `size` bytes copied from `bytes` when it is not null.
    FirmwareImageBuffer(const uint8_t* bytes, uint64_t size);
    FirmwareImageBuffer(const FirmwareImageBuffer& other);
    FirmwareImageBuffer(FirmwareImageBuffer&& other) noexcept;
    // An independent copy; assigning a buffer that shares this one's array changes nothing.
    FirmwareImageBuffer& operator=(const FirmwareImageBuffer& other);
    FirmwareImageBuffer& operator=(FirmwareImageBuffer&& other) noexcept;
    ~FirmwareImageBuffer();

    // Discards the contents and allocates a zero-filled array of the new size; true when the
    // array exists (a size of 0 leaves none).
    bool Resize(uint64_t size);
    uint8_t* GetData() { return data_; }
    const uint8_t* GetData() const { return data_; }
    uint64_t GetSize() const { return size_; }
    // True when the buffer holds bytes to send: an array and a size above 0.
    bool HasData() const { return data_ != nullptr && size_ > 0; }
    void Zero();
    // Copies the smaller of the two sizes from the other buffer; true when it fitted whole.
    bool CopyFrom(const FirmwareImageBuffer& other);
    // Frees the array; the size stays as it was.
    void Release();

private:
    uint64_t size_ = 0;
    uint8_t* data_ = nullptr;
};
