#include "devicemanagement/tarn/TarnWorkDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "core/TrustedPath.h"
#include "devicemanagement/tarn/TarnTrustedFiles.h"

namespace DeviceManagement
{

namespace
{

// Lines written in one go when filling a long stretch of an image.
constexpr uint64_t kLinesPerWrite = 8192;

// A new image has no newline in its first bytes and counts as one line; one prepared before
// holds regions A and B, more than 1024 lines.
constexpr uint64_t kPreparedLineCount = 1024;
constexpr uint64_t kLineCountLimit = 1025;

struct PageRegion
{
    uint64_t first;
    uint64_t groups;
    uint32_t firstPage;
};

// Groups of 32 lines; line j of a group carries page n + (j mod 16), and each later group
// carries on from where the previous one ended (n + 16).
constexpr PageRegion kPageRegions[] = {
    {0x3F7EF000ull, 1, 0x3F7F0},
    {0x3F7F0000ull, 128, 0x3F800},
    {0x3F800000ull, 16384, 0},
};
constexpr uint64_t kLinesPerGroup = 32;

std::string Hex(uint64_t value, int digits)
{
    char text[17];
    std::snprintf(text, sizeof(text), "%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

} // namespace

const TarnWorkDirectory::ZephRegion TarnWorkDirectory::RegionA{0x0, 0x4000, 0x4000};
const TarnWorkDirectory::ZephRegion TarnWorkDirectory::RegionB{0x4000, 0x400, 0x400};
// Only the first half of region C is re-checked.
const TarnWorkDirectory::ZephRegion TarnWorkDirectory::RegionC{0x108000, 0x200, 0x100};

TarnWorkDirectory::~TarnWorkDirectory()
{
    Close();
}

bool TarnWorkDirectory::Open(const std::string& home, std::string& why)
{
    Close();
    const std::string path = home + "/tmp";

    // Home is walked to as the kernel would, and every folder missing on the way is made in the
    // folder held above it: a name another user controls (their link, or a folder they can
    // write) is refused before anything is made or written, so root's writes can never be sent
    // into a folder of someone else's choosing.
    std::string resolvedHome;
    const int homeFd = TarnTrustedFiles::OpenStableFolder(home, true, resolvedHome, why);
    if (homeFd < 0)
    {
        why += " (HOME " + home + ")";
        return false;
    }
    // Home itself is handed to the simulator, whose interpreters read per-user files from it: a
    // folder where anyone can add a name is refused, sticky or not.
    struct stat status
    {
    };
    if (fstat(homeFd, &status) != 0 || !TarnTrustedFiles::IsStrictFolder(status))
    {
        close(homeFd);
        why = resolvedHome + UntrustedText + " (HOME " + home + ")";
        return false;
    }
    int fd = openat(homeFd, "tmp", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && mkdirat(homeFd, "tmp", 0700) == 0)
        fd = openat(homeFd, "tmp", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    close(homeFd);
    if (fd < 0)
    {
        why = path + (error == ELOOP || error == ENOTDIR ? " is not a real folder" : " cannot be opened: ") +
              (error == ELOOP || error == ENOTDIR ? "" : std::strerror(error));
        return false;
    }
    if (fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode))
    {
        close(fd);
        why = path + " is not a real folder";
        return false;
    }
    if (status.st_uid != geteuid())
    {
        close(fd);
        why = path + " belongs to another user";
        return false;
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    {
        close(fd);
        why = path + " is writable by group or others";
        return false;
    }
    // Every folder from "/" down to home passed, so no other user can make this name lead
    // elsewhere: it is what the simulator is given, never the name it was reached by.
    const std::string resolved = (resolvedHome == "/" ? "" : resolvedHome) + "/tmp";
    struct stat named
    {
    };
    if (lstat(resolved.c_str(), &named) != 0 || named.st_dev != status.st_dev || named.st_ino != status.st_ino)
    {
        close(fd);
        why = path + " no longer names the folder that was opened";
        return false;
    }
    fd_ = fd;
    path_ = path;
    resolvedPath_ = resolved;
    return true;
}

void TarnWorkDirectory::Close()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    path_.clear();
    resolvedPath_.clear();
}

int TarnWorkDirectory::OpenFile(const std::string& name, int flags) const
{
    if (fd_ < 0)
        return -1;
    // Emptied only once it has passed; a FIFO must not hold the open.
    const bool truncate = (flags & O_TRUNC) != 0;
    const int fd = openat(fd_, name.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return -1;
    struct stat status
    {
    };
    int refusal = 0;
    if (fstat(fd, &status) != 0)
        refusal = errno;
    else if (!S_ISREG(status.st_mode))
        refusal = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    // Another user's file may be read by that user, and a second name may be a file of root's
    // linked in: neither is written to or read from.
    else if (!IsOwnedByRootOrUs(status) || status.st_nlink != 1)
        refusal = EPERM;
    else if ((truncate && ftruncate(fd, 0) != 0) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        refusal = errno;
    if (refusal != 0)
    {
        close(fd);
        errno = refusal;
        return -1;
    }
    return fd;
}

bool TarnWorkDirectory::CreateEmptyFile(const std::string& name) const
{
    const int fd = OpenFile(name, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool TarnWorkDirectory::SetFileSize(const std::string& name, uint64_t size) const
{
    const int fd = OpenFile(name, O_WRONLY | O_CREAT);
    if (fd < 0)
        return false;
    const bool sized = ftruncate(fd, static_cast<off_t>(size)) == 0;
    close(fd);
    return sized;
}

std::string TarnWorkDirectory::ReadText(const std::string& name, uint64_t limit) const
{
    std::string text;
    const int fd = OpenFile(name, O_RDONLY);
    if (fd < 0)
        return text;
    char chunk[65536];
    while (text.size() < limit)
    {
        const uint64_t wanted = std::min<uint64_t>(sizeof(chunk), limit - text.size());
        const ssize_t got = read(fd, chunk, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    return text;
}

uint64_t TarnWorkDirectory::CountLines(const std::string& name) const
{
    const std::string text = ReadText(name);
    uint64_t lines = 0;
    for (char c : text)
        lines += c == '\n' ? 1 : 0;
    if (!text.empty() && text.back() != '\n')
        ++lines;
    return lines;
}

std::string TarnWorkDirectory::ReadLine(const std::string& name, uint64_t n, bool* complete) const
{
    if (complete != nullptr)
        *complete = false;
    const std::string text = ReadText(name);
    size_t start = 0;
    for (uint64_t line = 1; line < n; ++line)
    {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos)
            return "";
        start = end + 1;
    }
    if (n == 0 || start >= text.size())
        return "";
    const size_t end = text.find('\n', start);
    if (end == std::string::npos)
        return text.substr(start);
    if (complete != nullptr)
        *complete = true;
    return text.substr(start, end - start);
}

bool TarnWorkDirectory::WriteAt(int fd, const std::string& text, uint64_t offset) const
{
    size_t done = 0;
    while (done < text.size())
    {
        const ssize_t wrote = pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(offset + done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

std::string TarnWorkDirectory::ZephLine(uint64_t address, const uint32_t words[4])
{
    std::string line = Hex(address, 16);
    for (int i = 0; i < 4; ++i)
        line += " " + Hex(words[i], 8);
    line += '\n';
    return line;
}

std::string TarnWorkDirectory::SpiLine(uint64_t address, uint32_t value)
{
    return Hex(address, 8) + " " + Hex(value, 8) + "\n";
}

bool TarnWorkDirectory::FillSpiImage(uint64_t first, uint64_t count, uint32_t value) const
{
    const int fd = OpenFile("spi.bin", O_RDWR);
    if (fd < 0)
        return false;
    std::string text;
    for (uint64_t address = first; address < first + count; address += 4)
        text += SpiLine(address, value);
    const bool written = WriteAt(fd, text, SpiLineLength * (first / 4));
    close(fd);
    return written;
}

bool TarnWorkDirectory::WriteZephLines(int fd, uint64_t first, uint64_t lines,
                                       const std::function<uint32_t(uint64_t line)>& firstWord,
                                       uint32_t otherWords) const
{
    uint64_t offset = ZephLineLength * (first / 16);
    std::string text;
    for (uint64_t line = 0; line < lines; ++line)
    {
        const uint32_t words[4] = {firstWord(line), otherWords, otherWords, otherWords};
        text += ZephLine(first + 16 * line, words);
        if (text.size() >= kLinesPerWrite * ZephLineLength || line + 1 == lines)
        {
            if (!WriteAt(fd, text, offset))
                return false;
            offset += text.size();
            text.clear();
        }
    }
    return true;
}

bool TarnWorkDirectory::FillZephImage(uint64_t first, uint64_t count, uint32_t value) const
{
    const int fd = OpenFile("zeph.bin", O_RDWR);
    if (fd < 0)
        return false;
    const uint64_t lines = count == 0 ? 0 : (count - 1) / 16 + 1;
    const bool written = WriteZephLines(fd, first, lines, [value](uint64_t) { return value; }, value);
    close(fd);
    return written;
}

std::string TarnWorkDirectory::ReadZephImage(uint64_t first, uint64_t count) const
{
    const uint64_t lines = count / 16;
    if (lines == 0)
        return "";
    const int fd = OpenFile("zeph.bin", O_RDONLY);
    if (fd < 0)
        return "";
    std::string text(lines * ZephLineLength - 1, '\0');
    const ssize_t got = pread(fd, text.data(), text.size(), static_cast<off_t>(ZephLineLength * (first / 16)));
    close(fd);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

uint64_t TarnWorkDirectory::CountZephLines(uint64_t limit) const
{
    // A new image is 4 GiB of zero bytes without a newline: read no more than the lines that
    // could matter.
    const std::string text = ReadText("zeph.bin", limit * ZephLineLength);
    uint64_t lines = 0;
    for (char c : text)
    {
        if (c == '\n' && ++lines >= limit)
            return limit;
    }
    if (!text.empty() && text.back() != '\n')
        ++lines;
    return std::min(lines, limit);
}

bool TarnWorkDirectory::PrepareZephImage() const
{
    if (CountZephLines(kLineCountLimit) >= kPreparedLineCount)
        return CheckZephRegion(RegionA) && CheckZephRegion(RegionC) && CheckZephRegion(RegionB);
    return FillZephImage(RegionA.first, RegionA.filledBytes, 0) &&
           FillZephImage(RegionC.first, RegionC.filledBytes, 0) && WriteZephPageRegions() &&
           FillZephImage(RegionB.first, RegionB.filledBytes, 0);
}

bool TarnWorkDirectory::CheckZephRegion(const ZephRegion& region) const
{
    const std::string text = ReadZephImage(region.first, region.checkedBytes);
    const uint64_t lines = region.checkedBytes / 16;
    size_t start = 0;
    for (uint64_t k = 0; k < lines; ++k)
    {
        // A short image ends the check without a refill.
        if (start >= text.size())
            break;
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.find(Hex(region.first + 16 * k, 16)) == std::string::npos)
            return FillZephImage(region.first, region.filledBytes, 0);
        start = end + 1;
    }
    return true;
}

bool TarnWorkDirectory::WriteZephPageRegions() const
{
    const int fd = OpenFile("zeph.bin", O_RDWR);
    if (fd < 0)
        return false;
    bool written = true;
    for (const PageRegion& region : kPageRegions)
    {
        const auto page = [&region](uint64_t line) {
            return region.firstPage + static_cast<uint32_t>(16 * (line / kLinesPerGroup) + line % 16);
        };
        written = written && WriteZephLines(fd, region.first, region.groups * kLinesPerGroup, page, 0);
    }
    close(fd);
    return written;
}

} // namespace DeviceManagement
