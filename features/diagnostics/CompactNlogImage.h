#pragma once

#include <cstdint>

namespace ReadLog
{

// Drops the drive's internal Nlog buffers (numbers 1, 2, 3, 4, 13, 16, 19 and 21) from one Nlog
// image and rewrites NumNlogs and TotalBytes (the new length minus 20); every kept descriptor and
// its data stay as read, in order. The buffer (from AllocZeroed) is replaced by the new image.
// An image whose HeaderBytes is not 52, or whose buffers run past its end, is left as it is and
// false returned: the drive's data is kept, never cut or invented.
bool CompactNlogImage(uint8_t*& buffer, uint32_t& length);

} // namespace ReadLog
