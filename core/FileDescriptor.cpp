/*
 * Hands on or closes one descriptor; a negative value means none.
 */
#include "core/FileDescriptor.h"

#include <unistd.h>

int FileDescriptor::Release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void FileDescriptor::Reset(int fd)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}
