/*
 * Checks that ElfLoadInfo extracts the interpreter, search paths and library names from ELF
 * headers, and gives a reason when it cannot. Each case builds a small program with ElfImage,
 * usually a complete one with a single property changed, and passes its bytes to Decode. The
 * results keep two failures apart: NotElf for data that does not start with the ELF mark, and
 * Unreadable for data that does but whose headers cannot be followed. The last test goes through
 * Read, which takes a descriptor and accepts only regular files.
 */
#include "core/ElfLoadInfo.h"

#include "support/ElfImage.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using QuillonTest::ElfImage;
using Result = ElfLoadInfo::Result;
using Names = std::vector<std::string>;

// A program with one of everything the reader looks for.
ElfImage Full()
{
    // Every list is filled, so a name reported under the wrong heading shows up. The run path is a
    // single entry with a colon and $ORIGIN in it, and the expected result is that same text: the
    // reader neither splits nor expands it.
    ElfImage image;
    image.interpreter = "/lib64/ld-linux-x86-64.so.2";
    image.runPaths = {"$ORIGIN/../lib:/opt/sim/lib"};
    image.rPaths = {"/old/lib"};
    image.needed = {"libc.so.6", "/opt/sim/libsim.so"};
    image.audits = {"/opt/sim/audit.so"};
    image.depAudits = {"libdepaudit.so"};
    image.filters = {"libfilter.so"};
    image.auxiliaries = {"/opt/sim/aux.so"};
    return image;
}

// The name lists default to empty, so a case that expects nothing can stop after its result. A
// failing case has to write out all six empty lists to reach the reason text at the end.
struct DecodeCase
{
    const char* name;
    // A function rather than finished bytes, so each image is built only when its case runs.
    std::function<std::vector<uint8_t>()> bytes;
    Result result;
    Names interpreters = {};
    Names runPaths = {};
    Names rPaths = {};
    Names needed = {};
    Names audits = {};
    Names filters = {};
    // A text the reason must hold when the headers are unreadable.
    const char* why = "";
};

// Takes the characters without a closing zero, so "three bytes of the mark" really is three bytes
// long.
std::vector<uint8_t> Text(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Applies one change to the complete image before it is turned into bytes. As everything else
// stays valid, the reason reported can be traced to that change.
template <class Change>
std::vector<uint8_t> FullWith(Change change)
{
    ElfImage image = Full();
    change(image);
    return image.Bytes();
}

TEST(ElfLoadInfo, TheHeadersAreReadWhereTheyAreAndNoFurther)
{
    const Names interp = {"/lib64/ld-linux-x86-64.so.2"};
    const Names runPaths = {"$ORIGIN/../lib:/opt/sim/lib"};
    const Names rPaths = {"/old/lib"};
    const Names needed = {"libc.so.6", "/opt/sim/libsim.so"};
    // Two kinds of entry share one list: the image's audits come first, then its depAudits. The
    // filters below join filters and auxiliaries in the same way, so the order is part of the
    // expectation.
    const Names audits = {"/opt/sim/audit.so", "libdepaudit.so"};
    const Names filters = {"libfilter.so", "/opt/sim/aux.so"};
    // The first four cases cover both word sizes in both byte orders and must give identical
    // names. The limit on the dynamic section is inclusive: MostDynamicBytes is read and one byte
    // more is refused. The mark is written as \177 because an octal escape ends after three
    // digits, while a hex escape would swallow the E that follows.
    const DecodeCase cases[] = {
        {"64-bit, little-endian", [] { return Full().Bytes(); }, Result::Read, interp, runPaths, rPaths, needed, audits, filters},
        {"32-bit", [] { return FullWith([](ElfImage& i) { i.wide = false; }); }, Result::Read, interp, runPaths, rPaths,
         needed, audits, filters},
        {"64-bit, big-endian", [] { return FullWith([](ElfImage& i) { i.bigEndian = true; }); }, Result::Read, interp,
         runPaths, rPaths, needed, audits, filters},
        {"32-bit, big-endian",
         [] {
             return FullWith([](ElfImage& i) {
                 i.wide = false;
                 i.bigEndian = true;
             });
         },
         Result::Read, interp, runPaths, rPaths, needed, audits, filters},
        {"static: no interpreter, no dynamic names", [] { return ElfImage{}.Bytes(); }, Result::Read},
        {"an interpreter only",
         [] {
             ElfImage image;
             image.interpreter = "/tmp/x/ld.so";
             return image.Bytes();
         },
         Result::Read, {"/tmp/x/ld.so"}},
        {"a script", [] { return Text("#!/bin/sh\n"); }, Result::NotElf},
        {"empty", [] { return std::vector<uint8_t>(); }, Result::NotElf},
        {"three bytes of the mark", [] { return Text("\177EL"); }, Result::NotElf},
        {"the mark only", [] { return Text("\177ELF"); }, Result::Unreadable, {}, {}, {}, {}, {}, {}, "identification"},
        {"cut inside the ELF header",
         [] {
             // 40 bytes leave the 16 identification bytes intact but cut the 64-byte header, so
             // this fails later than the case that holds only the mark.
             std::vector<uint8_t> bytes = Full().Bytes();
             bytes.resize(40);
             return bytes;
         },
         Result::Unreadable, {}, {}, {}, {}, {}, {}, "ELF header is cut short"},
        {"an unknown class",
         [] {
             // The valid classes are 1 for 32-bit and 2 for 64-bit; 7 is neither, so the layout of
             // the rest is unknown.
             std::vector<uint8_t> bytes = Full().Bytes();
             bytes[EI_CLASS] = 7;
             return bytes;
         },
         Result::Unreadable, {}, {}, {}, {}, {}, {}, "class"},
        {"an unknown byte order",
         [] {
             // Zero is the ELF value for no byte order, so no later field could be interpreted.
             std::vector<uint8_t> bytes = Full().Bytes();
             bytes[EI_DATA] = 0;
             return bytes;
         },
         Result::Unreadable, {}, {}, {}, {}, {}, {}, "byte order"},
        {"program headers of another size",
         [] { return FullWith([](ElfImage& i) { i.programHeaderSizeChange = 8; }); }, Result::Unreadable, {}, {}, {},
         {}, {}, {}, "unexpected size"},
        {"more program headers than the kernel takes",
         [] { return FullWith([](ElfImage& i) { i.programHeaderCount = 2000; }); }, Result::Unreadable, {}, {}, {}, {}, {}, {},
         "unexpected size"},
        {"program headers past the end of the file",
         [] { return FullWith([](ElfImage& i) { i.programHeaderCount = 100; }); }, Result::Unreadable, {}, {}, {}, {}, {}, {},
         "outside the file"},
        {"an interpreter name without its NUL",
         [] { return FullWith([](ElfImage& i) { i.interpreterWithoutNul = true; }); }, Result::Unreadable, {}, {}, {},
         {}, {}, {}, "not ended"},
        {"an interpreter name longer than a path",
         [] { return FullWith([](ElfImage& i) { i.interpreter = "/" + std::string(5000, 'a'); }); },
         Result::Unreadable, {}, {}, {}, {}, {}, {}, "unexpected length"},
        {"a string table no load covers",
         [] { return FullWith([](ElfImage& i) { i.stringTableOutsideLoad = true; }); }, Result::Unreadable, {}, {}, {},
         {}, {}, {}, "string table"},
        {"a name past the string table's size",
         [] { return FullWith([](ElfImage& i) { i.stringTableSize = 4; }); }, Result::Unreadable, {}, {}, {}, {}, {}, {},
         "needed library"},
        {"a dynamic section no load covers",
         [] { return FullWith([](ElfImage& i) { i.dynamicOutsideLoad = true; }); }, Result::Unreadable, {}, {}, {}, {}, {}, {},
         "outside the file's loads"},
        {"a dynamic section exactly at the bound",
         [] { return FullWith([](ElfImage& i) { i.dynamicBytes = ElfLoadInfo::MostDynamicBytes; }); }, Result::Read,
         interp, runPaths, rPaths, needed, audits, filters},
        {"a dynamic section one byte past the bound",
         [] { return FullWith([](ElfImage& i) { i.dynamicBytes = ElfLoadInfo::MostDynamicBytes + 1; }); },
         Result::Unreadable, {}, {}, {}, {}, {}, {}, "larger than"},
        {"an auditing library's name past the string table",
         [] {
             // Built from an empty image, not from Full. With needed libraries present, the same
             // short string table is reported against a needed library, and the message for
             // auditing libraries would not be reached.
             ElfImage image;
             image.audits = {"/opt/sim/audit.so"};
             image.stringTableSize = 4;
             return image.Bytes();
         },
         Result::Unreadable, {}, {}, {}, {}, {}, {}, "auditing library"},
        {"a filtered library's name past the string table",
         [] {
             // Also starts empty for that reason. An auxiliary name is reported as a filtered
             // library, in line with the shared list.
             ElfImage image;
             image.auxiliaries = {"/opt/sim/aux.so"};
             image.stringTableSize = 4;
             return image.Bytes();
         },
         Result::Unreadable, {}, {}, {}, {}, {}, {}, "filtered library"},
        {"a dynamic section larger than the bound",
         [] { return FullWith([](ElfImage& i) { i.dynamicSizeChange = ElfLoadInfo::MostDynamicBytes; }); },
         Result::Unreadable, {}, {}, {}, {}, {}, {}, "larger than"},
        {"cut inside the dynamic entries",
         [] {
             // Dropping the last 20 bytes reaches the dynamic entries, while the headers in front
             // of them still describe the full length. The reader must compare that length with
             // the bytes it was given.
             std::vector<uint8_t> bytes = Full().Bytes();
             bytes.resize(bytes.size() - 20);
             return bytes;
         },
         Result::Unreadable, {}, {}, {}, {}, {}, {}, "dynamic section lies outside the file"},
    };
    for (const DecodeCase& c : cases)
    {
        const std::vector<uint8_t> bytes = c.bytes();
        // A fresh object for each case, so names or a reason from one image cannot satisfy the
        // next.
        ElfLoadInfo info;
        EXPECT_EQ(ElfLoadInfo::Decode(bytes.data(), bytes.size(), info), c.result) << c.name << ": " << info.why;
        // Checked for failures too: an unreadable image must report no interpreter, even when the
        // fault lies in a later part such as the string table. The other lists are compared only
        // after a successful read, so their contents after a failure are left open.
        EXPECT_EQ(info.interpreters, c.interpreters) << c.name;
        if (c.result == Result::Read)
        {
            EXPECT_EQ(info.runPaths, c.runPaths) << c.name;
            EXPECT_EQ(info.rPaths, c.rPaths) << c.name;
            EXPECT_EQ(info.needed, c.needed) << c.name;
            EXPECT_EQ(info.audits, c.audits) << c.name;
            EXPECT_EQ(info.filters, c.filters) << c.name;
        }
        // The reason only has to contain the expected words. For cases without any, the search is
        // for an empty text, which is found at position 0, so the check passes.
        EXPECT_NE(info.why.find(c.why), std::string::npos) << c.name << ": " << info.why;
    }
}

TEST(ElfLoadInfo, ADescriptorIsReadOnlyWhenItIsARegularFile)
{
    // This test program's own headers: a dynamic program has an interpreter.
    const int self = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(self, 0);
    ElfLoadInfo info;
    EXPECT_EQ(ElfLoadInfo::Read(self, info), Result::Read) << info.why;
    close(self);

    // A pipe could keep the reader waiting: it is refused unread.
    int ends[2];
    // Nothing is written and the write end stays open, so a read on the other end would block and
    // the test would hang instead of failing.
    ASSERT_EQ(pipe(ends), 0);
    EXPECT_EQ(ElfLoadInfo::Read(ends[0], info), Result::Unreadable);
    // The same info object served the successful read above, so the reason must be set anew by
    // this call.
    EXPECT_NE(info.why.find("not a regular file"), std::string::npos) << info.why;
    close(ends[0]);
    close(ends[1]);
    // An invalid descriptor counts as Unreadable, not as NotElf: nothing is known about the
    // contents.
    EXPECT_EQ(ElfLoadInfo::Read(-1, info), Result::Unreadable);
}

} // namespace
