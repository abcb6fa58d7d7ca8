#pragma once

// A file descriptor closed when it goes out of scope, so every refusal on the way can simply
// return. Move-only: one owner closes it once.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { Reset(-1); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        Reset(other.Release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd_; }
    // Hands the descriptor on; this one then holds none.
    int Release();
    // Closes what it holds and takes `fd`.
    void Reset(int fd);

private:
    int fd_;
};
