#pragma once

#include <cstdint>
#include <string>

// The one result numbering of the whole program. Negative codes are operating-system error
// numbers carried negated; 0 to 325 index the message table; larger codes have no message of
// their own. Every layer hands these upward unchanged and the last one becomes the exit status.
using FeatureStatus = int32_t;

// The message table covers the codes 0 to StatusTableSize - 1.
inline constexpr FeatureStatus StatusTableSize = 326;

// The message of a code: the table text, "OS Error: <code>" for a negative code, and
// "Unknown error: <code>" for a table entry without text or a code past the table.
std::string StatusText(FeatureStatus code);

// Values chosen when the program is built (QUILLON_SUPPORT_WEB_ADDRESS,
// QUILLON_DRIVER_DOWNLOAD_PAGE_NAME, QUILLON_DRIVER_DOWNLOAD_PAGE_ADDRESS); the messages of
// codes 66, 67, 68 and 289 quote them.
extern const char* const SupportWebAddress;
extern const char* const DriverDownloadPageName;
extern const char* const DriverDownloadPageAddress;
