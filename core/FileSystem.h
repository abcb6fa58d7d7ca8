#pragma once

#include <boost/property_tree/ptree_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Whole-file helpers on FileAccess. Text writes pass the console writer's rules.

// The whole file as a new[] array (free with FreeBuffer or delete[]) and its size; a
// zero-length array for an empty file; null and size 0 when it cannot be opened or read.
uint8_t* ReadFileBytes(const std::string& path, std::size_t& size);
// The same into a vector; false when the file cannot be opened or read.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes);
// The whole regular file behind an open descriptor, read from offset 0 with pread (the
// descriptor's position is neither used nor changed), so what is read is the file that was
// opened and checked, not whatever its name leads to now. False, content empty, for anything but
// a regular file (a device or pipe may never end), a read error, or a file larger than
// `maximumSize` (refused unread: nothing is allocated for it, and a file that grows past the
// bound while it is read is refused too).
bool ReadOpenFile(int fd, uint64_t maximumSize, std::vector<uint8_t>& content);
// Opens a file to read (links followed) only when it is a regular file: it is judged on a
// path-only descriptor first, so a device node or a FIFO named here is refused without being
// opened, and what passed is opened through that descriptor. The descriptor (the caller closes
// it), or -1 when refused or not openable.
int OpenRegularFileForRead(const std::string& path);
// The whole file as text (a sysfs file keeps its trailing line feed); "" when it cannot be
// opened.
std::string ReadFileText(const std::string& path);
// Writes the bytes unchanged, appending or replacing; false when the file cannot be opened or
// written.
bool WriteFileBytes(const std::string& path, const uint8_t* bytes, std::size_t length,
                    bool append = false);
// Writes the text and "\n", appending or replacing; false when the file cannot be opened.
bool WriteFileText(const std::string& path, const std::string& text, bool append);
bool ReplaceFileText(const std::string& path, const std::string& text);
// The text as WriteFileText puts it in a file: markup removed, "\n" added.
std::string PlainTextLine(const std::string& text);

// Opens a file to write into without following a symbolic link in its last component, and only
// when it is (or becomes) a regular file or is the null device: the tool runs as root, and a link
// or a device node planted under a shared folder must not redirect what it writes. A link in a
// folder of the path is followed only when root or the effective user owns it and it has no
// other name (the path is walked one component at a time, at most 40 links, so a loop is
// refused). An existing file is written only when root or the effective user owns it and it has
// no other name (one link): another user could read what is written, and a second name may be a
// root file linked into a shared folder. The last component is judged on a path-only descriptor
// before anything is opened for writing, so a device node, a FIFO or a terminal is never opened
// at all; what passed is then opened through that descriptor (with O_NOCTTY) and checked again on
// the descriptor returned, which the caller closes. A regular file is emptied only after the
// checks, so a refused target is left as it was. -1 when refused or not openable.
//   OpenFileForWrite: appending (O_APPEND) or replacing the content.
//   OpenFileForAppend: always O_APPEND, emptied first with truncate, for a file written to
//   line by line over a run.
int OpenFileForWrite(const std::string& path, bool append);
int OpenFileForAppend(const std::string& path, bool truncate);
// write(2) until every byte is written (a short write goes on, EINTR is retried); false on an
// error.
bool WriteAllBytes(int fd, const uint8_t* bytes, std::size_t length);
bool WriteXmlFile(const std::string& path, const boost::property_tree::ptree& tree);
// Parses the whole file into the tree; false (tree unchanged) when the file cannot be opened
// or does not parse.
bool ReadXmlFile(const std::string& path, boost::property_tree::ptree& tree);
bool GetFileSize(const std::string& path, uint64_t& size);
bool IsFileEmpty(const std::string& path);

// ---- File-system helpers: direct calls only, no shell ----
bool PathExists(const std::string& path);
// mkdir(2) with mode 0755; true only when the folder was made.
bool MakeDirectory(const std::string& folder);
