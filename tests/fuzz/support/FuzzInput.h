#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Takes a fuzzer's input apart: leading bytes steer the harness (which page, which option),
// the rest is the reply. Reads past the end give zeros, so every input is usable.
class FuzzInput
{
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte();
    uint16_t Word();
    uint32_t Dword();
    // The next `count` bytes (fewer at the end).
    std::vector<uint8_t> Bytes(size_t count);
    // Everything not read yet.
    std::vector<uint8_t> Rest();
    std::string RestText();
    size_t Remaining() const { return size_ - pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};
