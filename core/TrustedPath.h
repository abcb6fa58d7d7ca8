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

// Whether root owns what stat or fstat described and neither group nor others can write it: no
// sticky exception, and not the effective user either. The rule for the system's own files.
bool IsRootOnlyStatus(const struct stat& status);

// What each folder on a walk up to "/" must pass.
enum class FolderRule
{
    // IsTrustedStatus as a folder: root or the effective user, or root's sticky folders.
    RootOrUs,
    // IsRootOnlyStatus: the system's own folders.
    RootOnly,
};

// Whether every folder of an absolute, resolved path up to "/" is a folder (no link) that passes
// the rule: from its parent, or from the path itself when `fromItself` (the path names a folder
// that must pass too). On a refusal `failing` (when given) names the first that did not.
bool AreFoldersTrusted(const std::string& resolvedPath, FolderRule rule, bool fromItself,
                       std::string* failing = nullptr);

// Whether every folder above an absolute, resolved path (its parent up to "/") passes the rule
// for root or the effective user; on a refusal `failing` (when given) names the first folder
// that did not.
bool AreFoldersAboveTrusted(const std::string& resolvedPath, std::string* failing = nullptr);

// Whether an open descriptor is a regular file that passes the rule, every folder above the
// file it refers to passes, and that file's name still leads to the same file (so the check
// looked at the folders that really hold it). `why` (when given) says what failed.
bool IsTrustedOpenFile(int fd, std::string* why = nullptr);
