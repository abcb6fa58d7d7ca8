#include "core/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <algorithm>
#include <climits>
#include <deque>
#include <sstream>

#include "core/ConsoleWriter.h"
#include "core/DescriptorPath.h"
#include "core/FileAccess.h"
#include "core/FileDescriptor.h"
#include "core/StringConversions.h"
#include "core/TrustedPath.h"

uint8_t* ReadFileBytes(const std::string& path, std::size_t& size)
{
    size = 0;
    FileAccess file(path);
    if (!file.Open(true, true))
    {
        return nullptr;
    }
    return file.ReadAll(size);
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::size_t size = 0;
    uint8_t* buffer = ReadFileBytes(path, size);
    if (buffer == nullptr)
    {
        return false;
    }
    bytes.assign(buffer, buffer + size);
    delete[] buffer;
    return true;
}

bool ReadOpenFile(int fd, uint64_t maximumSize, std::vector<uint8_t>& content)
{
    auto refuse = [&content]() {
        std::vector<uint8_t>().swap(content);
        return false;
    };
    content.clear();
    struct stat info
    {
    };
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<uint64_t>(info.st_size) > maximumSize)
    {
        return refuse();
    }
    content.reserve(static_cast<std::size_t>(info.st_size));
    uint8_t chunk[65536];
    uint64_t offset = 0;
    for (;;)
    {
        const ssize_t got = ::pread(fd, chunk, sizeof(chunk), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        if (got < 0 || offset + static_cast<uint64_t>(got) > maximumSize)
        {
            return refuse();
        }
        if (got == 0)
        {
            return true;
        }
        content.insert(content.end(), chunk, chunk + got);
        offset += static_cast<uint64_t>(got);
    }
}

int OpenRegularFileForRead(const std::string& path)
{
    // Judged on a path-only descriptor first: opening a device node can act by itself (a tape
    // rewinds, a terminal becomes the controlling one), and a FIFO's writer would see the open.
    FileDescriptor node(::open(path.c_str(), O_PATH | O_CLOEXEC));
    struct stat judged
    {
    };
    if (node.Get() < 0 || ::fstat(node.Get(), &judged) != 0 || !S_ISREG(judged.st_mode))
        return -1;
    // Through the descriptor judged, so the file read is the one that passed, whatever the name
    // leads to by now.
    FileDescriptor fd(::open(DescriptorName(node.Get()).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat opened
    {
    };
    if (fd.Get() < 0 || ::fstat(fd.Get(), &opened) != 0 || opened.st_dev != judged.st_dev ||
        opened.st_ino != judged.st_ino || !S_ISREG(opened.st_mode))
        return -1;
    return fd.Release();
}

std::string ReadFileText(const std::string& path)
{
    FileAccess file(path);
    if (!file.Open(true, false))
    {
        return "";
    }
    return file.ReadText();
}

namespace
{
bool IsNullDevice(const struct stat& info)
{
    return S_ISCHR(info.st_mode) && major(info.st_rdev) == 1 && minor(info.st_rdev) == 3;
}

// Whether a link may be followed for a file the tool writes: another user's link could send a
// root write anywhere, and the kernel's own guard covers only links in sticky shared folders.
// A link with a second name is not followed either: where hard links are not protected, another
// user can give root's own link a name of their choosing in a shared folder, and the owner of
// that name is still root.
bool IsFollowableLink(const struct stat& info)
{
    return S_ISLNK(info.st_mode) && IsOwnedByRootOrUs(info) && info.st_nlink == 1;
}

// Whether an existing file may be written: another user's file may be read by that user, and a
// second name may lead anywhere (a root file linked into a shared folder).
bool IsWritableRegularFile(const struct stat& info)
{
    return S_ISREG(info.st_mode) && IsOwnedByRootOrUs(info) && info.st_nlink == 1;
}

// The components of a path, in order; empty ones (from "//" or a trailing "/") are kept out.
void AppendComponents(const std::string& path, std::deque<std::string>& into, bool atFront)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size())
    {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (atFront)
        into.insert(into.begin(), parts.begin(), parts.end());
    else
        into.insert(into.end(), parts.begin(), parts.end());
}

// Opens, as a path-only descriptor, the folder that holds the path's last component, walking
// one component at a time and following only links owned by root or by the effective user.
// `lastName` becomes that component. -1 when a folder on the way is missing, not a folder,
// reached through another user's link, or the links loop.
int OpenParentFolder(const std::string& path, std::string& lastName)
{
    constexpr int MaximumLinks = 40;
    if (path.empty() || path.back() == '/')
        return -1;  // a name ending in "/" names a folder, which is never written to
    const std::size_t slash = path.rfind('/');
    lastName = slash == std::string::npos ? path : path.substr(slash + 1);
    std::deque<std::string> pending;
    AppendComponents(slash == std::string::npos ? std::string() : path.substr(0, slash), pending, false);

    const int folderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    FileDescriptor folder(::open(path[0] == '/' ? "/" : ".", folderFlags));
    int linksFollowed = 0;
    while (folder.Get() >= 0 && !pending.empty())
    {
        const std::string name = pending.front();
        pending.pop_front();
        if (name == ".")
            continue;
        // Asked for as a folder first, so an automounted folder is mounted as a plain walk would.
        FileDescriptor next(::openat(folder.Get(), name.c_str(), folderFlags | O_NOFOLLOW));
        if (next.Get() >= 0)
        {
            folder.Reset(next.Release());
            continue;
        }
        if (errno != ENOTDIR)
            return -1;
        next.Reset(::openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat info;
        if (next.Get() < 0 || ::fstat(next.Get(), &info) != 0 || !IsFollowableLink(info) ||
            ++linksFollowed > MaximumLinks)
            return -1;
        // Read through the descriptor already checked, not by name again.
        char target[PATH_MAX];
        const ssize_t length = ::readlinkat(next.Get(), "", target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
            return -1;
        const std::string text(target, static_cast<std::size_t>(length));
        AppendComponents(text, pending, true);
        if (text[0] == '/')
            folder.Reset(::open("/", folderFlags));
    }
    return folder.Release();
}

// The checks of OpenFileForWrite; appendMode sets O_APPEND, truncate empties a regular file once
// it has passed them.
int OpenCheckedForWrite(const std::string& path, bool appendMode, bool truncate)
{
    std::string lastName;
    FileDescriptor folder(OpenParentFolder(path, lastName));
    if (folder.Get() < 0)
        return -1;
    // O_NOCTTY: whatever is opened never becomes the controlling terminal.
    const int writeFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (appendMode ? O_APPEND : 0);
    // A name that appears between the look and the create is looked at again, a few times.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        struct stat info;
        // Judged on a path-only descriptor before anything is opened for writing: opening a
        // device node can act by itself (a terminal, a tape, the kernel log), and a FIFO with a
        // reader would take the open.
        FileDescriptor node(::openat(folder.Get(), lastName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (node.Get() < 0)
        {
            if (errno != ENOENT)
                return -1;
            // A new file: O_EXCL makes it this call's own, never whatever came under the name.
            FileDescriptor fd(
                ::openat(folder.Get(), lastName.c_str(), writeFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
            if (fd.Get() < 0 && errno == EEXIST)
                continue;
            if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0 || !IsWritableRegularFile(info))
                return -1;
            return fd.Release();
        }
        // Whatever goes to the null device is thrown away, whoever owns the node.
        if (::fstat(node.Get(), &info) != 0 || (!IsNullDevice(info) && !IsWritableRegularFile(info)))
            return -1;
        // Opened through the descriptor just judged, so the node written is the one that passed,
        // whatever the name leads to by now.
        FileDescriptor fd(::open(DescriptorName(node.Get()).c_str(), writeFlags));
        struct stat opened;
        if (fd.Get() < 0 || ::fstat(fd.Get(), &opened) != 0 || opened.st_dev != info.st_dev ||
            opened.st_ino != info.st_ino)
            return -1;
        if (IsNullDevice(opened))
            return fd.Release();
        // Once more on the open file: a second name may have been made since the look.
        if (!IsWritableRegularFile(opened))
            return -1;
        if (truncate && ::ftruncate(fd.Get(), 0) != 0)
            return -1;
        return fd.Release();
    }
    return -1;
}
} // namespace

int OpenFileForWrite(const std::string& path, bool append)
{
    return OpenCheckedForWrite(path, append, !append);
}

int OpenFileForAppend(const std::string& path, bool truncate)
{
    return OpenCheckedForWrite(path, true, truncate);
}

bool WriteAllBytes(int fd, const uint8_t* bytes, std::size_t length)
{
    while (length > 0)
    {
        const ssize_t written = ::write(fd, bytes, length);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string PlainTextLine(const std::string& text)
{
    // The console writer's rules apply to files too: no "TRANS_" marker or colour markup.
    std::ostringstream plain;
    WriteMarkupText(plain, text);
    plain << "\n";
    return plain.str();
}

namespace
{
bool WriteToRegularFile(const std::string& path, const uint8_t* bytes, std::size_t length, bool append)
{
    const int fd = OpenFileForWrite(path, append);
    if (fd < 0)
        return false;
    const bool written = WriteAllBytes(fd, bytes, length);
    return ::close(fd) == 0 && written;
}
} // namespace

bool WriteFileBytes(const std::string& path, const uint8_t* bytes, std::size_t length, bool append)
{
    if (bytes == nullptr && length != 0)
    {
        return false;
    }
    return WriteToRegularFile(path, bytes, length, append);
}

bool WriteFileText(const std::string& path, const std::string& text, bool append)
{
    const std::string out = PlainTextLine(text);
    return WriteToRegularFile(path, reinterpret_cast<const uint8_t*>(out.data()), out.size(), append);
}

bool ReplaceFileText(const std::string& path, const std::string& text)
{
    return WriteFileText(path, text, false);
}

bool WriteXmlFile(const std::string& path, const boost::property_tree::ptree& tree)
{
    return ReplaceFileText(path, PtreeToXmlText(tree));
}

bool ReadXmlFile(const std::string& path, boost::property_tree::ptree& tree)
{
    FileAccess file(path);
    if (!file.Open(true, false))
    {
        return false;
    }
    std::istringstream stream(file.ReadText());
    boost::property_tree::ptree parsed;
    try
    {
        boost::property_tree::read_xml(stream, parsed);
    }
    catch (...)
    {
        return false;
    }
    // Read as text further on, a value would be cut at a NUL ("&#0;" in the file).
    if (XmlTreeHoldsNul(parsed))
        return false;
    tree = std::move(parsed);
    return true;
}

bool GetFileSize(const std::string& path, uint64_t& size)
{
    return FileAccess(path).GetSize(size);
}

bool IsFileEmpty(const std::string& path)
{
    return FileAccess(path).IsEmpty();
}

bool PathExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool MakeDirectory(const std::string& folder)
{
    return mkdir(folder.c_str(), 0755) == 0;
}
