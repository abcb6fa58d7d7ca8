#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Sealed module files (firmware modules, firmware images, the LSI adapter library) end with an
// 80-byte trailer: a 16-byte CBC initialisation vector and a 64-byte Keccak-512 digest (the
// original Keccak padding, domain byte 01h) of the payload after AES-256-CBC under the module
// key. Only whole 16-byte blocks are transformed; a trailing partial block is hashed as stored.
// The payload itself stays in the clear.

constexpr size_t ModuleTrailerSize = 80;
constexpr size_t ModuleIvSize = 16;
constexpr size_t ModuleDigestSize = 64;
// Payloads shorter than one cipher block are refused by both the check and the sealing.
constexpr size_t ModuleMinimumPayload = 16;
// Modules, firmware images and the adapter library are a few megabytes: a file larger than this
// is refused unread, so a huge (or sparse) file cannot make the check take the memory.
constexpr uint64_t ModuleMaximumFileSize = 256ull * 1024 * 1024;

using ModuleKey = std::array<uint8_t, 32>;

// The key the checker uses: the build setting QUILLON_MODULE_KEY unless SetModuleKey replaced it.
ModuleKey GetModuleKey();
// Replaces the process's module key (a site's own key, or a test key).
void SetModuleKey(const ModuleKey& key);
// The build-setting key.
ModuleKey GetDefaultModuleKey();
// Parses 64 hexadecimal digits; false (key untouched) for any other text.
bool ParseModuleKey(const std::string& hexText, ModuleKey& key);

// The fixed seed of DescrambleKey.
constexpr uint8_t ModuleKeySeed = 0xA5;
// Chained XOR: output[0] = table[0] ^ ModuleKeySeed, output[i] = table[i] ^ output[i - 1].
// Nothing for a count below 1.
void DescrambleKey(const uint8_t* table, uint8_t* output, int count);

// Whether a whole sealed image (payload followed by its trailer) verifies under the key.
bool VerifyModuleBytes(const uint8_t* data, size_t size, const ModuleKey& key);

// Whether the file exists, holds a payload of at least 16 bytes, is no larger than
// ModuleMaximumFileSize and its trailer verifies.
bool VerifyModuleFile(const std::string& path);
bool VerifyModuleFile(const std::string& path, const ModuleKey& key);
// The same for a file that is already open: reads the whole file from offset 0 with pread, so
// the descriptor's position does not matter and is not changed.
bool VerifyModuleFileDescriptor(int fd);
bool VerifyModuleFileDescriptor(int fd, const ModuleKey& key);
// The same, with `why` (when given) saying on a refusal what failed: not a regular file, larger
// than the bound, unreadable, a seal that does not verify, or no memory to hold the file.
bool VerifyModuleFileDescriptor(int fd, const ModuleKey& key, std::string* why);

// Reads the file once and hands back exactly the bytes that verified (trailer included), so a
// caller that uses the content never reads the file a second time. False, content empty, when
// the file cannot be read or does not verify.
bool ReadVerifiedModuleFile(const std::string& path, std::vector<uint8_t>& content);
bool ReadVerifiedModuleFile(const std::string& path, const ModuleKey& key,
                            std::vector<uint8_t>& content);

// The first path, in list order, that VerifyModuleFile accepts; "" when none does.
std::string FindFirstVerifiedFile(const std::vector<std::string>& paths);

// What LoadVerifiedLibrary did with one file.
struct VerifiedLoadReport
{
    // Why the file was refused ("" when it loaded): the rule broken and the file or folder that
    // broke it, the check that failed, or the dynamic loader's own error text. Names in it are as
    // the file system gave them: print it through PrintableText (ReportRefusedFile does).
    std::string refusal;
    // The file could not be opened because it does not exist.
    bool missing = false;
    // The private copy the verified bytes went into, "" when none was made: "sealed memory file"
    // or "unnamed temporary file in " and the folder.
    std::string copy;
};

// Opens the module file once and checks that open file, as LoadVerifiedLibrary does before it
// loads: in a folder that others can write, the name and each link on the way to the file must
// belong to root or the effective user (another user's entry there is refused unopened and
// unread); the file is a regular file, and it and every folder above it are owned by root or the
// effective user and writable by nobody else (IsTrustedOpenFile; a root-owned sticky folder
// passes), no larger than ModuleMaximumFileSize, and sealed; and the bytes that verified ask the
// loader for nothing outside the system's own library folders (SelfContainedModule). The file
// is read once; `content` receives exactly those bytes (trailer included), `resolvedPath` (when
// given) the path the kernel held for the file. False, content empty, with the report's refusal
// (and `missing`) saying why.
bool ReadLoadableModule(const std::string& path, const ModuleKey& key, std::vector<uint8_t>& content,
                        VerifiedLoadReport& report, std::string* resolvedPath = nullptr);

// Checks the shared library as ReadLoadableModule does and loads the bytes that passed from a
// private copy (dlopen of /proc/self/fd/N, lazy binding), so the library that runs is exactly
// the one that verified, whatever happens to the file afterwards. The copy is a sealed memory
// file; where the kernel allows no executable memory file (vm.memfd_noexec=2) it is an unnamed
// temporary file in the file's own folder or in /tmp, whichever first passes the same rule and
// allows execution. Each call loads a fresh copy. A failed allocation refuses the file. Returns
// the dlopen handle (release with FreeDynamicLibrary / dlclose) or null; `report` (when given)
// says why it was refused or which copy was loaded.
void* LoadVerifiedLibrary(const std::string& path, VerifiedLoadReport* report = nullptr);
void* LoadVerifiedLibrary(const std::string& path, const ModuleKey& key, VerifiedLoadReport* report = nullptr);

// Logs a refused file at error level as "PATH was not loaded: REASON" under the caller's source
// and function, and the first time a file is refused for a reason in this process writes
// "Warning: PATH was not loaded: REASON" as one line on standard error, so a refusal is never
// silent and a scan that meets the same file for every drive warns once. PATH and REASON are
// printed through PrintableText: a name another user chose stays one line, without its control
// characters.
void ReportRefusedFile(std::string_view source, int line, std::string_view function, const std::string& path,
                       const std::string& reason);

// Test seam: called by LoadVerifiedLibrary with the path after the file verified and before the
// copy is loaded (an empty function for none).
void SetVerifiedLoadHook(std::function<void(const std::string& path)> hook);

// Test seam: makes the memory files of LoadVerifiedLibrary in place of memfd_create (same
// arguments, a descriptor or -1 with errno set); an empty function restores memfd_create.
using MemoryFileCreator = std::function<int(const char* name, unsigned int flags)>;
void SetMemoryFileCreator(MemoryFileCreator creator);

// Writes a sealed copy of the file as "modified_" + its name in the same folder (replacing any
// file there): the content, content length mod 16 zero bytes, a fresh random vector and the
// digest. False when the file cannot be read, is shorter than 16 bytes or the copy cannot be
// written.
bool SignModuleFile(const std::string& path);
bool SignModuleFile(const std::string& path, const ModuleKey& key);
// The sealed image of a payload as SignModuleFile writes it, with the given vector; empty for a
// payload shorter than 16 bytes.
std::vector<uint8_t> SealModuleBytes(const uint8_t* content, size_t size, const ModuleKey& key,
                                     const std::array<uint8_t, ModuleIvSize>& iv);
