/*
 * Produces module files that carry a valid seal for the key given. The content is sealed in memory
 * with SealModuleBytes and then written out, so equal content and key give equal files.
 */
#include "tests/support/SealModule.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/FileSystem.h"

ModuleKey TestModuleKey()
{
    ModuleKey key{};
    for (size_t i = 0; i < key.size(); ++i)
    {
        // The cast keeps the low 8 bits: byte 0 is C0h, byte 1 is C0h ^ 25h = E5h.
        key[i] = static_cast<uint8_t>(0xC0 ^ (i * 37));
    }
    return key;
}

bool WriteSealedFile(const std::string& destination, const std::vector<uint8_t>& content,
                     const ModuleKey& key)
{
    // A fixed vector keeps sealed test files identical from run to run.
    std::array<uint8_t, ModuleIvSize> iv{};
    for (size_t i = 0; i < iv.size(); ++i)
    {
        iv[i] = static_cast<uint8_t>(0x5A + i);
    }
    const std::vector<uint8_t> sealed = SealModuleBytes(content.data(), content.size(), key, iv);
    // Checked before the open, so a refused content leaves an existing destination untouched.
    if (sealed.empty())
    {
        return false;
    }
    const int fd = open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        return false;
    }
    // The loader refuses files that group or others may write, whatever the umask made.
    bool ok = fchmod(fd, 0644) == 0;
    size_t written = 0;
    while (ok && written < sealed.size())
    {
        const ssize_t n = write(fd, sealed.data() + written, sealed.size() - written);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        // A write may take only part of the data, hence the loop. A return of 0 counts as failure,
        // or the loop could spin forever.
        ok = n > 0;
        written += ok ? static_cast<size_t>(n) : 0;
    }
    // close comes first so that the descriptor is released after a failed write too.
    return close(fd) == 0 && ok;
}

bool SealModuleFileTo(const std::string& source, const std::string& destination,
                      const ModuleKey& key)
{
    std::vector<uint8_t> content;
    // The source is read completely before the destination is truncated, which is what lets both
    // be the same path.
    return ReadFileBytes(source, content) && WriteSealedFile(destination, content, key);
}
