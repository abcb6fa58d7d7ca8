/*
 * Reads and writes one path through a single stream whose mode is switched on demand. Open records
 * the mode; the text and byte methods compare it with the one they need and reopen the stream when
 * it differs. Reopening starts reading from the beginning and, for a write without append, empties
 * the file. The direction chosen in Open is kept throughout.
 */
#include "core/FileAccess.h"

#include <sys/stat.h>

#include <new>

#include "core/ConsoleWriter.h"

FileAccess::FileAccess(const std::string& path) : path_(path)
{
}

FileAccess::~FileAccess()
{
    Close();
}

bool FileAccess::Open(bool read, bool binary, bool append)
{
    if (stream_.is_open())
    {
        stream_.close();
    }
    stream_.clear();
    // Recorded before the attempt, so Reopen can repeat the same mode even after a failed Open.
    read_ = read;
    binary_ = binary;
    append_ = append;
    // A directory opens for reading on Linux and reads as an empty file; it is not one.
    struct stat info;
    if (stat(path_.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    {
        // The stream stays closed, and failbit makes a later check of its state report failure.
        stream_.setstate(std::ios::failbit);
        return false;
    }
    // append matters only for writing; a write without it truncates the file as it opens.
    std::ios::openmode mode = read ? std::ios::in : (std::ios::out | (append ? std::ios::app : std::ios::trunc));
    if (binary)
    {
        mode |= std::ios::binary;
    }
    stream_.open(path_, mode);
    return stream_.is_open();
}

bool FileAccess::IsOpen() const
{
    return stream_.is_open();
}

void FileAccess::Close()
{
    if (stream_.is_open())
    {
        stream_.close();
    }
}

bool FileAccess::Reopen()
{
    return ReopenAs(binary_, append_);
}

bool FileAccess::ReopenAs(bool binary, bool append)
{
    Close();
    return Open(read_, binary, append);
}

bool FileAccess::GetSize(uint64_t& size) const
{
    // A directory has no size worth reading.
    struct stat info;
    if (stat(path_.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    {
        return false;
    }
    // A separate stream does the measuring, so the position of stream_ is not disturbed. On
    // failure size is left untouched.
    std::ifstream file(path_, std::ios::in | std::ios::binary);
    if (!file.is_open())
    {
        return false;
    }
    file.seekg(0, std::ios::end);
    std::streamoff end = file.tellg();
    if (end < 0)
    {
        return false;
    }
    size = static_cast<uint64_t>(end);
    return true;
}

// A file that cannot be measured, for instance a missing one, counts as empty.
bool FileAccess::IsEmpty() const
{
    uint64_t size = 0;
    return !GetSize(size) || size == 0;
}

bool FileAccess::WriteText(const std::string& text, bool append, bool addLineFeed)
{
    // Truncation happens only on opening. While the mode already matches, the stream and its
    // position are kept, so successive writes without append follow one another.
    if (binary_ || append_ != append)
    {
        if (!ReopenAs(false, append))
        {
            return false;
        }
    }
    WriteMarkupText(stream_, text);
    if (append && addLineFeed)
    {
        stream_ << "\n";
    }
    // Flushing before the test lets a failure to write out buffered data show in the result.
    stream_.flush();
    return !stream_.fail();
}

bool FileAccess::WriteLine(const std::string& text)
{
    return WriteText(text, true, true);
}

bool FileAccess::WriteBytes(const uint8_t* bytes, std::size_t length, bool append)
{
    // Null is accepted with a length of zero; such a call can still reopen the file and thereby
    // create or empty it.
    if (bytes == nullptr && length != 0)
    {
        return false;
    }
    if (!binary_ || append_ != append)
    {
        if (!ReopenAs(true, append))
        {
            return false;
        }
    }
    if (length != 0)
    {
        stream_.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(length));
    }
    stream_.flush();
    return !stream_.fail();
}

std::string FileAccess::ReadText()
{
    if (binary_)
    {
        if (!ReopenAs(false, append_))
        {
            return "";
        }
    }
    std::string text;
    char block[1024];
    for (;;)
    {
        stream_.read(block, sizeof(block));
        // A short last block sets failbit but still delivers bytes, so they are appended before
        // the stream is tested. A file of 1500 bytes comes as 1024 and then 476.
        std::streamsize got = stream_.gcount();
        if (got > 0)
        {
            text.append(block, static_cast<std::size_t>(got));
        }
        if (!stream_)
        {
            break;
        }
    }
    return text;
}

// Returns a new array that the caller releases with delete[], or null unless all size bytes were
// read. A rewind works by reopening, which puts the position back at the start.
uint8_t* FileAccess::ReadBytes(std::size_t size, bool rewind)
{
    if (rewind && !Reopen())
    {
        return nullptr;
    }
    if (!binary_ && !ReopenAs(true, append_))
    {
        return nullptr;
    }
    if (!stream_.is_open())
    {
        return nullptr;
    }
    uint8_t* buffer = new (std::nothrow) uint8_t[size];
    if (buffer == nullptr)
    {
        return nullptr;
    }
    std::size_t done = 0;
    while (done < size)
    {
        // A size of 1300 is read as 512, 512 and 276.
        std::size_t piece = std::min<std::size_t>(512, size - done);
        stream_.read(reinterpret_cast<char*>(buffer + done), static_cast<std::streamsize>(piece));
        if (static_cast<std::size_t>(stream_.gcount()) != piece)
        {
            delete[] buffer;
            return nullptr;
        }
        done += piece;
    }
    return buffer;
}

uint8_t* FileAccess::ReadAll(std::size_t& size)
{
    uint64_t fileSize = 0;
    if (!GetSize(fileSize))
    {
        // An unmeasurable file is read as zero bytes, which can give a non-null buffer with size
        // 0. Null is what tells a failed read from an empty one.
        fileSize = 0;
    }
    uint8_t* buffer = ReadBytes(static_cast<std::size_t>(fileSize));
    size = buffer != nullptr ? static_cast<std::size_t>(fileSize) : 0;
    return buffer;
}

const std::string& FileAccess::GetPath() const
{
    return path_;
}
