#pragma once

#include <string>

// The program's own texts: its name and version, the one-line description of "-help", the
// copyright line of the banner and the licence, and where the messages send users for help and
// for the NVMe driver. Everything the program says about itself is kept here.

// Where users are sent for help and for the NVMe driver. They are macros so that the status
// messages can join them into their literals; a site build may point them elsewhere with -D.
#ifndef QUILLON_SUPPORT_WEB_ADDRESS
#define QUILLON_SUPPORT_WEB_ADDRESS "README.md in the Quillon source repository"
#endif
#ifndef QUILLON_DRIVER_DOWNLOAD_PAGE_NAME
#define QUILLON_DRIVER_DOWNLOAD_PAGE_NAME "Quillon README"
#endif
#ifndef QUILLON_DRIVER_DOWNLOAD_PAGE_ADDRESS
#define QUILLON_DRIVER_DOWNLOAD_PAGE_ADDRESS "README.md in the Quillon source repository"
#endif

namespace ProgramConstants
{

inline constexpr const char* ProductName = "Vexel(R) Quillon";
inline constexpr const char* Version = "2.3.1";
inline constexpr const char* Description = "Vexel Quillon is a tool to configure and interact with Vexel SSDs.";

// One line: the fourth line of the banner and the first line of "-license".
inline constexpr const char* CopyrightNotice = "Copyright (c) 2026 The Quillon developers";

// The two lines "-license" prints before the product line: the copyright notice and the
// licence title (which ends in a blank).
inline const std::string LicenseHeading = std::string(CopyrightNotice) + "\n" + "MIT License \n";

// The LICENSE file of the source tree, every line ended by a line feed.
inline constexpr const char* LicenseText =
#include "cli/LicenseText.inc"
    ;

}  // namespace ProgramConstants
