/*
 * Hands out the input from front to back through one position, so the order of calls decides which
 * bytes each caller gets.
 */
#include "FuzzInput.h"

uint8_t FuzzInput::Byte()
{
    return pos_ < size_ ? data_[pos_++] : 0;
}

uint16_t FuzzInput::Word()
{
    // Read in its own statement to fix the order: bytes 34 12 give 0x1234.
    uint16_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
}

uint32_t FuzzInput::Dword()
{
    uint32_t low = Word();
    return low | (static_cast<uint32_t>(Word()) << 16);
}

std::vector<uint8_t> FuzzInput::Bytes(size_t count)
{
    size_t n = count < Remaining() ? count : Remaining();
    std::vector<uint8_t> out(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return out;
}

std::vector<uint8_t> FuzzInput::Rest()
{
    return Bytes(Remaining());
}

std::string FuzzInput::RestText()
{
    std::vector<uint8_t> b = Rest();
    return std::string(b.begin(), b.end());
}
