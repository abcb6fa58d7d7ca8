#include "core/ModuleFileAuthentication.h"

#include <cerrno>
#include <functional>
#include <mutex>
#include <set>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cryptopp/aes.h>
#include <cryptopp/keccak.h>
#include <cryptopp/misc.h>
#include <cryptopp/modes.h>
#include <cryptopp/osrng.h>

#include "core/FileSystem.h"
#include "core/Platform.h"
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

namespace
{

std::string DescriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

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

// An anonymous memory file holding the bytes, sealed so that neither this process nor anyone
// holding the descriptor can change, grow or shrink it, or lift the seals. -1 on failure.
int SealedMemoryCopy(const std::vector<uint8_t>& bytes)
{
    // Code is mapped from it: ask for execution explicitly, which kernels that default memory
    // files to no-execution require; kernels that predate the flag refuse it, so ask again
    // without.
    int fd = static_cast<int>(memfd_create("quillon-module", MFD_ALLOW_SEALING | MFD_CLOEXEC | MemfdExec));
    if (fd < 0 && errno == EINVAL)
    {
        fd = static_cast<int>(memfd_create("quillon-module", MFD_ALLOW_SEALING | MFD_CLOEXEC));
    }
    if (fd < 0)
    {
        return -1;
    }
    size_t written = 0;
    while (written < bytes.size())
    {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            close(fd);
            return -1;
        }
        written += static_cast<size_t>(n);
    }
    if (fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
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
    // The file and every folder above it must be out of other users' reach: the key is a build
    // setting with a published default, so the seal alone does not keep others' code out.
    std::vector<uint8_t> content;
    const bool verified = IsTrustedOpenFile(fd) && ReadDescriptor(fd, content) &&
                          VerifyModuleBytes(content.data(), content.size(), key);
    close(fd);
    if (!verified)
    {
        return nullptr;
    }
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(HookMutex());
        hook = VerifiedLoadHook();
    }
    if (hook)
    {
        hook(path);
    }
    // The bytes that verified, trailer included (the loader ignores what follows the ELF image),
    // loaded from a sealed memory copy: nothing done to the file from now on reaches the load.
    const int copy = SealedMemoryCopy(content);
    if (copy < 0)
    {
        return nullptr;
    }
    void* handle = LoadThroughDescriptor(copy);
    close(copy);
    return handle;
}

void* LoadVerifiedLibrary(const std::string& path)
{
    return LoadVerifiedLibrary(path, GetModuleKey());
}

void SetVerifiedLoadHook(std::function<void(const std::string& path)> hook)
{
    std::lock_guard<std::mutex> lock(HookMutex());
    VerifiedLoadHook() = std::move(hook);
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
