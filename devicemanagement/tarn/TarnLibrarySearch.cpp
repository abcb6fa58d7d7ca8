#include "devicemanagement/tarn/TarnLibrarySearch.h"

#include <sys/auxv.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/ElfLoadInfo.h"
#include "core/FileDescriptor.h"
#include "devicemanagement/tarn/TarnTrustedFiles.h"

namespace DeviceManagement
{

namespace
{

// A library the loader may take, with what it needs to be followed.
struct LoadedObject
{
    ElfLoadInfo info;
    // Where the file is, links resolved.
    std::string resolved;
    // What $ORIGIN stands for in its entries: the folder of the name the loader found it by
    // (which it does not resolve), and the folder it really is in, when that differs.
    std::vector<std::string> origins;
    int depth = 0;
    // The library folders (with their searched subfolders) of the RPATH entries of the objects
    // that led here: the loader searches them for this object's names as well.
    std::vector<std::string> inherited;
};

// What the walk has seen of one program.
struct SearchState
{
    std::string work;
    std::vector<LoadedObject> pending;
    // A library once for each way it is found ($ORIGIN and the inherited folders decide what
    // its names lead to), so a library that needs itself, or a cycle, ends.
    std::set<std::string> seen;
    size_t libraries = 0;
    // Every folder the loader will search that is there, with the entry that led to it ("RPATH
    // entry $ORIGIN of /x"): all that it holds is judged once the walk is done.
    std::vector<std::pair<std::string, std::string>> searched;
};

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// A name the child resolves from its working folder, the work folder, when it is not absolute.
std::string FromWorkFolder(const std::string& name, const std::string& work)
{
    if (name.empty() || name == ".")
        return work;
    return name[0] == '/' ? name : work + "/" + name;
}

std::string InFolder(const std::string& folder, const std::string& name)
{
    return (folder == "/" ? "" : folder) + "/" + name;
}

// The colon-separated pieces of a list (RUNPATH, RPATH, DT_AUDIT), empty pieces kept.
std::vector<std::string> Pieces(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size())
    {
        const size_t colon = std::min(text.find(':', start), text.size());
        pieces.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    return pieces;
}

bool IsIdentifierCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// One folder the loader will search must pass the folder rule; `there` says whether it exists. A
// refusal gets `context`.
bool CheckSearched(const std::string& folder, const std::string& context, bool& there, std::string& why)
{
    if (TarnTrustedFiles::CheckSearchFolder(folder, why, &there))
        return true;
    why += context;
    return false;
}

// Checks one folder the loader will search, and the subfolders it searches inside it, nested
// from `nesting` on. The folders that are there go to `present`; a refusal gets `context`.
bool CheckNestedFolders(const std::string& folder, int nesting, const std::string& context,
                        std::vector<std::string>& present, std::string& why)
{
    if (nesting >= TarnLibrarySearch::MostLegacyNesting)
        return true;
    for (const std::string& name : TarnLibrarySearch::LegacySubfolderNames())
    {
        const std::string sub = InFolder(folder, name);
        bool there = false;
        if (!CheckSearched(sub, context, there, why))
            return false;
        if (there)
        {
            present.push_back(sub);
            if (!CheckNestedFolders(sub, nesting + 1, context, present, why))
                return false;
        }
    }
    return true;
}

bool CheckLibraryFolder(const std::string& folder, const std::string& context, std::vector<std::string>& present,
                        std::string& why)
{
    bool there = false;
    if (!CheckSearched(folder, context, there, why))
        return false;
    // Nothing below a folder that is not there, and no one else can make it.
    if (!there)
        return true;
    for (const std::string& name : TarnLibrarySearch::HwcapsSubfolders())
    {
        const std::string sub = InFolder(folder, name);
        bool subThere = false;
        if (!CheckSearched(sub, context, subThere, why))
            return false;
        if (subThere)
            present.push_back(sub);
    }
    if (!CheckNestedFolders(folder, 0, context, present, why))
        return false;
    present.push_back(folder);
    return true;
}

// A library file the loader may take for one name of `object`, opened and checked by the walk:
// read from that descriptor (closed when done) and queued to be followed in turn.
bool Follow(FileDescriptor fd, const std::string& found, const std::string& resolved, const LoadedObject& object,
            const std::vector<std::string>& inherited, const std::string& context, SearchState& state,
            std::string& why)
{
    LoadedObject next;
    const ElfLoadInfo::Result read = ElfLoadInfo::Read(fd.Get(), next.info);
    fd.Reset(-1);
    // The loader refuses a file that is not ELF: nothing of it runs.
    if (read == ElfLoadInfo::Result::NotElf)
        return true;
    if (read == ElfLoadInfo::Result::Unreadable)
    {
        why = resolved + " cannot be checked: " + next.info.why + context;
        return false;
    }
    next.resolved = resolved;
    next.origins = {FolderOf(found)};
    if (FolderOf(resolved) != next.origins.front())
        next.origins.push_back(FolderOf(resolved));
    next.depth = object.depth + 1;
    next.inherited = inherited;
    std::string key = resolved;
    for (const std::vector<std::string>* list : {&next.origins, &next.inherited})
    {
        key += '\0';
        for (const std::string& folder : *list)
            key += folder + ':';
    }
    if (!state.seen.insert(key).second)
        return true;
    if (++state.libraries > TarnLibrarySearch::MostLibraries)
    {
        why = resolved + " is one library more than the " + std::to_string(TarnLibrarySearch::MostLibraries) +
              " that are checked for one program" + context;
        return false;
    }
    if (next.depth > TarnLibrarySearch::MostDepth)
    {
        why = resolved + " lies more than " + std::to_string(TarnLibrarySearch::MostDepth) +
              " needed libraries deep" + context;
        return false;
    }
    state.pending.push_back(std::move(next));
    return true;
}

// Every folder this object's entries name, then every library file its names lead to.
bool CheckObject(const LoadedObject& object, SearchState& state, std::string& why)
{
    const std::string ofObject = " of " + object.resolved;
    std::vector<std::string> rPathFolders;
    std::vector<std::string> runPathFolders;
    const std::tuple<const char*, const std::vector<std::string>*, std::vector<std::string>*> searches[] = {
        {"RPATH", &object.info.rPaths, &rPathFolders}, {"RUNPATH", &object.info.runPaths, &runPathFolders}};
    for (const auto& [tag, texts, folders] : searches)
    {
        for (const std::string& text : *texts)
        {
            for (const std::string& entry : Pieces(text))
            {
                std::vector<std::string> expansions;
                std::string reason;
                if (!TarnLibrarySearch::Expand(entry, object.origins, expansions, reason))
                {
                    why = "the " + std::string(tag) + " entry " + entry + ofObject + " " + reason;
                    return false;
                }
                const std::string source = std::string(tag) + " entry " + entry + ofObject;
                const std::string context = " (" + source + ")";
                for (const std::string& folder : expansions)
                {
                    const size_t before = folders->size();
                    // An empty entry is the child's working folder.
                    if (!CheckLibraryFolder(FromWorkFolder(folder, state.work), context, *folders, why))
                        return false;
                    for (size_t k = before; k < folders->size(); ++k)
                        state.searched.emplace_back((*folders)[k], source);
                }
            }
        }
    }

    // Where the loader looks for a bare name of this object: its RPATH folders and those of the
    // objects that led here (used by the loader when the object has no RUNPATH), then its
    // RUNPATH folders (its own only). Every one is looked in, whichever the loader would reach
    // first.
    std::vector<std::string> searched = rPathFolders;
    searched.insert(searched.end(), object.inherited.begin(), object.inherited.end());
    searched.insert(searched.end(), runPathFolders.begin(), runPathFolders.end());
    std::vector<std::string> inherited = object.inherited;
    inherited.insert(inherited.end(), rPathFolders.begin(), rPathFolders.end());

    std::vector<std::pair<const char*, std::string>> names;
    for (const std::string& name : object.info.needed)
        names.emplace_back("needed library", name);
    // An auditing entry is a list; a filter names one library.
    for (const std::string& text : object.info.audits)
    {
        for (const std::string& name : Pieces(text))
            names.emplace_back("auditing library", name);
    }
    for (const std::string& name : object.info.filters)
        names.emplace_back("filter library", name);

    for (const auto& [kind, name] : names)
    {
        if (name.empty())
            continue;
        const std::string context = " (" + std::string(kind) + " " + name + ofObject + ")";
        if (name.find('/') != std::string::npos)
        {
            // A name with a slash is loaded by that name, its substitutions put in.
            std::vector<std::string> expansions;
            std::string reason;
            if (!TarnLibrarySearch::Expand(name, object.origins, expansions, reason))
            {
                why = "the " + std::string(kind) + " " + name + ofObject + " " + reason;
                return false;
            }
            for (const std::string& path : expansions)
            {
                const std::string found = FromWorkFolder(path, state.work);
                std::string resolved;
                FileDescriptor fd(TarnTrustedFiles::OpenStableFile(found, resolved, why));
                if (fd.Get() < 0)
                {
                    why += context;
                    return false;
                }
                if (!Follow(std::move(fd), found, resolved, object, inherited, context, state, why))
                    return false;
            }
            continue;
        }
        // A bare name is taken literally and looked for in every folder searched.
        for (const std::string& folder : searched)
        {
            const std::string found = InFolder(folder, name);
            std::string resolved;
            bool missing = false;
            FileDescriptor fd(TarnTrustedFiles::OpenStableFile(found, resolved, why, &missing));
            if (fd.Get() < 0)
            {
                // Not there, in a folder that passed: no one else can put it there.
                if (missing)
                    continue;
                why += context;
                return false;
            }
            if (!Follow(std::move(fd), found, resolved, object, inherited, context, state, why))
                return false;
        }
    }
    return true;
}

// Whatever a folder the loader searches holds: the loader (and a library's dlopen or glibc's own
// late loads) may look there for names the walk never meets, so no entry may be another user's
// or one others can change. Each folder once, however many entries lead to it.
bool CheckSearchedEntries(const SearchState& state, std::string& why)
{
    std::set<std::pair<dev_t, ino_t>> judged;
    for (const auto& [folder, source] : state.searched)
    {
        std::string resolved;
        const FileDescriptor fd(TarnTrustedFiles::OpenStableFolder(folder, false, resolved, why));
        struct stat status
        {
        };
        if (fd.Get() < 0 || fstat(fd.Get(), &status) != 0)
        {
            if (fd.Get() >= 0)
                why = resolved + " cannot be examined";
            why += " (" + source + ")";
            return false;
        }
        if (!judged.insert({status.st_dev, status.st_ino}).second)
            continue;
        if (!TarnTrustedFiles::CheckFolderEntries(fd.Get(), resolved, why))
        {
            why += " (in the library folder " + resolved + ", " + source + ")";
            return false;
        }
    }
    return true;
}

} // namespace

const std::vector<std::string>& TarnLibrarySearch::HwcapsSubfolders()
{
    static const std::vector<std::string> subfolders{"glibc-hwcaps/x86-64-v4", "glibc-hwcaps/x86-64-v3",
                                                     "glibc-hwcaps/x86-64-v2"};
    return subfolders;
}

const std::vector<std::string>& TarnLibrarySearch::LegacySubfolderNames()
{
    static const std::vector<std::string> names{"tls", "x86_64", "haswell", "xeon_phi", "avx512_1"};
    return names;
}

const std::vector<std::string>& TarnLibrarySearch::LibValues()
{
    // The last part of the loader's own library folder: /lib64, /lib, a multiarch folder, or
    // (with the multiarch patch) lib/<triplet>.
    static const std::vector<std::string> values{"lib64", "lib", "x86_64-linux-gnu", "lib/x86_64-linux-gnu"};
    return values;
}

bool TarnLibrarySearch::PlatformValues(std::vector<std::string>& values)
{
    values.clear();
    const char* platform = reinterpret_cast<const char*>(getauxval(AT_PLATFORM));
    if (platform != nullptr)
    {
        const std::string text = platform;
        if (text.empty() || text == "." || text == ".." || text.find('/') != std::string::npos)
            return false;
        values.push_back(text);
    }
    // The loader may name the platform after the processor instead.
    for (const char* name : {"x86_64", "haswell", "xeon_phi"})
    {
        if (std::find(values.begin(), values.end(), name) == values.end())
            values.emplace_back(name);
    }
    return true;
}

bool TarnLibrarySearch::Expand(const std::string& text, const std::vector<std::string>& origins,
                               std::vector<std::string>& expansions, std::string& why)
{
    expansions.assign(1, "");
    std::vector<std::string> platforms;
    for (size_t at = 0; at < text.size();)
    {
        if (text[at] != '$')
        {
            for (std::string& expansion : expansions)
                expansion += text[at];
            ++at;
            continue;
        }
        const bool braced = text.compare(at + 1, 1, "{") == 0;
        const std::vector<std::string>* values = nullptr;
        size_t length = 0;
        for (const char* name : {"ORIGIN", "LIB", "PLATFORM"})
        {
            const std::string token = braced ? "${" + std::string(name) + "}" : "$" + std::string(name);
            const size_t after = at + token.size();
            if (text.compare(at, token.size(), token) != 0 ||
                (!braced && after < text.size() && IsIdentifierCharacter(text[after])))
                continue;
            length = token.size();
            if (name == std::string("ORIGIN"))
                values = &origins;
            else if (name == std::string("LIB"))
                values = &LibValues();
            else
            {
                if (!PlatformValues(platforms))
                {
                    why = "asks for $PLATFORM, which cannot be used as a folder name here";
                    return false;
                }
                values = &platforms;
            }
            break;
        }
        if (values == nullptr || values->empty())
        {
            why = "asks the loader for a substitution that cannot be checked";
            return false;
        }
        if (expansions.size() * values->size() > MostExpansions)
        {
            why = "stands for more than " + std::to_string(MostExpansions) + " names";
            return false;
        }
        std::vector<std::string> longer;
        for (const std::string& expansion : expansions)
        {
            for (const std::string& value : *values)
                longer.push_back(expansion + value);
        }
        expansions = std::move(longer);
        at += length;
    }
    return true;
}

bool TarnLibrarySearch::CheckProgram(int program, const std::string& resolvedProgram,
                                     const std::string& resolvedWorkFolder, std::string& why)
{
    LoadedObject first;
    const ElfLoadInfo::Result read = ElfLoadInfo::Read(program, first.info);
    if (read == ElfLoadInfo::Result::NotElf)
        return true;
    if (read == ElfLoadInfo::Result::Unreadable)
    {
        why = resolvedProgram + " cannot be checked: " + first.info.why;
        return false;
    }
    // The program's interpreter; a library's own is not used.
    for (const std::string& interpreter : first.info.interpreters)
    {
        std::string resolved;
        const FileDescriptor fd(
            TarnTrustedFiles::OpenStableFile(FromWorkFolder(interpreter, resolvedWorkFolder), resolved, why));
        if (fd.Get() < 0)
        {
            why += " (program interpreter " + interpreter + " of " + resolvedProgram + ")";
            return false;
        }
    }
    first.resolved = resolvedProgram;
    // The loader takes the program's $ORIGIN from the path the kernel ran, links resolved.
    first.origins = {FolderOf(resolvedProgram)};

    SearchState state;
    state.work = resolvedWorkFolder;
    state.pending.push_back(std::move(first));
    while (!state.pending.empty())
    {
        LoadedObject object = std::move(state.pending.back());
        state.pending.pop_back();
        if (!CheckObject(object, state, why))
            return false;
    }
    return CheckSearchedEntries(state, why);
}

} // namespace DeviceManagement
