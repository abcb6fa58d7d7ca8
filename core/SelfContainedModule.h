#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a sealed module (a firmware module, the LSI adapter library) may ask the dynamic loader
// for when it is loaded into the root process. The seal says who made the file, not where the
// libraries it asks for come from: a search path of its own, an auditing or filter library, or a
// needed library by path would each have the loader run code that nothing checked. So a module
// may name no RUNPATH, RPATH, DT_AUDIT, DT_DEPAUDIT, DT_FILTER or DT_AUXILIARY, and every
// DT_NEEDED is a bare name found in the system's own library folders: the first of them that
// holds the name holds a regular file owned by root that neither group nor others can write,
// and every folder above it is owned by root and writable by nobody else. Bytes that are no
// ELF file are left to the loader, which refuses them; an ELF file whose headers cannot be
// followed is refused.
class SelfContainedModule
{
public:
    // The dynamic loader's default folders on x86-64, in its search order.
    static const std::vector<std::string>& SystemLibraryFolders();

    // Whether the module image (the bytes that passed the seal) keeps to the rule; `why` says
    // which entry broke it. Names in `why` are as the file gave them: print it escaped.
    static bool Check(const uint8_t* data, size_t size, std::string& why);
    // The same with the folders a bare needed name is looked for in, in order.
    static bool Check(const uint8_t* data, size_t size, const std::vector<std::string>& folders,
                      std::string& why);

    // Whether a bare library name is found as the rule asks in the first of the folders that
    // holds it; `why` says what failed.
    static bool IsSystemLibrary(const std::string& name, const std::vector<std::string>& folders,
                                std::string& why);
};
