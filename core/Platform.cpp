/*
 * Wraps Linux and C library calls for loading libraries, running programs, handling byte order,
 * drawing random numbers and clearing folders. Both ways of running a program gather output
 * through CollectLines, which appends to the caller's list. The fixed-width integer readers and
 * writers all go through ReadUIntLE and WriteUIntLE, so the byte order is settled in those two. No
 * state is kept here, but RandomInRange advances the process-wide rand() sequence.
 */
#include "core/Platform.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

extern char** environ;

void* LoadDynamicLibrary(const std::string& path)
{
    // dlopen treats an empty name as the program itself; no caller means that.
    if (path.empty())
    {
        return nullptr;
    }
    // With lazy binding, a function the library needs but cannot find shows up at its first call,
    // not here.
    return dlopen(path.c_str(), RTLD_LAZY);
}

void* GetLibrarySymbol(void* handle, const std::string& symbolName)
{
    // glibc takes a null handle as RTLD_DEFAULT and would search the libraries already loaded, so
    // a failed load could still yield a symbol.
    if (handle == nullptr)
    {
        return nullptr;
    }
    return dlsym(handle, symbolName.c_str());
}

void FreeDynamicLibrary(void* handle)
{
    if (handle != nullptr)
    {
        dlclose(handle);
    }
}

std::string GetOSName()
{
    return OperatingSystems::Linux;
}

unsigned int SleepSeconds(int32_t seconds)
{
    // sleep() takes an unsigned count: a negative one would sleep for 136 years.
    if (seconds <= 0)
    {
        return 0;
    }
    return sleep(static_cast<unsigned int>(seconds));
}

std::string GetExecutableDirectory()
{
    return GetExecutableDirectory("/proc/self/exe");
}

// readlink neither ends the text with a NUL nor reports that it was cut. A result that fills all
// the bytes offered is therefore treated as cut: 1023 bytes from the first buffer lead to a retry
// with 2048.
std::string GetExecutableDirectory(const std::string& linkPath)
{
    std::size_t size = 1024;
    for (;;)
    {
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
        if (!buffer)
        {
            return "";
        }
        ssize_t length = readlink(linkPath.c_str(), buffer.get(), size - 1);
        if (length <= 0)
        {
            return "";
        }
        if (static_cast<std::size_t>(length) == size - 1)
        {
            // The target may have been cut: try again with room to spare.
            size *= 2;
            continue;
        }
        std::string path(buffer.get(), static_cast<std::size_t>(length));
        std::size_t slash = path.rfind('/');
        if (slash == std::string::npos)
        {
            return path;
        }
        // Keeps the slash: "/opt/tool/app" gives "/opt/tool/".
        return path.substr(0, slash + 1);
    }
}

namespace
{
// Reads the stream to its end, appending each non-empty line. A last line without a line feed
// still counts.
void CollectLines(FILE* stream, std::vector<std::string>& lines)
{
    std::string line;
    // An int, not a char, so that a 0xFF byte in the output is not mistaken for EOF.
    int c;
    while ((c = fgetc(stream)) != EOF)
    {
        if (c == '\n')
        {
            if (!line.empty())
            {
                lines.push_back(line);
            }
            line.clear();
        }
        else
        {
            line.push_back(static_cast<char>(c));
        }
    }
    if (!line.empty())
    {
        lines.push_back(line);
    }
}
}  // namespace

bool RunCommandLines(const std::string& command, std::vector<std::string>& lines)
{
    FILE* stream = popen(command.c_str(), "r");
    if (stream == nullptr)
    {
        return false;
    }
    CollectLines(stream, lines);
    // Waits for the shell to end; its status is dropped.
    pclose(stream);
    return true;
}

// Works in a fixed order: create the pipe, start the child, close the write end, read to the end,
// then wait. Waiting before reading could hang, because a child that fills the pipe blocks until
// someone reads.
bool RunProgramLines(const std::vector<std::string>& argv, std::vector<std::string>& lines,
                     int* exitStatus)
{
    if (argv.empty() || argv[0].empty())
    {
        return false;
    }
    int pipeFds[2];
    // Close-on-exec keeps both original pipe ends out of the started program. The copy that dup2
    // makes as standard output does not inherit the flag and stays open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
    {
        return false;
    }

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
    {
        // The cast only satisfies the char* signature. The pointers refer to the caller's strings,
        // which outlive the spawn.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t pid = 0;
    // glibc's posix_spawn reports a failed exec as its result, so "cannot start" is detected.
    int spawnResult = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end before reading, or the stream would never reach its end.
    close(pipeFds[1]);
    if (spawnResult != 0)
    {
        close(pipeFds[0]);
        return false;
    }

    FILE* stream = fdopen(pipeFds[0], "r");
    if (stream == nullptr)
    {
        // With the read end gone, a child that keeps writing gets SIGPIPE or an error instead of
        // blocking, so the wait below is not held up by a full pipe.
        close(pipeFds[0]);
    }
    else
    {
        CollectLines(stream, lines);
        fclose(stream);
    }

    int status = 0;
    pid_t waited;
    do
    {
        // A signal may interrupt the wait, so it is repeated until the child is collected or a
        // real error occurs.
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // A program killed by signal 9 reports 137; -1 means that no status could be obtained.
    if (exitStatus != nullptr)
    {
        if (waited < 0)
        {
            *exitStatus = -1;
        }
        else if (WIFEXITED(status))
        {
            *exitStatus = WEXITSTATUS(status);
        }
        else if (WIFSIGNALED(status))
        {
            *exitStatus = 128 + WTERMSIG(status);
        }
        else
        {
            *exitStatus = -1;
        }
    }
    return true;
}

uint8_t* AllocZeroed(uint32_t size)
{
    return new uint8_t[size]();
}

void FreeBuffer(uint8_t* buffer)
{
    delete[] buffer;
}

uint64_t ReadUIntLE(const uint8_t* buffer, uint32_t offset, uint32_t width)
{
    uint64_t value = 0;
    for (uint32_t i = 0; i < width && i < 8; ++i)
    {
        // The byte is widened before the shift, which would otherwise overflow an int. Bytes 0x34,
        // 0x12 with width 2 give 0x1234. The loop's limit of 8 also keeps the shift below 64,
        // beyond which it is undefined.
        value |= static_cast<uint64_t>(buffer[offset + i]) << (8 * i);
    }
    return value;
}

uint16_t ReadUInt16LE(const uint8_t* buffer, uint32_t offset)
{
    return static_cast<uint16_t>(ReadUIntLE(buffer, offset, 2));
}

uint32_t ReadUInt32LE(const uint8_t* buffer, uint32_t offset)
{
    return static_cast<uint32_t>(ReadUIntLE(buffer, offset, 4));
}

uint64_t ReadUInt64LE(const uint8_t* buffer, uint32_t offset)
{
    return ReadUIntLE(buffer, offset, 8);
}

void WriteUIntLE(uint64_t value, uint8_t* buffer, uint32_t offset, uint32_t width)
{
    for (uint32_t i = 0; i < width && i < 8; ++i)
    {
        buffer[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void WriteUInt16LE(uint16_t value, uint8_t* buffer, uint32_t offset)
{
    WriteUIntLE(value, buffer, offset, 2);
}

void WriteUInt32LE(uint32_t value, uint8_t* buffer, uint32_t offset)
{
    WriteUIntLE(value, buffer, offset, 4);
}

void WriteUInt64LE(uint64_t value, uint8_t* buffer, uint32_t offset)
{
    WriteUIntLE(value, buffer, offset, 8);
}

uint32_t SwapBytes32(uint32_t value)
{
    return __builtin_bswap32(value);
}

uint64_t SwapBytes64(uint64_t value)
{
    return __builtin_bswap64(value);
}

void SwapStringBytes(uint8_t* buffer, uint32_t length)
{
    if (buffer == nullptr)
    {
        return;
    }
    // Stops before an unpaired last byte: "BADC" becomes "ABCD", and with length 5 the byte at
    // index 4 is not moved.
    for (uint32_t i = 0; i + 1 < length; i += 2)
    {
        uint8_t first = buffer[i];
        buffer[i] = buffer[i + 1];
        buffer[i + 1] = first;
    }
    // NUL padding becomes blanks here, and so do '{', '|', '}' and '~', which lie above 'z'.
    for (uint32_t i = 0; i < length; ++i)
    {
        if (buffer[i] < '!' || buffer[i] > 'z')
        {
            buffer[i] = ' ';
        }
    }
}

uint64_t RandomInRange(uint64_t low, uint64_t high)
{
    if (low > high)
    {
        uint64_t swap = low;
        low = high;
        high = swap;
    }
    // Separate statements fix the order of the draws, and each call uses up five numbers of the
    // sequence.
    uint64_t r1 = static_cast<uint64_t>(rand());
    uint64_t r2 = static_cast<uint64_t>(rand());
    uint64_t r3 = static_cast<uint64_t>(rand());
    uint64_t r4 = static_cast<uint64_t>(rand());
    uint64_t r5 = static_cast<uint64_t>(rand());
    // rand() yields 31 bits in glibc, so five draws are laid over each other at steps of 15 bits
    // to reach all 64. Of the last one only the low 4 bits remain.
    uint64_t number = (r1 & 0x7FFFFFFFu) | ((r2 & 0x7FFFFFFFu) << 15) | ((r3 & 0x7FFFFFFFu) << 30) |
                      (r4 << 45) | (r5 << 60);
    // Wraps to 0 when low is 0 and high is the largest value, and the remainder below would then
    // divide by zero. For 10 to 20 the span is 11, so the number 25 gives 10 + 3 = 13.
    uint64_t span = high - low + 1;
    if (span == 0)
    {
        // The whole 64-bit range: every number is already inside it.
        return number;
    }
    return low + number % span;
}

void WriteInColor(std::ostream& stream, const std::string& colour, const std::string& text)
{
    // The colour is deliberately not rendered: scripts parse this output and files receive it.
    (void)colour;
    stream << text.c_str();
}

void CleanTestFolder(const std::string& unused, const std::string& prefix)
{
    (void)unused;
    CleanFolderEntries(TestFolderPath, prefix);
}

void CleanFolderEntries(const std::string& folder, const std::string& prefix)
{
    // O_NOFOLLOW makes the open fail when the folder itself is a symbolic link, so nothing in the
    // link's target is deleted.
    int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
    {
        return;
    }
    DIR* dir = fdopendir(folderFd);
    if (dir == nullptr)
    {
        // fdopendir takes over the descriptor only on success, so it is closed by hand here and by
        // closedir otherwise.
        close(folderFd);
        return;
    }
    // Names are collected first because removing entries during readdir leaves it unspecified what
    // the listing still returns.
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir))
    {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
        {
            continue;
        }
        // An empty prefix matches every name; a name shorter than the prefix never matches.
        if (name.compare(0, prefix.size(), prefix) == 0)
        {
            names.push_back(name);
        }
    }
    // Entries are removed relative to the folder's descriptor, so a renamed path cannot redirect
    // the deletion. Like find -delete, a folder goes only when it is empty.
    for (const std::string& name : names)
    {
        // Unlinking a directory fails with EISDIR on Linux or EPERM under POSIX, and only then is
        // it removed as a directory. Other failures are passed over and the loop goes on.
        if (unlinkat(folderFd, name.c_str(), 0) != 0 && (errno == EISDIR || errno == EPERM))
        {
            unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
        }
    }
    // Also closes folderFd, so it has to come after the last unlinkat.
    closedir(dir);
}

std::string NotImplementedText(const std::string& unusedA, const std::string& unusedB)
{
    (void)unusedA;
    (void)unusedB;
    return "Not implemented";
}

int PlatformStub()
{
    return 0;
}
