#pragma once

#include <string>

#include "core/Status.h"

// The message table covers the codes 0 to StatusTableSize - 1.
inline constexpr FeatureStatus StatusTableSize = 333;

// The message of a code: the table text, "OS Error: <code>" for a negative code, and
// "Unknown error: <code>" for a table entry without text or a code past the table.
std::string StatusText(FeatureStatus code);

// Values chosen when the program is built (QUILLON_SUPPORT_WEB_ADDRESS,
// QUILLON_DRIVER_DOWNLOAD_PAGE_NAME, QUILLON_DRIVER_DOWNLOAD_PAGE_ADDRESS); the messages of
// codes 66, 67, 68 and 289 quote them.
extern const char* const SupportWebAddress;
extern const char* const DriverDownloadPageName;
extern const char* const DriverDownloadPageAddress;
