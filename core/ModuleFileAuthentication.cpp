#include "core/ModuleFileAuthentication.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <functional>
#include <mutex>
#include <set>

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cryptopp/aes.h>
#include <cryptopp/keccak.h>
#include <cryptopp/misc.h>
#include <cryptopp/modes.h>
#include <cryptopp/osrng.h>

#include "core/DescriptorPath.h"
#include "core/FileDescriptor.h"
#include "core/FileSystem.h"
#include "core/Logger.h"
#include "core/Platform.h"
#include "core/PrintableText.h"
#include "core/SelfContainedModule.h"
#include "core/TrustedPath.h"

#ifndef QUILLON_MODULE_KEY_HEX
#error "QUILLON_MODULE_KEY_HEX (the module-file key, 64 hex digits) must be set by the build"
#endif

namespace
{

#ifdef MFD_EXEC
constexpr unsigned int MemfdExec = MFD_EXEC;
#else
constexpr unsigned int MemfdExec = 0x0010U;
#endif

std::mutex& KeyMutex()
{
    static std::mutex mutex;
    return mutex;
}

ModuleKey& ProcessKey()
{
    static ModuleKey key = GetDefaultModuleKey();
    return key;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F')
    {
        return c - 'A' + 10;
    }
    return -1;
}

// The digest of the payload after AES-256-CBC over its whole 16-byte blocks; a trailing partial
// block is hashed as stored, which is what sealed files in the field were made with. The payload
// is transformed a slice at a time into a small buffer and hashed as it goes, so a module of the
// largest size allowed is held once, not twice.
bool ComputeDigest(const uint8_t* payload, size_t size, const ModuleKey& key, const uint8_t* iv,
                   uint8_t* digest)
{
    const size_t whole = size - size % CryptoPP::AES::BLOCKSIZE;
    // The original Keccak padding (domain byte 01h), not the FIPS 202 SHA3 one (06h): the
    // digests of sealed files in the field were made with it.
    CryptoPP::Keccak_512 hash;
    if (whole != 0)
    {
        try
        {
            CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption cipher(key.data(), key.size(), iv);
            uint8_t slice[16 * 1024];
            static_assert(sizeof(slice) % CryptoPP::AES::BLOCKSIZE == 0);
            for (size_t done = 0; done < whole;)
            {
                const size_t count = std::min(sizeof(slice), whole - done);
                // The cipher keeps its chaining block between calls of whole blocks.
                cipher.ProcessData(slice, payload + done, count);
                hash.Update(slice, count);
                done += count;
            }
        }
        catch (const CryptoPP::Exception&)
        {
            return false;
        }
    }
    hash.Update(payload + whole, size - whole);
    hash.Final(digest);
    return true;
}

// The whole file behind the descriptor, within the size bound.
bool ReadDescriptor(int fd, std::vector<uint8_t>& content)
{
    return ReadOpenFile(fd, ModuleMaximumFileSize, content);
}

std::string SealedCopyPath(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
    {
        return "modified_" + path;
    }
    return path.substr(0, slash) + "/modified_" + path.substr(slash + 1);
}

} // namespace

ModuleKey GetDefaultModuleKey()
{
    ModuleKey key{};
    // The build checks the setting's form; a bad one leaves a zero key that seals nothing real.
    ParseModuleKey(QUILLON_MODULE_KEY_HEX, key);
    return key;
}

ModuleKey GetModuleKey()
{
    std::lock_guard<std::mutex> lock(KeyMutex());
    return ProcessKey();
}

void SetModuleKey(const ModuleKey& key)
{
    std::lock_guard<std::mutex> lock(KeyMutex());
    ProcessKey() = key;
}

bool ParseModuleKey(const std::string& hexText, ModuleKey& key)
{
    if (hexText.size() != key.size() * 2)
    {
        return false;
    }
    ModuleKey parsed{};
    for (size_t i = 0; i < parsed.size(); ++i)
    {
        const int high = HexDigit(hexText[2 * i]);
        const int low = HexDigit(hexText[2 * i + 1]);
        if (high < 0 || low < 0)
        {
            return false;
        }
        parsed[i] = static_cast<uint8_t>(high << 4 | low);
    }
    key = parsed;
    return true;
}

void DescrambleKey(const uint8_t* table, uint8_t* output, int count)
{
    if (count < 1 || table == nullptr || output == nullptr)
    {
        return;
    }
    output[0] = table[0] ^ ModuleKeySeed;
    for (int i = 1; i < count; ++i)
    {
        output[i] = table[i] ^ output[i - 1];
    }
}

bool VerifyModuleBytes(const uint8_t* data, size_t size, const ModuleKey& key)
{
    // Too short to hold a trailer and one cipher block: refused before any cryptographic work.
    if (data == nullptr || size < ModuleTrailerSize + ModuleMinimumPayload)
    {
        return false;
    }
    const size_t payloadSize = size - ModuleTrailerSize;
    const uint8_t* iv = data + payloadSize;
    const uint8_t* stored = iv + ModuleIvSize;
    uint8_t digest[ModuleDigestSize];
    if (!ComputeDigest(data, payloadSize, key, iv, digest))
    {
        return false;
    }
    return CryptoPP::VerifyBufsEqual(digest, stored, ModuleDigestSize);
}

namespace
{

// Reads the whole file behind the descriptor into `content` and verifies those bytes; false with
// `why` saying what failed. Allocation failures are left to the caller.
bool ReadAndVerify(int fd, const ModuleKey& key, std::vector<uint8_t>& content, std::string& why)
{
    struct stat status
    {
    };
    if (fd < 0 || fstat(fd, &status) != 0)
        why = "it cannot be examined";
    else if (!S_ISREG(status.st_mode))
        why = "it is not a regular file";
    else if (static_cast<uint64_t>(status.st_size) > ModuleMaximumFileSize)
        why = "it is larger than " + std::to_string(ModuleMaximumFileSize) + " bytes";
    else if (!ReadDescriptor(fd, content))
        why = "it cannot be read";
    else if (!VerifyModuleBytes(content.data(), content.size(), key))
        why = "its seal does not verify";
    else
        return true;
    std::vector<uint8_t>().swap(content);
    return false;
}

} // namespace

bool VerifyModuleFileDescriptor(int fd, const ModuleKey& key, std::string* why)
{
    std::string reason;
    bool verified = false;
    try
    {
        std::vector<uint8_t> content;
        verified = ReadAndVerify(fd, key, content, reason);
    }
    catch (const std::bad_alloc&)
    {
        reason = "there is not enough memory to check it";
    }
    if (!verified && why != nullptr)
        *why = reason;
    return verified;
}

bool VerifyModuleFileDescriptor(int fd, const ModuleKey& key)
{
    return VerifyModuleFileDescriptor(fd, key, nullptr);
}

bool VerifyModuleFileDescriptor(int fd)
{
    return VerifyModuleFileDescriptor(fd, GetModuleKey());
}

bool ReadVerifiedModuleFile(const std::string& path, const ModuleKey& key,
                            std::vector<uint8_t>& content)
{
    content.clear();
    // Non-blocking so that a FIFO under the name cannot stall the open; it is then refused as
    // not a regular file.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        return false;
    }
    bool verified = false;
    try
    {
        verified = ReadDescriptor(fd, content) && VerifyModuleBytes(content.data(), content.size(), key);
    }
    catch (const std::bad_alloc&)
    {
        // Not enough memory to hold the file: refused like any file that cannot be read.
    }
    close(fd);
    if (!verified)
    {
        std::vector<uint8_t>().swap(content);
        return false;
    }
    return true;
}

bool ReadVerifiedModuleFile(const std::string& path, std::vector<uint8_t>& content)
{
    return ReadVerifiedModuleFile(path, GetModuleKey(), content);
}

bool VerifyModuleFile(const std::string& path, const ModuleKey& key)
{
    std::vector<uint8_t> content;
    return ReadVerifiedModuleFile(path, key, content);
}

bool VerifyModuleFile(const std::string& path)
{
    return VerifyModuleFile(path, GetModuleKey());
}

std::string FindFirstVerifiedFile(const std::vector<std::string>& paths)
{
    const ModuleKey key = GetModuleKey();
    for (const std::string& path : paths)
    {
        if (VerifyModuleFile(path, key))
        {
            return path;
        }
    }
    return {};
}

namespace
{

constexpr const char* kFile = "ModuleFileAuthentication";

std::mutex& HookMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void(const std::string&)>& VerifiedLoadHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

MemoryFileCreator& Creator()
{
    static MemoryFileCreator creator;
    return creator;
}

int CreateMemoryFile(unsigned int flags)
{
    MemoryFileCreator creator;
    {
        std::lock_guard<std::mutex> lock(HookMutex());
        creator = Creator();
    }
    if (creator)
        return creator("quillon-module", flags);
    return static_cast<int>(memfd_create("quillon-module", flags));
}

std::string ErrorText(int error)
{
    return std::strerror(error);
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes)
{
    size_t written = 0;
    while (written < bytes.size())
    {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// An anonymous memory file holding the bytes, sealed so that neither this process nor anyone
// holding the descriptor can change, grow or shrink it, or lift the seals. -1 on failure, with
// `why` saying what failed.
int SealedMemoryCopy(const std::vector<uint8_t>& bytes, std::string& why)
{
    // Code is mapped from it: ask for execution explicitly, which kernels that default memory
    // files to no-execution require; kernels that predate the flag refuse it, so ask again
    // without. A kernel that forbids executable memory files (vm.memfd_noexec=2) answers
    // EACCES: no memory file can serve, the caller tries another private copy.
    int fd = CreateMemoryFile(MFD_ALLOW_SEALING | MFD_CLOEXEC | MemfdExec);
    if (fd < 0 && errno == EINVAL)
        fd = CreateMemoryFile(MFD_ALLOW_SEALING | MFD_CLOEXEC);
    if (fd < 0)
    {
        why = "no executable memory file: " + ErrorText(errno);
        return -1;
    }
    if (!WriteAll(fd, bytes))
    {
        why = "the memory file cannot be written: " + ErrorText(errno);
        close(fd);
        return -1;
    }
    if (fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0)
    {
        why = "the memory file cannot be sealed: " + ErrorText(errno);
        close(fd);
        return -1;
    }
    return fd;
}

// The folders an unnamed temporary copy may go into, in order: the folder that holds the file
// (it just passed the rule), then /tmp. Each must pass the rule now and allow execution.
std::vector<std::string> TemporaryCopyFolders(const std::string& resolvedFile)
{
    std::vector<std::string> folders;
    const size_t slash = resolvedFile.find_last_of('/');
    if (!resolvedFile.empty() && resolvedFile[0] == '/' && slash != std::string::npos)
        folders.push_back(slash == 0 ? "/" : resolvedFile.substr(0, slash));
    if (folders.empty() || folders.front() != "/tmp")
        folders.push_back("/tmp");
    return folders;
}

// An unnamed temporary file in the folder, holding the bytes. It has no name anyone could open
// or replace, cannot be linked into a folder (O_EXCL), and only its owner may reach it through
// this process's descriptor; unlike a memory file it cannot be sealed, so only this process
// writes it, before the load. -1 on failure, with `why` saying what failed.
int TemporaryCopy(const std::string& folder, const std::vector<uint8_t>& bytes, std::string& why)
{
    struct stat status
    {
    };
    std::string failing;
    if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || !IsTrustedStatus(status, true) ||
        !AreFoldersAboveTrusted(folder, &failing))
    {
        why = (failing.empty() ? folder : failing) + UntrustedText;
        return -1;
    }
    struct statvfs volume
    {
    };
    if (statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_NOEXEC) != 0)
    {
        why = folder + " is on a file system mounted without execution";
        return -1;
    }
    const int fd = open(folder.c_str(), O_RDWR | O_TMPFILE | O_EXCL | O_CLOEXEC, 0700);
    if (fd < 0)
    {
        why = "no unnamed temporary file in " + folder + ": " + ErrorText(errno);
        return -1;
    }
    if (!WriteAll(fd, bytes))
    {
        why = "the temporary file in " + folder + " cannot be written: " + ErrorText(errno);
        close(fd);
        return -1;
    }
    return fd;
}

// Loads the open file through its /proc descriptor name. The dynamic loader hands back any
// library already loaded under the same name, and descriptor numbers are reused, so a name this
// function used before is taken only when nothing is loaded under it any more; otherwise the
// descriptor is duplicated until its number gives a fresh name. On failure `why` holds the
// loader's own error text.
void* LoadThroughDescriptor(int fd, std::string& why)
{
    static std::mutex mutex;
    static std::set<std::string> usedNames;
    std::lock_guard<std::mutex> lock(mutex);

    std::vector<int> duplicates;
    int loadFd = fd;
    std::string name = DescriptorName(loadFd);
    while (usedNames.count(name) != 0)
    {
        void* loaded = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (loaded == nullptr)
            break;
        dlclose(loaded);
        loadFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (loadFd < 0)
            break;
        duplicates.push_back(loadFd);
        name = DescriptorName(loadFd);
    }
    void* handle = nullptr;
    if (loadFd >= 0)
    {
        usedNames.insert(name);
        dlerror();
        handle = LoadDynamicLibrary(name);
        if (handle == nullptr)
        {
            const char* error = dlerror();
            why = "the loader refused it: " + std::string(error != nullptr ? error : "no reason given");
        }
    }
    else
    {
        why = "no descriptor to load it through: " + ErrorText(errno);
    }
    for (int duplicate : duplicates)
        close(duplicate);
    return handle;
}

// Loads the verified bytes from a private copy: a sealed memory file, or where the kernel allows
// no executable memory file, an unnamed temporary file in a folder that passes the rule.
void* LoadPrivateCopy(const std::string& path, const std::vector<uint8_t>& bytes, const std::string& resolvedFile,
                      VerifiedLoadReport& report)
{
    std::string why;
    int copy = SealedMemoryCopy(bytes, why);
    if (copy >= 0)
    {
        report.copy = "sealed memory file";
    }
    else
    {
        Logger::Log(kFile, __LINE__, "LoadVerifiedLibrary", LogDebug, PrintableText(why));
        std::string attempts = why;
        for (const std::string& folder : TemporaryCopyFolders(resolvedFile))
        {
            copy = TemporaryCopy(folder, bytes, why);
            if (copy >= 0)
            {
                report.copy = "unnamed temporary file in " + folder;
                break;
            }
            Logger::Log(kFile, __LINE__, "LoadVerifiedLibrary", LogDebug, PrintableText(why));
            attempts += "; " + why;
        }
        if (copy < 0)
        {
            report.refusal = "no private copy to load it from (" + attempts + ")";
            return nullptr;
        }
    }
    Logger::Log(kFile, __LINE__, "LoadVerifiedLibrary", LogInfo,
                "Loading " + PrintableText(path) + " from its copy: " + PrintableText(report.copy));
    void* handle = LoadThroughDescriptor(copy, why);
    close(copy);
    if (handle == nullptr)
        report.refusal = why;
    return handle;
}

// The most links followed from a module's name to its file, as the kernel allows.
constexpr int MostLinks = 40;

// Opens the module file for reading. In a folder that others can write (a root-owned sticky
// folder passes the folder rule), anyone may leave a name; only an entry that root or the
// effective user owns is taken there, judged as the entry itself before anything is followed
// or opened: each link on the way from the name to the file is judged in the folder that holds
// it, and another user's entry is refused unopened, so none of its target is read. The file at
// the end is opened through the path-only descriptor that was judged, and only when it is a
// regular file, so a FIFO or a device node is never opened. -1 with the report's refusal (and
// `missing` for a name that leads nowhere) on failure.
int OpenModuleEntry(const std::string& path, VerifiedLoadReport& report)
{
    const auto cannotOpen = [&report](int error) {
        report.missing = error == ENOENT;
        report.refusal = "it cannot be opened: " + ErrorText(error);
        return -1;
    };
    FileDescriptor base;
    std::string name = path;   // what is opened next, relative to `base` (the working folder at first)
    std::string shown = path;  // the same as a path, for the refusal
    for (int links = 0;; ++links)
    {
        const size_t slash = name.find_last_of('/');
        const std::string folderPart = slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
        std::string entry = slash == std::string::npos ? name : name.substr(slash + 1);
        if (entry.empty())
            entry = ".";
        FileDescriptor folder(openat(base.Get() >= 0 ? base.Get() : AT_FDCWD, folderPart.c_str(),
                                 O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder.Get() < 0)
            return cannotOpen(errno);
        FileDescriptor node(openat(folder.Get(), entry.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (node.Get() < 0)
            return cannotOpen(errno);
        struct stat folderStatus
        {
        };
        struct stat status
        {
        };
        if (fstat(folder.Get(), &folderStatus) != 0 || fstat(node.Get(), &status) != 0)
        {
            report.refusal = "the file cannot be examined";
            return -1;
        }
        if ((folderStatus.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !IsOwnedByRootOrUs(status))
        {
            report.refusal = shown + UntrustedText;
            return -1;
        }
        if (S_ISLNK(status.st_mode))
        {
            if (links == MostLinks)
                return cannotOpen(ELOOP);
            // Read through the descriptor judged, not by name again.
            char target[PATH_MAX];
            const ssize_t length = readlinkat(node.Get(), "", target, sizeof target);
            if (length <= 0 || static_cast<size_t>(length) >= sizeof target)
                return cannotOpen(length < 0 ? errno : ENAMETOOLONG);
            name.assign(target, static_cast<size_t>(length));
            if (name[0] != '/')
                shown = (folderPart == "." ? "" : folderPart + "/") + name;
            else
                shown = name;
            // A relative target is looked up in the folder that holds the link.
            base.Reset(folder.Release());
            continue;
        }
        if (!S_ISREG(status.st_mode))
        {
            report.refusal = "not a regular file";
            return -1;
        }
        const int fd = open(DescriptorName(node.Get()).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return cannotOpen(errno);
        return fd;
    }
}

std::mutex& WarnedMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

bool ReadLoadableModule(const std::string& path, const ModuleKey& key, std::vector<uint8_t>& content,
                        VerifiedLoadReport& report, std::string* resolvedPath)
{
    report = VerifiedLoadReport{};
    std::vector<uint8_t>().swap(content);
    const int fd = OpenModuleEntry(path, report);
    if (fd < 0)
        return false;
    std::string why;
    bool passed = false;
    try
    {
        // The file and every folder above it must be out of other users' reach: the key is a
        // build setting with a published default, so the seal alone does not keep others' code
        // out. What the bytes ask the loader for is judged on the bytes that verified.
        passed = IsTrustedOpenFile(fd, &why) && ReadAndVerify(fd, key, content, why) &&
                 SelfContainedModule::Check(content.data(), content.size(), why);
        if (passed && resolvedPath != nullptr)
            *resolvedPath = HeldPath(fd);
    }
    catch (const std::bad_alloc&)
    {
        why = "there is not enough memory to load it";
    }
    close(fd);
    if (!passed)
    {
        std::vector<uint8_t>().swap(content);
        report.refusal = why;
    }
    return passed;
}

void* LoadVerifiedLibrary(const std::string& path, const ModuleKey& key, VerifiedLoadReport* report)
{
    VerifiedLoadReport local;
    VerifiedLoadReport& result = report != nullptr ? *report : local;
    try
    {
        std::vector<uint8_t> content;
        std::string resolved;
        if (!ReadLoadableModule(path, key, content, result, &resolved))
            return nullptr;
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard<std::mutex> lock(HookMutex());
            hook = VerifiedLoadHook();
        }
        if (hook)
            hook(path);
        // The bytes that verified, trailer included (the loader ignores what follows the ELF
        // image), loaded from a private copy: nothing done to the file from now on reaches the
        // load.
        return LoadPrivateCopy(path, content, resolved, result);
    }
    catch (const std::bad_alloc&)
    {
        result.refusal = "there is not enough memory to load it";
        return nullptr;
    }
}

void* LoadVerifiedLibrary(const std::string& path, VerifiedLoadReport* report)
{
    return LoadVerifiedLibrary(path, GetModuleKey(), report);
}

void SetVerifiedLoadHook(std::function<void(const std::string& path)> hook)
{
    std::lock_guard<std::mutex> lock(HookMutex());
    VerifiedLoadHook() = std::move(hook);
}

void SetMemoryFileCreator(MemoryFileCreator creator)
{
    std::lock_guard<std::mutex> lock(HookMutex());
    Creator() = std::move(creator);
}

void ReportRefusedFile(std::string_view source, int line, std::string_view function, const std::string& path,
                       const std::string& reason)
{
    // The file's name and the folder names in the reason may be another user's choice: a newline
    // or an escape code in them would forge lines, colours or a success message on root's
    // terminal and in the log.
    const std::string refusal = PrintableText(path) + " was not loaded: " + PrintableText(reason);
    Logger::Log(source, line, function, LogError, refusal);
    static std::set<std::string> warned;
    {
        std::lock_guard<std::mutex> lock(WarnedMutex());
        if (!warned.insert(path + '\n' + reason).second)
            return;
    }
    std::cerr << "Warning: " << refusal << std::endl;
}

std::vector<uint8_t> SealModuleBytes(const uint8_t* content, size_t size, const ModuleKey& key,
                                     const std::array<uint8_t, ModuleIvSize>& iv)
{
    if (content == nullptr || size < ModuleMinimumPayload)
    {
        return {};
    }
    // The sealed payload is the content followed by (length mod 16) zero bytes; checkers in the
    // field expect exactly this length.
    // Room for the trailer from the start, so appending it moves nothing.
    std::vector<uint8_t> sealed;
    sealed.reserve(size + size % CryptoPP::AES::BLOCKSIZE + ModuleTrailerSize);
    sealed.assign(content, content + size);
    sealed.resize(size + size % CryptoPP::AES::BLOCKSIZE, 0);
    uint8_t digest[ModuleDigestSize];
    if (!ComputeDigest(sealed.data(), sealed.size(), key, iv.data(), digest))
    {
        return {};
    }
    sealed.insert(sealed.end(), iv.begin(), iv.end());
    sealed.insert(sealed.end(), digest, digest + ModuleDigestSize);
    return sealed;
}

bool SignModuleFile(const std::string& path, const ModuleKey& key)
{
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes) || bytes.size() < ModuleMinimumPayload)
    {
        return false;
    }

    std::array<uint8_t, ModuleIvSize> iv{};
    try
    {
        CryptoPP::AutoSeededRandomPool pool;
        pool.GenerateBlock(iv.data(), iv.size());
    }
    catch (const CryptoPP::Exception&)
    {
        return false;
    }
    const std::vector<uint8_t> sealed = SealModuleBytes(bytes.data(), bytes.size(), key, iv);
    if (sealed.empty())
    {
        return false;
    }
    return WriteFileBytes(SealedCopyPath(path), sealed.data(), sealed.size(), false);
}

bool SignModuleFile(const std::string& path)
{
    return SignModuleFile(path, GetModuleKey());
}
