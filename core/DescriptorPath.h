#pragma once

#include <string>

// Two ways of naming what an open descriptor refers to, through the kernel's own record of the
// descriptor.

// The name under /proc/self/fd that reaches the descriptor's own file: open(2) or dlopen(3) of
// it takes the file the descriptor holds, whatever that file's path leads to by now. Used to
// open for reading or writing what was judged on a path-only descriptor.
std::string DescriptorName(int fd);

// The path the kernel holds for the descriptor, links already resolved; "" when it cannot be
// read (no such descriptor, or longer than PATH_MAX). What has no path reads without a leading
// "/" (a pipe, a socket, an anonymous file), and a file unlinked since reads "... (deleted)".
std::string HeldPath(int fd);
