#pragma once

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
    // Resolves an absolute path component by component, as the kernel will. True, with the
    // resolved path, when every folder walked through passes the rule above and every link met is
    // owned by root or the effective user; otherwise false with the reason in `why`. The last
    // component itself is not judged: the caller checks what it is.
    static bool ResolveStablePath(const std::string& path, std::string& resolved, std::string& why);

    // The configuration folder `configurations` in the work folder (given resolved): missing is
    // fine (only the effective user can make it there); otherwise it must be reached through a
    // stable path, be a folder owned by root or the effective user that no one else can write,
    // and every entry in it and in its subfolders (the files the simulator and its Lua path read)
    // must pass too: a file owned by root or the effective user that group and others cannot
    // write, a folder as strict as the configuration folder itself, a link only along a stable
    // path to one such.
    static bool CheckConfigurations(const std::string& resolvedWorkFolder, std::string& why);

    // When the program behind `executable` is a script ("#!"), its interpreter, as the kernel will
    // find it, must be a stable path to a regular file owned by root or the effective user that
    // no one else can write; an interpreter that is a script is checked the same way. For
    // "env NAME" the program env runs is checked as well: the child has no PATH, so env looks in
    // /bin and then /usr/bin; env given options is refused. A relative interpreter is found from
    // the child's working folder, the work folder. False with the reason in `why`.
    static bool CheckInterpreter(int executable, const std::string& resolvedWorkFolder, std::string& why);

    // The first line of a script as the kernel reads it from the file's first bytes (at most
    // ScriptHeadBytes are looked at): after "#!" and blanks, the interpreter up to the next blank,
    // and the rest of the line, trimmed, as its one argument. False when the bytes do not start
    // with "#!".
    static constexpr size_t ScriptHeadBytes = 256;
    static bool ParseScriptHead(const char* head, size_t size, std::string& interpreter, std::string& argument);
};

} // namespace DeviceManagement
