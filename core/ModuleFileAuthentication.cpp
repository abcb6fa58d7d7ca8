#include "core/ModuleFileAuthentication.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <set>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cryptopp/aes.h>
#include <cryptopp/keccak.h>
#include <cryptopp/misc.h>
#include <cryptopp/modes.h>
#include <cryptopp/osrng.h>

#include "core/FileSystem.h"
#include "core/Platform.h"

#ifndef QUILLON_MODULE_KEY_HEX
#error "QUILLON_MODULE_KEY_HEX (the module-file key, 64 hex digits) must be set by the build"
#endif

namespace
{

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

// AES-256-CBC over the whole 16-byte blocks of the working copy; a trailing partial block is
// left as it is, which is what sealed files in the field were made with.
bool TransformPayload(uint8_t* work, size_t size, const ModuleKey& key, const uint8_t* iv)
{
    const size_t whole = size - size % CryptoPP::AES::BLOCKSIZE;
    if (whole == 0)
    {
        return true;
    }
    try
    {
        CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption cipher(key.data(), key.size(), iv);
        cipher.ProcessData(work, work, whole);
    }
    catch (const CryptoPP::Exception&)
    {
        return false;
    }
    return true;
}

bool ComputeDigest(const uint8_t* payload, size_t size, const ModuleKey& key, const uint8_t* iv,
                   uint8_t* digest)
{
    std::vector<uint8_t> work(payload, payload + size);
    if (!TransformPayload(work.data(), work.size(), key, iv))
    {
        return false;
    }
    // The original Keccak padding (domain byte 01h), not the FIPS 202 SHA3 one (06h): the
    // digests of sealed files in the field were made with it.
    CryptoPP::Keccak_512 hash;
    hash.CalculateDigest(digest, work.data(), work.size());
    return true;
}

// The whole file behind the descriptor, read from offset 0 with pread so the descriptor's
// position is neither used nor changed. Only regular files: a device or pipe may never end.
bool ReadDescriptor(int fd, std::vector<uint8_t>& content)
{
    content.clear();
    struct stat info
    {
    };
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        return false;
    }
    if (info.st_size > 0)
    {
        content.reserve(static_cast<size_t>(info.st_size));
    }
    uint8_t chunk[65536];
    off_t offset = 0;
    for (;;)
    {
        const ssize_t got = pread(fd, chunk, sizeof(chunk), offset);
        if (got < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            content.clear();
            return false;
        }
        if (got == 0)
        {
            return true;
        }
        content.insert(content.end(), chunk, chunk + got);
        offset += got;
    }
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

bool VerifyModuleFileDescriptor(int fd, const ModuleKey& key)
{
    std::vector<uint8_t> content;
    return ReadDescriptor(fd, content) && VerifyModuleBytes(content.data(), content.size(), key);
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
    const bool read = ReadDescriptor(fd, content);
    close(fd);
    if (!read || !VerifyModuleBytes(content.data(), content.size(), key))
    {
        content.clear();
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

bool IsModuleFileProtected(int fd)
{
    struct stat info
    {
    };
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    {
        return false;
    }
    // The folder of the file actually opened (symbolic links resolved by the kernel): one that
    // others may write to lets them put a different file under the same name.
    char target[PATH_MAX + 1];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), target, PATH_MAX);
    if (length <= 0 || length >= PATH_MAX)
    {
        return false;
    }
    const std::string resolved(target, static_cast<size_t>(length));
    const size_t slash = resolved.find_last_of('/');
    if (resolved.empty() || resolved[0] != '/' || slash == std::string::npos)
    {
        // Unlinked files read as "... (deleted)" and anonymous files carry no path at all.
        return false;
    }
    const std::string folder = slash == 0 ? "/" : resolved.substr(0, slash);
    struct stat folderInfo
    {
    };
    if (stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode) ||
        (folderInfo.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    {
        return false;
    }
    struct stat again
    {
    };
    // The name must still lead to the file we hold, or the check looked at the wrong folder.
    return stat(resolved.c_str(), &again) == 0 && again.st_dev == info.st_dev &&
           again.st_ino == info.st_ino;
}

namespace
{

std::string DescriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// Loads the open file through its /proc descriptor name. The dynamic loader hands back any
// library already loaded under the same name, and descriptor numbers are reused, so a name this
// function used before is taken only when nothing is loaded under it any more; otherwise the
// descriptor is duplicated until its number gives a fresh name.
void* LoadThroughDescriptor(int fd)
{
    static std::mutex mutex;
    static std::set<std::string> usedNames;
    std::lock_guard<std::mutex> lock(mutex);

    std::vector<int> duplicates;
    int loadFd = fd;
    std::string name = DescriptorPath(loadFd);
    while (usedNames.count(name) != 0)
    {
        void* loaded = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (loaded == nullptr)
        {
            break;
        }
        dlclose(loaded);
        loadFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (loadFd < 0)
        {
            break;
        }
        duplicates.push_back(loadFd);
        name = DescriptorPath(loadFd);
    }
    void* handle = nullptr;
    if (loadFd >= 0)
    {
        usedNames.insert(name);
        handle = LoadDynamicLibrary(name);
    }
    for (int duplicate : duplicates)
    {
        close(duplicate);
    }
    return handle;
}

} // namespace

void* LoadVerifiedLibrary(const std::string& path, const ModuleKey& key)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        return nullptr;
    }
    void* handle = nullptr;
    if (IsModuleFileProtected(fd) && VerifyModuleFileDescriptor(fd, key))
    {
        // Loading through the descriptor maps the very file that was checked.
        handle = LoadThroughDescriptor(fd);
    }
    close(fd);
    return handle;
}

void* LoadVerifiedLibrary(const std::string& path)
{
    return LoadVerifiedLibrary(path, GetModuleKey());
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
    std::vector<uint8_t> sealed(content, content + size);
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
