#pragma once

// Where a firmware update takes its mapping and binaries from.
enum FirmwareSourceKind : int
{
    Embedded = 0, // two functions supplied at construction
    File = 1,     // the user's firmware file
    Modules = 2,  // firmware modules beside the executable
};
