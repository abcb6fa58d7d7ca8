/*
 * Reads, writes and dumps 32-bit PCI device registers from text arguments, sending results and
 * errors to the caller's stream. Both Run functions check the arguments first, build the resource
 * path from a checked address, then take a local RegisterWindow through Open, Holds and Map before
 * touching a register. That order matters: the size is known only after Open, and Load and Store
 * need the mapping. A failed step prints one message and returns kExitFailure.
 */
#include "tools/BridgeTools.h"

#include <cstdarg>
#include <cstdio>

#include "tools/RegisterWindow.h"

namespace Bridge {

namespace {

void Print(std::ostream& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void Print(std::ostream& out, const char* format, ...)
{
    char buffer[128];
    va_list list;
    va_start(list, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, list);
    va_end(list);
    // vsnprintf returns the length the whole text needs, so 128 or more means it was cut and only
    // the 127 stored characters go out; zero or a negative error writes nothing.
    if (length > 0) {
        out.write(buffer, length < static_cast<int>(sizeof buffer) ? length : static_cast<int>(sizeof buffer) - 1);
    }
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The program name goes into the usage line as invoked; without one, the usual name.
std::string ProgramName(const std::vector<std::string>& args, const char* fallback)
{
    return args.empty() ? std::string(fallback) : args[0];
}

void RegUsage(std::ostream& out, const std::vector<std::string>& args)
{
    out << "Invalid Arguments - use " << ProgramName(args, "bridgereg") << " 0000:BB:DD.F offset <value>\n";
}

void DumpUsage(std::ostream& out, const std::vector<std::string>& args)
{
    out << "Invalid Arguments - use " << ProgramName(args, "bridgedump") << " 0000:BB:DD.F <bytecount> \n";
}

void OffsetBound(std::ostream& out, std::uint32_t bound)
{
    Print(out, "Invalid Arguments - Offset must be less than %x\n", bound);
}

}  // namespace

std::optional<std::uint32_t> ParseHexNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    if (i < text.size() && text[i] == '+') {
        ++i;
    }
    // The prefix is skipped only when both characters are there, so "0" stays a digit, while a
    // bare "0x" runs out of text and is refused below.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        i += 2;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // Checking after each digit keeps value within 32 bits before the next step, so the 64-bit
        // product cannot wrap however long the text is; 100000000 is refused at its ninth digit,
        // yet extra leading zeros pass.
        if (value > 0xFFFFFFFFull) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

bool IsPciAddress(std::string_view text)
{
    static constexpr std::string_view kForm = "hhhh:hh:hh.f";
    // The loop indexes text by positions of kForm, so the lengths must match first; 0000:03:00.0
    // has the required twelve characters.
    if (text.size() != kForm.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kForm.size(); ++i) {
        const char c = text[i];
        switch (kForm[i]) {
        case 'h':
            if (HexDigit(c) < 0) {
                return false;
            }
            break;
        case 'f':
            if (c < '0' || c > '7') {
                return false;
            }
            break;
        default:
            if (c != kForm[i]) {
                return false;
            }
            break;
        }
    }
    return true;
}

std::string ResourcePath(const std::string& sysfsRoot, std::string_view address)
{
    std::string path = sysfsRoot;
    // The root may come with or without its final slash.
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += address;
    path += "/resource0";
    return path;
}

int RunBridgeReg(const std::vector<std::string>& args, std::ostream& out, const std::string& sysfsRoot)
{
    if (args.size() < 3) {
        RegUsage(out, args);
        return kExitFailure;
    }
    const std::optional<std::uint32_t> offset = ParseHexNumber(args[2]);
    if (!offset) {
        RegUsage(out, args);
        return kExitFailure;
    }
    // Refused before the device is opened; the highest offset that passes this and the alignment
    // check is 3fffc.
    if (*offset >= RegisterWindow::kWindowBytes) {
        OffsetBound(out, RegisterWindow::kWindowBytes);
        return kExitFailure;
    }
    if (*offset % 4 != 0) {
        out << "Invalid Arguments - Offset must be on 4-byte boundary\n";
        return kExitFailure;
    }
    std::optional<std::uint32_t> value;
    // No value means a read; a given 0 is still a write, which is why an optional carries it.
    if (args.size() >= 4) {
        value = ParseHexNumber(args[3]);
        if (!value) {
            RegUsage(out, args);
            return kExitFailure;
        }
    }
    if (!IsPciAddress(args[1])) {
        RegUsage(out, args);
        return kExitFailure;
    }

    RegisterWindow window;
    const auto access = value ? RegisterWindow::Access::ReadWrite : RegisterWindow::Access::ReadOnly;
    if (!window.Open(ResourcePath(sysfsRoot, args[1]), access)) {
        out << "Path error\n";
        return kExitFailure;
    }
    // A resource smaller than the window ends the register space early.
    if (!window.Holds(*offset, 4)) {
        OffsetBound(out, window.Size());
        return kExitFailure;
    }
    if (!window.Map()) {
        out << "Mapping error\n";
        return kExitFailure;
    }
    if (value) {
        Print(out, "%06x:%08x\n", *offset, *value);
        // The line must be out before the store, which may hang or reset the machine.
        out.flush();
        window.Store(*offset, *value);
    } else {
        Print(out, "%08x\n", window.Load(*offset));
    }
    return kExitSuccess;
}

int RunBridgeDump(const std::vector<std::string>& args, std::ostream& out, const std::string& sysfsRoot)
{
    if (args.size() < 2) {
        DumpUsage(out, args);
        return kExitFailure;
    }
    std::optional<std::uint32_t> count;
    if (args.size() >= 3) {
        count = ParseHexNumber(args[2]);
        if (!count) {
            DumpUsage(out, args);
            return kExitFailure;
        }
        // A larger count is cut to the window, not refused, which also keeps the rounding below
        // from overflowing.
        if (*count > RegisterWindow::kWindowBytes) {
            count = RegisterWindow::kWindowBytes;
        }
    }
    if (!IsPciAddress(args[1])) {
        DumpUsage(out, args);
        return kExitFailure;
    }

    const std::string path = ResourcePath(sysfsRoot, args[1]);
    RegisterWindow window;
    if (!window.Open(path, RegisterWindow::Access::ReadOnly)) {
        out << "Path error\n";
        return kExitFailure;
    }
    // Without a count the dump covers the registers the resource has; a count asked for must
    // fit in them, its last word read whole.
    const std::uint32_t bytes = count ? *count : window.Size();
    // Rounds up to whole words, as the loop loads four bytes at a time: a count of 5 gives 8, and
    // registers 0 and 4 are printed.
    const std::uint32_t wordBytes = (bytes + 3) & ~std::uint32_t{3};
    if (!window.Holds(0, wordBytes)) {
        Print(out, "Invalid Arguments - Byte count must not exceed %x\n", window.Size());
        return kExitFailure;
    }
    // With no count, an empty resource gets this far, since zero bytes fit, and fails here because
    // Map refuses size 0.
    if (!window.Map()) {
        out << "Mapping error\n";
        return kExitFailure;
    }
    out << "PLX Register Map for " << path;
    for (std::uint32_t o = 0; o < bytes; o += 4) {
        // A row holds up to eight words and begins with its own line break, which also ends the
        // heading; labels run 0, 20, 40 in hexadecimal.
        if (o % 0x20 == 0) {
            Print(out, "\n%08x:", o);
        }
        Print(out, " %08x", window.Load(o));
    }
    out << "\n\n";
    return kExitSuccess;
}

}  // namespace Bridge
