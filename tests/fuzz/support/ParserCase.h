#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "cli/Feature.h"
#include "support/FuzzDrive.h"

// One decoder of a harness's table (a parser, or a reader function): how to make it and the
// drive it reads.
struct ParserCase
{
    FuzzDrive::Kind kind;
    std::function<Feature*(DeviceManagement::Device*)> make;
};

template <class Decoder>
ParserCase On(FuzzDrive::Kind kind)
{
    return {kind, [](DeviceManagement::Device* device) { return new Decoder(device); }};
}

// The first byte picks a decoder of the table; the rest are the drive's replies. The decoder is
// run the way its option runs it: Execute only when Initialize left status 1. The table it fills
// is not rendered: the decoding is the subject.
inline int RunParserCase(const std::vector<ParserCase>& cases, const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const ParserCase& c = cases[input.Byte() % cases.size()];
    FuzzDrive target(c.kind, input);
    std::unique_ptr<Feature> parser(c.make(&target.drive));
    if (parser->GetStatus() == 1)
        parser->Execute();
    return 0;
}
