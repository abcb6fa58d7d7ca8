#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace DeviceManagement
{

// A caller's data buffer and its byte length, which always travel together: a path transfers
// exactly Length() bytes and never more, and a command that declares a larger transfer than the
// buffer holds is refused before it reaches the kernel. Non-owning.
class DataBuffer
{
public:
    // No data phase.
    constexpr DataBuffer() = default;
    // Null data with a non-zero length gives an invalid buffer.
    DataBuffer(void* data, uint32_t length)
        : data_(static_cast<uint8_t*>(data)), length_(data ? length : 0), valid_(data || length == 0)
    {
    }
    template <size_t N>
    DataBuffer(uint8_t (&bytes)[N]) : data_(bytes), length_(static_cast<uint32_t>(N))
    {
        static_assert(N <= UINT32_MAX, "a transfer holds at most 4 GiB");
    }
    template <size_t N>
    DataBuffer(std::array<uint8_t, N>& bytes) : data_(bytes.data()), length_(static_cast<uint32_t>(N))
    {
        static_assert(N <= UINT32_MAX, "a transfer holds at most 4 GiB");
    }
    // Vectors above 4 GiB give an invalid buffer.
    DataBuffer(std::vector<uint8_t>& bytes)
        : data_(bytes.empty() ? nullptr : bytes.data()),
          length_(bytes.size() <= UINT32_MAX ? static_cast<uint32_t>(bytes.size()) : 0),
          valid_(bytes.size() <= UINT32_MAX)
    {
    }

    // The first `length` bytes; an invalid buffer when that is more than this one holds.
    DataBuffer First(uint32_t length) const
    {
        if (!valid_ || length > length_)
            return Invalid();
        return DataBuffer(length == 0 ? nullptr : data_, length);
    }

    static DataBuffer Invalid()
    {
        DataBuffer buffer;
        buffer.valid_ = false;
        return buffer;
    }

    uint8_t* Data() const { return data_; }
    uint32_t Length() const { return length_; }
    bool Empty() const { return length_ == 0; }
    // False for a buffer made from a null pointer with a length, or cut longer than it was.
    bool IsValid() const { return valid_; }

private:
    uint8_t* data_ = nullptr;
    uint32_t length_ = 0;
    bool valid_ = true;
};

} // namespace DeviceManagement
