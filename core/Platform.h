#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Operating-system names. The running system reports OperatingSystems::Linux; the others exist
// because callers compare GetOSName() against them.
namespace OperatingSystems
{
inline const std::string Win8p1 = "WIN8.1";
inline const std::string Server2012R2 = "SERVER2012R2";
inline const std::string Win8 = "WIN8";
inline const std::string Server2012 = "SERVER2012";
inline const std::string Win7 = "WIN7";
inline const std::string Server2008R2 = "SERVER2008R2";
inline const std::string Vista = "VISTA";
inline const std::string Server2008 = "SERVER2008";
inline const std::string Win2000 = "2000";
inline const std::string XP = "XP";
inline const std::string Server2003 = "SERVER2003";
inline const std::string XPx64 = "XPx64";
inline const std::string HomeServer = "HOMESERVER";
inline const std::string Pre2000 = "Pre2000";
inline const std::string Linux = "Linux";
}  // namespace OperatingSystems

// The one folder on which partitions are mounted to learn their file system.
inline const std::string TestFolderPath = "/mnt/VexelTestFolder";

// ---- Dynamic loading (the LSI adapter library, firmware modules) ----
// dlopen with RTLD_LAZY; null when the library cannot be loaded or the path is empty (which
// dlopen would take as the program itself). Callers authenticate the file before loading it.
void* LoadDynamicLibrary(const std::string& path);
// dlsym; null when the symbol is missing or the handle is null.
void* GetLibrarySymbol(void* handle, const std::string& symbolName);
// dlclose; nothing for null.
void FreeDynamicLibrary(void* handle);

// ---- System ----
std::string GetOSName();
// Sleeps and returns the seconds left unslept (sleep(3)). A negative count sleeps not at all.
unsigned int SleepSeconds(int32_t seconds);
// The directory of the running program with a trailing "/", or "" when it cannot be found.
std::string GetExecutableDirectory();
// The same for any symbolic link naming a program (the test seam of the above).
std::string GetExecutableDirectory(const std::string& linkPath);

// Runs a FIXED command line through /bin/sh and appends its non-empty output lines (without the
// line feed). False only when the command cannot be started; the exit status is not examined.
// Never build the command from device, file or user text: use RunProgramLines for that.
bool RunCommandLines(const std::string& command, std::vector<std::string>& lines);
// Runs a program directly (no shell): argv[0] is looked up on PATH, every element reaches the
// program as one argument, unchanged. Standard input and error are /dev/null. Appends the
// non-empty output lines. False when argv is empty or the program cannot be started. When
// exitStatus is given it receives the program's exit code (128 + signal when it was killed).
bool RunProgramLines(const std::vector<std::string>& argv, std::vector<std::string>& lines,
                     int* exitStatus = nullptr);

// ---- Buffers ----
// A new array of size bytes, all 0 (a valid pointer for 0). Free it with FreeBuffer.
uint8_t* AllocZeroed(uint32_t size);
// Frees an array from AllocZeroed (or any new[] byte array); nothing for null.
void FreeBuffer(uint8_t* buffer);

// ---- Byte order. Offsets are byte offsets; the caller guarantees the bytes exist. ----
// The unsigned number in the `width` bytes at offset, least significant first; at most 8 bytes
// are read (a wider field gives its low 64 bits), none for width 0. The one little-endian
// reader: the fixed widths below are this one.
uint64_t ReadUIntLE(const uint8_t* buffer, uint32_t offset, uint32_t width);
uint16_t ReadUInt16LE(const uint8_t* buffer, uint32_t offset);
uint32_t ReadUInt32LE(const uint8_t* buffer, uint32_t offset);
uint64_t ReadUInt64LE(const uint8_t* buffer, uint32_t offset);
// The writer's counterpart: the low `width` bytes of value at offset, least significant first;
// at most 8 bytes are written (the bytes of a wider field past the eighth are left as they are),
// none for width 0. The fixed widths below are this one.
void WriteUIntLE(uint64_t value, uint8_t* buffer, uint32_t offset, uint32_t width);
void WriteUInt16LE(uint16_t value, uint8_t* buffer, uint32_t offset);
void WriteUInt32LE(uint32_t value, uint8_t* buffer, uint32_t offset);
void WriteUInt64LE(uint64_t value, uint8_t* buffer, uint32_t offset);
uint32_t SwapBytes32(uint32_t value);
uint64_t SwapBytes64(uint64_t value);
// ATA identify strings keep two characters per word, first character in the high byte. Swaps
// each byte pair in place and turns every byte outside '!'..'z' into a blank. With an odd
// length the last byte has no partner: it stays where it is and is only filtered.
void SwapStringBytes(uint8_t* buffer, uint32_t length);

// ---- Other ----
// A value in [low, high] from the unseeded rand() sequence (the same in every run). The whole
// 64-bit range is allowed; low and high given the wrong way round are swapped.
uint64_t RandomInRange(uint64_t low, uint64_t high);
// Writes the text (up to its first NUL) unchanged: no terminal colour sequence is ever written,
// whatever the colour name.
void WriteInColor(std::ostream& stream, const std::string& colour, const std::string& text);
// Deletes every entry directly inside the test folder whose name begins with the prefix (taken
// literally). The first argument is not read.
void CleanTestFolder(const std::string& unused, const std::string& prefix);
// The same on any folder (the test seam of the above).
void CleanFolderEntries(const std::string& folder, const std::string& prefix);
std::string NotImplementedText(const std::string& unusedA, const std::string& unusedB);
int PlatformStub();
