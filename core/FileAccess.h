#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

// One file and its stream. Text writes go through the console writer's rules ("TRANS_" and
// colour markup never reach a file); byte writes are unchanged. The write and read operations
// reopen the stream when it is in the other mode (text or binary, append or not).
class FileAccess
{
public:
    explicit FileAccess(const std::string& path);
    ~FileAccess();

    FileAccess(const FileAccess&) = delete;
    FileAccess& operator=(const FileAccess&) = delete;

    // read: input only. Otherwise output, truncating unless append (then every write goes to
    // the end). binary adds binary mode. Returns whether the stream is open; a directory is
    // never opened.
    bool Open(bool read, bool binary, bool append = false);
    bool IsOpen() const;
    void Close();
    // Closes and opens again with the recorded flags.
    bool Reopen();

    // The file's size from a separate stream; false when it cannot be opened.
    bool GetSize(uint64_t& size) const;
    // True when the size is 0 or cannot be found.
    bool IsEmpty() const;

    // Text mode write with this append flag; "\n" follows the text when both append and
    // addLineFeed are set.
    bool WriteText(const std::string& text, bool append, bool addLineFeed);
    // WriteText with append and line feed.
    bool WriteLine(const std::string& text);
    bool WriteBytes(const uint8_t* bytes, std::size_t length, bool append = false);

    // Everything from the current position to the end, in text mode; "" when it cannot reopen.
    std::string ReadText();
    // A new[] array of exactly size bytes (free with FreeBuffer or delete[]), or null when the
    // file holds fewer bytes or cannot be read. A size of 0 gives a zero-length array.
    uint8_t* ReadBytes(std::size_t size, bool rewind = false);
    // The whole file: GetSize then ReadBytes. size is 0 when the read failed.
    uint8_t* ReadAll(std::size_t& size);

    const std::string& GetPath() const;

private:
    bool ReopenAs(bool binary, bool append);

    std::string path_;
    std::fstream stream_;
    bool binary_ = false;
    bool append_ = false;
    bool read_ = false;
};
