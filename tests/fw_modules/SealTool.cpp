// Seals a file with the program's own module key (the build setting), for the end-to-end
// checks that put stand-in modules beside the built program: seal SOURCE DESTINATION.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/ModuleFileAuthentication.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s SOURCE DESTINATION\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return 1;
    std::array<uint8_t, ModuleIvSize> iv{};
    for (size_t i = 0; i < iv.size(); ++i)
        iv[i] = static_cast<uint8_t>(0x5A ^ (i * 17));
    const std::vector<uint8_t> sealed = SealModuleBytes(content.data(), content.size(), GetDefaultModuleKey(), iv);
    if (sealed.empty())
        return 1;
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(sealed.data()), static_cast<std::streamsize>(sealed.size()));
    return out.good() ? 0 : 1;
}
