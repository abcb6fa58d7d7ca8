#pragma once

namespace QuillonTest
{

// The protocol a test drive speaks, or none (a drive with no path at all). Ata, Nvme and Scsi
// keep the values 0, 1 and 2 that the suites' own lists gave them.
enum class DriveProtocol
{
    Ata,
    Nvme,
    Scsi,
    None,
};

} // namespace QuillonTest
