#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace DeviceManagement
{

// Checks on what the simulator child will open by name after the tool has checked it: its
// configuration folder and files, and a script simulator's interpreter. The child (or the kernel
// for an interpreter) resolves those names again later, so a check on what a name resolves to
// now is not enough: the name itself must be out of reach of other users. That holds when every
// folder the name passes through is owned by root or the effective user and writable by nobody
// else, and every link on the way is owned by root or the effective user.
class TarnTrustedFiles
{
public:
    // Resolves an absolute path component by component, as the kernel will, holding each folder
    // by its descriptor. True, with the resolved path, when every folder walked through passes the
    // rule above and every link met is owned by root or the effective user; otherwise false with
    // the reason in `why` (a missing component included). The last component itself is not
    // judged: the caller checks what it is.
    static bool ResolveStablePath(const std::string& path, std::string& resolved, std::string& why);
    // The same walk to a folder, opened for reading (close-on-exec); with `makeMissing` every
    // missing folder on the way is made (mode 0700) with mkdirat in the folder held above it, so
    // nothing is made below a folder that failed. -1 with the reason in `why`.
    static int OpenStableFolder(const std::string& path, bool makeMissing, std::string& resolved, std::string& why);
    // The same walk to a file the child will run or read, opened without blocking (a FIFO does not
    // hold the open) and without following a last link: it must be a regular file owned by root or
    // the effective user that no one else can write. The descriptor (blocking
    // again, close-on-exec) or -1 with the reason in `why`; `missing` (when given) tells whether
    // the name is not there and no one else can add it (the folder that lacks it is as strict as
    // CheckSearchFolder asks; otherwise `why` names that folder).
    static int OpenStableFile(const std::string& path, std::string& resolved, std::string& why,
                              bool* missing = nullptr);
    // A folder the dynamic loader searches for libraries: reached by the same walk, a folder
    // owned by root or the effective user that neither group nor others can write (no sticky
    // exception: anyone could add a library there). A missing folder passes when the folder that
    // would hold it is as strict, since then no one else can make it; `present` (when given)
    // tells which of the two passed.
    static bool CheckSearchFolder(const std::string& path, std::string& why, bool* present = nullptr);

    // A folder whose names only root or the effective user can change: owned by one of them and
    // writable by neither group nor others, sticky or not (a sticky folder still lets anyone add
    // a name). Library folders, HOME and MIRD_TOP must be such folders.
    static bool IsStrictFolder(const struct stat& status);

    // The configuration folder `configurations` in the work folder (given resolved): missing is
    // fine (only the effective user can make it there); otherwise it must be reached through a
    // stable path, be a folder owned by root or the effective user that no one else can write,
    // and every entry in it and in its subfolders (the files the simulator and its Lua path read)
    // must pass too: a file owned by root or the effective user that group and others cannot
    // write, a folder as strict as the configuration folder itself, a link only along a stable
    // path to one such.
    static bool CheckConfigurations(const std::string& resolvedWorkFolder, std::string& why);

    // Every entry of the folder held open for reading by `folder` (its resolved path `path`),
    // read through that descriptor, whatever its name: a file or folder owned by root or the
    // effective user that neither group nor others can write (a folder gets no sticky exception),
    // or a link owned by one of them that leads along a stable path to one such. The configuration
    // folder's entries are held to the same rule. False with the reason in `why`, which names the
    // entry (and the link, for what a link leads to).
    static bool CheckFolderEntries(int folder, const std::string& path, std::string& why);

    // What the program behind `executable` brings with it, as the kernel and the loader will find
    // it; each must pass the rule or the start is refused with the reason in `why`:
    //  - an ELF program (CheckElfProgram);
    //  - a script ("#!"): its interpreter, a stable path to a regular file owned by root or the
    //    effective user that no one else can write, itself checked the same way (an interpreter
    //    that is a script or an ELF program); an argument that is a path names a file the
    //    interpreter reads, which passes the same rule. For "env NAME" the program env runs is
    //    checked as well: the child has no PATH, so env looks in /bin and then /usr/bin; env
    //    given options is refused. A relative name is found from the child's working folder,
    //    the work folder.
    static bool CheckProgram(int executable, const std::string& resolvedWorkFolder, std::string& why);
    // An ELF program's headers, read from its descriptor: every program interpreter (PT_INTERP)
    // is a file as above, and what the dynamic loader takes with it, recursively, passes
    // TarnLibrarySearch::CheckProgram (its library folders and their searched subfolders pass
    // CheckSearchFolder and CheckFolderEntries, the libraries found there or named by path are
    // files as above). Headers that cannot be read, or a substitution that cannot be expanded
    // safely, are refused. Not an ELF program: true.
    static bool CheckElfProgram(int program, const std::string& resolvedProgram, const std::string& resolvedWorkFolder,
                                std::string& why);

    // The first line of a script as the kernel reads it from the file's first bytes (at most
    // ScriptHeadBytes are looked at): after "#!" and blanks, the interpreter up to the next blank,
    // and the rest of the line, trimmed, as its one argument. False when the bytes do not start
    // with "#!".
    static constexpr size_t ScriptHeadBytes = 256;
    static bool ParseScriptHead(const char* head, size_t size, std::string& interpreter, std::string& argument);
};

} // namespace DeviceManagement
