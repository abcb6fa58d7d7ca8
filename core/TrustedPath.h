#pragma once

#include <string>
#include <sys/stat.h>

// The tool runs as root, so anything it loads or executes, and every folder above it, must be
// out of reach of other local users: owned by root or by the effective user and writable by
// nobody else. A root-owned sticky folder (such as /tmp) is writable by all but lets nobody
// rename or replace what another user placed in it, so it passes as a folder.

// What a refusal says of a file or folder that fails the rule, after its name.
constexpr const char* UntrustedText = " belongs to another user or is writable by group or others";

// Whether root or the effective user owns what stat or fstat described: nobody else can change
// it or what it holds.
bool IsOwnedByRootOrUs(const struct stat& status);

// Whether one file or folder, as stat or fstat described it, passes that rule.
bool IsTrustedStatus(const struct stat& status, bool folder);

// Whether every folder above an absolute, resolved path (its parent up to "/") passes; on a
// refusal `failing` (when given) names the first folder that did not.
bool AreFoldersAboveTrusted(const std::string& resolvedPath, std::string* failing = nullptr);

// Whether an open descriptor is a regular file that passes the rule, every folder above the
// file it refers to passes, and that file's name still leads to the same file (so the check
// looked at the folders that really hold it). `why` (when given) says what failed.
bool IsTrustedOpenFile(int fd, std::string* why = nullptr);
