/*
 * Checks how the library search predicts what the dynamic loader would open for a program, and
 * refuses a program when others could change one of those files or folders. The first test covers
 * the expansion of $ORIGIN, $LIB and $PLATFORM in a path. The second builds small ELF images in a
 * scratch folder, sets modes and links, and runs the whole check on app/bin/prog. Both are driven
 * by tables, and a refusal is matched by parts of its reason, so the wording and the path at its
 * start matter.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "devicemanagement/tarn/TarnLibrarySearch.h"
#include "devicemanagement/tarn/TarnTrustedFiles.h"
#include "tests/support/ElfImage.h"
#include "../DeviceTestHelpers.h"

namespace
{

using namespace DeviceManagement;

// A case ends in one of three ways: with a refusal text, Expand must fail and its reason hold that
// text; with expected names, the lists must match; with neither, only the number of expansions is
// compared with the bound.
struct ExpandCase
{
    const char* name;
    std::string text;
    std::vector<std::string> origins;
    // The expansions, in any order; empty when the text is refused.
    std::vector<std::string> expected;
    // A text the refusal holds.
    std::string refusal;
};

// Takes its own copy, so the caller's list keeps its order. Sorting both sides makes the
// comparison ignore order while a duplicate or a missing name still shows.
std::vector<std::string> Sorted(std::vector<std::string> texts)
{
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Builds the expected names from the search's own list of $LIB values, so the table follows that
// list: with "/opt/" and "/x", each value v gives "/opt/v/x".
std::vector<std::string> EachLib(const std::string& before, const std::string& after)
{
    std::vector<std::string> texts;
    for (const std::string& value : TarnLibrarySearch::LibValues())
        texts.push_back(before + value + after);
    return texts;
}

TEST(TarnLibrarySearch, SubstitutionsAreExpandedAsTheLoaderDoesOrRefused)
{
    // getauxval returns the address of the platform string as an integer, or 0 when the kernel
    // gives none, hence the cast and the null test below.
    const char* platform = reinterpret_cast<const char*>(getauxval(AT_PLATFORM));
    std::vector<std::string> platforms{"/p/x86_64", "/p/haswell", "/p/xeon_phi"};
    // The machine's own platform is added only if it is not one of the three fixed names. On a
    // machine that reports x86_64 the list stays at three; a second copy would break the sorted
    // comparison.
    if (platform != nullptr && std::string(platform) != "x86_64" && std::string(platform) != "haswell" &&
        std::string(platform) != "xeon_phi")
        platforms.push_back(std::string("/p/") + platform);
    const std::string cannot = "asks the loader for a substitution that cannot be checked";
    // A name runs on through letters and underscores, so $ORIGINS and $ORIGIN_x are unknown names,
    // while a dot or a slash ends it and $ORIGIN.d is accepted. The two bound cases fit four
    // values for $LIB: three of them give 4 * 4 * 4 = 64 names, which is allowed, and a fourth
    // would give 256.
    const ExpandCase cases[] = {
        {"no substitution", "/usr/lib", {"/o"}, {"/usr/lib"}, ""},
        {"$ORIGIN", "$ORIGIN/../lib", {"/o"}, {"/o/../lib"}, ""},
        {"${ORIGIN} within a name", "/x${ORIGIN}y", {"/o"}, {"/x/oy"}, ""},
        {"$ORIGIN at the end", "$ORIGIN", {"/o"}, {"/o"}, ""},
        {"$ORIGIN before a dot", "$ORIGIN.d", {"/o"}, {"/o.d"}, ""},
        {"two origins", "$ORIGIN/lib", {"/a", "/b"}, {"/a/lib", "/b/lib"}, ""},
        {"$LIB stands for each of its values", "/opt/$LIB", {"/o"}, EachLib("/opt/", ""), ""},
        {"${LIB}", "/opt/${LIB}/x", {"/o"}, EachLib("/opt/", "/x"), ""},
        {"$PLATFORM", "/p/$PLATFORM", {"/o"}, platforms, ""},
        {"a longer name is no $ORIGIN", "$ORIGINS/lib", {"/o"}, {}, cannot},
        {"an underscore goes with the name", "$ORIGIN_x", {"/o"}, {}, cannot},
        {"an unknown name", "/opt/$ARCH", {"/o"}, {}, cannot},
        {"a brace left open", "${ORIGIN/lib", {"/o"}, {}, cannot},
        {"a lone dollar", "/opt/$", {"/o"}, {}, cannot},
        {"just within the bound", "/$LIB$LIB$LIB", {"/o"}, {}, ""},
        {"past the bound", "/$LIB$LIB$LIB$LIB", {"/o"}, {}, "stands for more than 64 names"},
    };
    for (const ExpandCase& c : cases)
    {
        // The leftover entry shows that Expand replaces the contents of the vector: if it only
        // appended, the lists and the count would be off by one.
        std::vector<std::string> expansions{"stale"};
        std::string why;
        const bool expanded = TarnLibrarySearch::Expand(c.text, c.origins, expansions, why);
        EXPECT_EQ(expanded, c.refusal.empty()) << c.name << ": " << why;
        if (!c.refusal.empty())
        {
            EXPECT_NE(why.find(c.refusal), std::string::npos) << c.name << ": " << why;
        }
        else if (!c.expected.empty())
        {
            EXPECT_EQ(Sorted(expansions), Sorted(c.expected)) << c.name;
        }
        else
        {
            EXPECT_EQ(expansions.size(), TarnLibrarySearch::MostExpansions) << c.name;
        }
    }
}

// A program at app/bin/prog in the scratch folder and its libraries; the work folder is work.
class LibraryTree
{
public:
    // Keeps a reference to the scratch folder, which must outlive the tree. The folders are made
    // here because opening a file for writing does not create its parents.
    explicit LibraryTree(const DeviceTest::ScratchFolder& scratch) : scratch_(scratch)
    {
        for (const char* folder : {"app/bin", "app/lib", "work"})
            Folder(folder);
    }

    // Can be called again for an existing folder to get its path, but that also resets the mode to
    // 0755 unless another is given. Parents made on the way keep the mode the umask leaves them.
    std::string Folder(const std::string& name, mode_t mode = 0755) const
    {
        std::filesystem::create_directories(scratch_.File(name));
        // Set explicitly because the umask cuts the mode at creation: with umask 022 a folder
        // meant to be 0777 would be 0755, and the case would test nothing.
        chmod(scratch_.File(name).c_str(), mode);
        return scratch_.File(name);
    }
    std::string Write(const std::string& name, const QuillonTest::ElfImage& image, mode_t mode = 0644) const
    {
        const std::vector<uint8_t> bytes = image.Bytes();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before its mode is set and the check reads it.
        std::ofstream(scratch_.File(name), std::ios::trunc | std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        chmod(scratch_.File(name).c_str(), mode);
        return scratch_.File(name);
    }
    // An image without an interpreter. By default it has no RUNPATH, needs nothing and is writable
    // only by its owner, so a case names just what it wants to be different.
    std::string Library(const std::string& name, std::vector<std::string> runPaths = {},
                        std::vector<std::string> needed = {}, mode_t mode = 0644) const
    {
        QuillonTest::ElfImage image;
        image.runPaths = std::move(runPaths);
        image.needed = std::move(needed);
        return Write(name, image, mode);
    }
    // The whole check of app/bin/prog.
    bool Check(std::string& why) const
    {
        std::string resolved;
        // A program that cannot be opened counts as refused, with the reason left by the open.
        // Otherwise the check works on the descriptor and the resolved path, and the descriptor is
        // closed whatever the result.
        const int fd = TarnTrustedFiles::OpenStableFile(scratch_.File("app/bin/prog"), resolved, why);
        if (fd < 0)
            return false;
        const bool passed = TarnLibrarySearch::CheckProgram(fd, resolved, scratch_.File("work"), why);
        close(fd);
        return passed;
    }

private:
    const DeviceTest::ScratchFolder& scratch_;
};

// RUNPATH and RPATH are separate arguments because the loader treats them differently: RUNPATH
// serves only the names its own file needs, while RPATH also serves the libraries loaded for that
// file.
QuillonTest::ElfImage Program(std::vector<std::string> runPaths, std::vector<std::string> rPaths,
                              std::vector<std::string> needed)
{
    QuillonTest::ElfImage image;
    image.interpreter = "/lib64/ld-linux-x86-64.so.2";
    image.runPaths = std::move(runPaths);
    image.rPaths = std::move(rPaths);
    image.needed = std::move(needed);
    return image;
}

struct TreeCase
{
    const char* name;
    std::function<void(const LibraryTree&)> arrange;
    // Empty when the program passes; otherwise a text the reason starts with (below the scratch
    // folder) and a text it holds.
    std::string place;
    // Not looked at when the program passes. Left empty beside a place, it matches any reason, so
    // only the start of the reason is checked.
    std::string holds;
};

// Starts with a space because it is appended straight to the path that the reason begins with.
const char* const kUntrusted = " belongs to another user or is writable by group or others";

// A chain of libraries, each needing the next, found through $ORIGIN.
void Chain(const LibraryTree& tree, int length)
{
    // With length 3, lib1 needs lib2, lib2 needs lib3 and lib3 needs nothing; the program needs
    // only lib1, so libk lies k libraries deep.
    for (int k = 1; k <= length; ++k)
    {
        std::vector<std::string> next;
        if (k < length)
            next.push_back("lib" + std::to_string(k + 1) + ".so");
        // Each library carries its own $ORIGIN entry, since the program's RUNPATH is not searched
        // for the names a library needs.
        tree.Library("app/lib/lib" + std::to_string(k) + ".so", {"$ORIGIN"}, next);
    }
    tree.Write("app/bin/prog", Program({"$ORIGIN/../lib"}, {}, {"lib1.so"}), 0755);
}

// A program that needs this many libraries, each in its RUNPATH folder.
void Wide(const LibraryTree& tree, size_t count)
{
    std::vector<std::string> needed;
    // The program needs every library directly, so all lie one deep and the limit on their number
    // is reached without touching the limit on depth.
    for (size_t k = 1; k <= count; ++k)
    {
        needed.push_back("lib" + std::to_string(k) + ".so");
        tree.Library("app/lib/" + needed.back());
    }
    tree.Write("app/bin/prog", Program({"$ORIGIN/../lib"}, {}, needed), 0755);
}

// Each case arranges a tree and gives the place that must be blamed, or none when the program must
// pass. Most trees hold a single flaw, so a refusal that names it proves that the search got
// there.
TEST(TarnLibrarySearch, WhatTheLoaderTakesIsFollowedAsItFollowsIt)
{
    // The library blamed in a chain one too long is the last one, whose number is the bound plus
    // one.
    const std::string deepest = std::to_string(TarnLibrarySearch::MostDepth + 1);
    const std::string most = std::to_string(TarnLibrarySearch::MostLibraries);
    const std::string oneMore = std::to_string(TarnLibrarySearch::MostLibraries + 1);
    const TreeCase cases[] = {
        {"a chain as deep as the bound", [](const LibraryTree& t) { Chain(t, TarnLibrarySearch::MostDepth); }, "", ""},
        {"a chain one deeper",
         [](const LibraryTree& t) { Chain(t, TarnLibrarySearch::MostDepth + 1); },
         "app/lib/lib" + deepest + ".so lies more than " + std::to_string(TarnLibrarySearch::MostDepth) +
             " needed libraries deep",
         "(needed library lib" + deepest + ".so of "},
        {"as many libraries as the bound",
         [](const LibraryTree& t) { Wide(t, TarnLibrarySearch::MostLibraries); }, "", ""},
        {"one library more",
         [](const LibraryTree& t) { Wide(t, TarnLibrarySearch::MostLibraries + 1); },
         "app/lib/lib" + oneMore + ".so is one library more than the " + most, "(needed library lib" + oneMore},
        {"a library that needs itself",
         [](const LibraryTree& t) {
             // Passing shows that the search ends on a cycle and that the repeat does not run into
             // the depth limit.
             t.Library("app/lib/libself.so", {"$ORIGIN"}, {"libself.so"});
             t.Write("app/bin/prog", Program({"$ORIGIN/../lib"}, {}, {"libself.so"}), 0755);
         },
         "", ""},
        {"a file that is no ELF library",
         [](const LibraryTree& t) {
             // A linker script, with no ELF magic at its start: there are no needed names to
             // follow and the program passes.
             std::ofstream(t.Folder("app/lib") + "/libtext.so") << "INPUT(-lc)\n";
             t.Write("app/bin/prog", Program({"$ORIGIN/../lib"}, {}, {"libtext.so"}), 0755);
         },
         "", ""},
        {"a library whose headers cannot be read",
         [](const LibraryTree& t) {
             // The ELF magic and three more header bytes, then the end of the file. Unlike the
             // text file above it claims to be ELF, so being unreadable is a reason to refuse.
             std::ofstream(t.Folder("app/lib") + "/libcut.so") << "\177ELF\2\1\1";
             t.Write("app/bin/prog", Program({"$ORIGIN/../lib"}, {}, {"libcut.so"}), 0755);
         },
         "app/lib/libcut.so cannot be checked: ", "(needed library libcut.so of "},
        {"the program's RPATH searched for a library's names",
         [](const LibraryTree& t) {
             // A library without RUNPATH has its names looked for in the program's RPATH too.
             t.Library("app/lib/liba.so", {}, {"libb.so"});
             // The mode 0666 is the only flaw, and the program does not need this library itself,
             // so the refusal can only come from following liba.so.
             t.Library("app/lib/libb.so", {}, {}, 0666);
             t.Write("app/bin/prog", Program({}, {"$ORIGIN/../lib"}, {"liba.so"}), 0755);
         },
         "app/lib/libb.so" + std::string(kUntrusted), "(needed library libb.so of "},
        {"the program's RUNPATH is its own",
         [](const LibraryTree& t) {
             // Not searched for a library's names: libb.so there is never taken, nor the folder
             // its RUNPATH names.
             t.Library("app/lib/liba.so", {}, {"libb.so"});
             // Folder returns the full path, so the entry leads to the open folder wherever
             // libb.so is found. The next case builds the same libraries and only moves the
             // program's entry from RUNPATH to RPATH, which turns a pass into a refusal.
             t.Library("app/lib/libb.so", {t.Folder("open", 0777)});
             t.Write("app/bin/prog", Program({"$ORIGIN/../lib"}, {}, {"liba.so"}), 0755);
         },
         "", ""},
        {"the program's RPATH is searched for a library's names",
         [](const LibraryTree& t) {
             // The same, found through the RPATH: libb.so is followed to its RUNPATH.
             t.Library("app/lib/liba.so", {}, {"libb.so"});
             t.Library("app/lib/libb.so", {t.Folder("open", 0777)});
             t.Write("app/bin/prog", Program({}, {"$ORIGIN/../lib"}, {"liba.so"}), 0755);
         },
         "open" + std::string(kUntrusted), "/app/lib/libb.so)"},
        {"a library named by path is followed",
         [](const LibraryTree& t) {
             t.Library("app/lib/liba.so", {"$ORIGIN/open"});
             t.Folder("app/lib/open", 0777);
             // The program has no search folders at all. The needed name contains slashes, so it
             // is expanded and opened as a path instead of being searched for.
             t.Write("app/bin/prog", Program({}, {}, {"$ORIGIN/../lib/liba.so"}), 0755);
         },
         "app/lib/open" + std::string(kUntrusted), "(RUNPATH entry $ORIGIN/open of "},
        {"$ORIGIN of a library found through a link, where the link is",
         [](const LibraryTree& t) {
             // The loader takes the folder it found the name in, without resolving it.
             t.Folder("real");
             t.Library("real/liba.so", {"$ORIGIN/private"});
             std::filesystem::create_symlink(t.Folder("real") + "/liba.so", t.Folder("app/lib") + "/liba.so");
             // Only the private folder beside the link exists here; the next case makes only the
             // one beside the real file. Both must be refused, so both folders count as $ORIGIN of
             // a linked library.
             t.Folder("app/lib/private", 0777);
             t.Write("app/bin/prog", Program({"$ORIGIN/../lib"}, {}, {"liba.so"}), 0755);
         },
         "app/lib/private" + std::string(kUntrusted), "(RUNPATH entry $ORIGIN/private of "},
        {"$ORIGIN of a library found through a link, where the file is",
         [](const LibraryTree& t) {
             t.Folder("real");
             t.Library("real/liba.so", {"$ORIGIN/private"});
             std::filesystem::create_symlink(t.Folder("real") + "/liba.so", t.Folder("app/lib") + "/liba.so");
             t.Folder("real/private", 0777);
             t.Write("app/bin/prog", Program({"$ORIGIN/../lib"}, {}, {"liba.so"}), 0755);
         },
         "real/private" + std::string(kUntrusted), "(RUNPATH entry $ORIGIN/private of "},
        {"a link in the library folder to a name anyone could add",
         [](const LibraryTree& t) {
             // A sticky folder keeps what is there, but anyone can add the missing name.
             std::filesystem::create_symlink(t.Folder("shared", 01777) + "/liba.so", t.Folder("app/lib") + "/liba.so");
             t.Write("app/bin/prog", Program({"$ORIGIN/../lib"}, {}, {"liba.so"}), 0755);
         },
         "shared", ""},
        {"a library in a searched subfolder",
         [](const LibraryTree& t) {
             t.Folder("app/lib/glibc-hwcaps/x86-64-v3");
             // The folder above holds no liba.so, so the library is found only if the glibc-hwcaps
             // subfolders are searched.
             t.Library("app/lib/glibc-hwcaps/x86-64-v3/liba.so", {}, {}, 0666);
             t.Write("app/bin/prog", Program({"$ORIGIN/../lib"}, {}, {"liba.so"}), 0755);
         },
         "app/lib/glibc-hwcaps/x86-64-v3/liba.so" + std::string(kUntrusted), "(needed library liba.so of "},
        {"a folder nested four deep in the older subfolders",
         [](const LibraryTree& t) {
             t.Folder("app/lib/tls/x86_64/avx512_1");
             // The innermost folder is empty and the needed library is not in it. Being writable
             // by anyone is enough, because the name could be added there, and so the reason names
             // the RUNPATH entry and no library.
             t.Folder("app/lib/tls/x86_64/avx512_1/x86_64", 0777);
             t.Write("app/bin/prog", Program({"$ORIGIN/../lib"}, {}, {"libc.so.6"}), 0755);
         },
         "app/lib/tls/x86_64/avx512_1/x86_64" + std::string(kUntrusted), "(RUNPATH entry $ORIGIN/../lib of "},
        {"any file in a library's own library folder, whatever its name",
         [](const LibraryTree& t) {
             // Its dlopen of a bare name searches there.
             t.Library("app/lib/liba.so", {"$ORIGIN/private"});
             t.Folder("app/lib/private");
             // No file lists this library as needed; only the check of everything in liba.so's own
             // folder can find it.
             t.Library("app/lib/private/libplugin.so", {}, {}, 0666);
             t.Write("app/bin/prog", Program({"$ORIGIN/../lib"}, {}, {"liba.so"}), 0755);
         },
         "app/lib/private/libplugin.so" + std::string(kUntrusted), ", RUNPATH entry $ORIGIN/private of "},
        {"an empty RUNPATH entry: any file in the work folder",
         [](const LibraryTree& t) {
             // The loader takes an empty entry as the current folder, here the work folder. That
             // folder is 0755 and the file is no library, so the file's mode alone leads to the
             // refusal.
             std::ofstream(t.Folder("work") + "/notes.txt") << "anyone's\n";
             chmod((t.Folder("work") + "/notes.txt").c_str(), 0666);
             t.Write("app/bin/prog", Program({""}, {}, {"libc.so.6"}), 0755);
         },
         "work/notes.txt" + std::string(kUntrusted), "(in the library folder "},
        {"a bare name found nowhere is left to the system folders",
         [](const LibraryTree& t) {
             // An existing subfolder that the loader would search, with nothing wrong in it:
             // neither its presence nor the missing library may cause a refusal.
             t.Folder("app/lib/tls");
             t.Write("app/bin/prog", Program({"$ORIGIN/../lib", "/usr/lib"}, {}, {"libc.so.6"}), 0755);
         },
         "", ""},
    };
    for (const TreeCase& c : cases)
    {
        // A new folder per case, so no file, link or mode carries over. It is declared before the
        // tree, which refers to it.
        DeviceTest::ScratchFolder scratch;
        LibraryTree tree(scratch);
        c.arrange(tree);
        std::string why;
        const bool passed = tree.Check(why);
        EXPECT_EQ(passed, c.place.empty()) << c.name << ": " << why;
        if (!c.place.empty())
        {
            // rfind from position 0 tests for a prefix: the reason has to begin with the full path
            // of the blamed file or folder.
            EXPECT_EQ(why.rfind(scratch.File(c.place), 0), 0u) << c.name << ": " << why;
            EXPECT_NE(why.find(c.holds), std::string::npos) << c.name << ": " << why;
        }
    }
}

} // namespace
