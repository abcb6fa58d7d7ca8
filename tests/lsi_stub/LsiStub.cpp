// A stand-in for the LSI adapter library, for tests only. It exports ProcessLibCommand with the
// 40-byte request block and answers from a small scripted controller model: controllers, their
// physical drives (SATA or SCSI, or drives that answer nothing), logical drives with members,
// the logical-drive to operating-system disk map, and the SATA and SCSI pass-through frames.
//
// The model is read afresh on every call from the environment variable LSI_STUB_SCRIPT, one
// statement per line (or separated by ';'):
//   selftest N                      result of the self-test request (default 0)
//   shutdown N                      result of the shutdown request (default 0)
//   fail CLASS CODE N [CTRL [DEV]]  that request answers N and fills nothing
//   controller ID                   one controller, in reply order
//   controllercount N               the count the controller list reports
//   pd CTRL DEV KIND [options]      a physical drive; KIND is ata, scsi or mute. Options:
//       excluded                    the entry's exclusion byte is set
//       model=TEXT serial=TEXT fw=TEXT   identity (%XX escapes, e.g. %20 for a blank)
//       maxlba=N                    highest LBA
//       nopstatus=HH noperror=HH    registers of the answer to ATA NOP (default 51h, 04h)
//       status=HH error=HH          registers of every other ATA answer (default 50h, 00h)
//       result=N                    the library result of every pass-through but NOP and
//                                   REQUEST SENSE (default 0)
//       datalen=N fislen=N          overwrite the frame's data-length / FIS-length field
//       eraseword=HHHH enhancedword=HHHH  IDENTIFY DEVICE words 89 and 90 (erase times)
//       timedout=HH                 the SATA pass-through of ATA command HH answers the
//                                   library's time-out result (259) and fills nothing
//       sense=HEX                   sense bytes of every SCSI answer but REQUEST SENSE
//       rsbyte0=HH                  sense byte 0 returned with REQUEST SENSE (default 0)
//   pdcount CTRL N                  the count the physical list reports
//   ld CTRL LD M1,M2,...            a logical drive and its member device ids
//   ldcount CTRL N                  the count the logical list reports
//   membercount CTRL LD N           the count the members record reports
//   osmap CTRL LD NAME              a map entry (NAME with %XX escapes, at most 16 bytes)
//   mapcount CTRL N                 the count the map reports
//
// Every call is appended as one line to the file named by LSI_STUB_LOG (when set):
//   CLASS CODE CTRL DEV LD LENGTH RESULT [BAD:reason] in=HEX
// where HEX is the buffer as the caller handed it (at most 8 KiB). A request that breaks the
// library contract (non-zero reserved bytes, wrong buffer size, buffer not zero-filled, frame
// fields that do not agree) answers -99 and is marked BAD.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Scripted state of one drive. A negative dataLength, fisLength or timedOutCommand means the
// script set nothing, so 0 stays usable as a forced length.
struct PhysicalDrive
{
    uint32_t controller = 0;
    uint32_t id = 0;
    int kind = 0; // 0 mute, 1 ATA, 2 SCSI
    bool excluded = false;
    std::string model = "STUB DRIVE";
    std::string serial = "STUB0000";
    std::string firmware = "1.0";
    uint64_t maxLba = 0x1FFFFF;
    int nopStatus = 0x51;
    int nopError = 0x04;
    int status = 0x50;
    int error = 0x00;
    long result = 0;
    long dataLength = -1;
    long fisLength = -1;
    uint32_t eraseWord = 0;
    uint32_t enhancedWord = 0;
    int timedOutCommand = -1;
    std::vector<uint8_t> sense;
    // Kept apart from the vector because "sense=" with no digits is a valid request: the flag is
    // set, the vector stays empty, and the SCSI reply then carries 32 zero sense bytes.
    bool hasSense = false;
    int requestSenseByte0 = 0;
};

struct LogicalDrive
{
    uint32_t controller = 0;
    uint32_t id = 0;
    std::vector<uint16_t> members;
    // Negative means not overridden, so LogicalMembers reports the number of members it wrote.
    long memberCount = -1;
};

struct MapEntry
{
    uint32_t controller = 0;
    int32_t logical = 0;
    std::string name;
};

struct CountOverride
{
    uint32_t controller = 0;
    long count = 0;
};

// Result for one class and code pair. A controller or device of -1 matches whatever the request
// names.
struct FailRule
{
    long commandClass = 0;
    long code = 0;
    long result = 0;
    long controller = -1;
    long device = -1;
};

// Everything one call knows. Scripted counts are held apart from the lists they describe, so a
// reply can claim more or fewer entries than it contains.
struct Model
{
    long selfTest = 0;
    long shutdown = 0;
    std::vector<uint32_t> controllers;
    long controllerCount = -1;
    std::vector<PhysicalDrive> drives;
    std::vector<LogicalDrive> logicals;
    std::vector<MapEntry> map;
    std::vector<CountOverride> physicalCounts;
    std::vector<CountOverride> logicalCounts;
    std::vector<CountOverride> mapCounts;
    std::vector<FailRule> failures;
};

// Base 0 lets the script mix notations: "16" and "0x10" both give 16, but a leading zero means
// octal, so "010" gives 8. Text that does not start with a number gives 0 rather than an error.
long Number(const std::string& text, int base = 0)
{
    return std::strtol(text.c_str(), nullptr, base);
}

std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // An escape needs two characters after the percent sign. In "A%20" the sign is at index 1
        // and 1 + 2 < 4 holds, so it becomes a blank; in "A%2" the test fails and the text is kept
        // as written.
        if (text[i] == '%' && i + 2 < text.size())
        {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        }
        else
        {
            out += text[i];
        }
    }
    return out;
}

// Splits on blanks, tabs and carriage returns, dropping empty words, so scripts with CRLF line
// ends also parse. There is no quoting, which is why values with blanks need escapes.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : line)
    {
        if (c == ' ' || c == '\t' || c == '\r')
        {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        }
        else
        {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// Applies one pd option to the drive. Without an equals sign the whole option is the key and the
// value is empty, which is how the bare "excluded" works. Unknown keys are ignored silently, so a
// misspelt option leaves the default in place.
void ParseDriveOption(PhysicalDrive& drive, const std::string& option)
{
    const size_t equals = option.find('=');
    const std::string key = option.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : option.substr(equals + 1);
    if (key == "excluded")
        drive.excluded = true;
    else if (key == "model")
        drive.model = Unescape(value);
    else if (key == "serial")
        drive.serial = Unescape(value);
    else if (key == "fw")
        drive.firmware = Unescape(value);
    else if (key == "maxlba")
        drive.maxLba = std::strtoull(value.c_str(), nullptr, 0);
    else if (key == "nopstatus")
        drive.nopStatus = static_cast<int>(Number(value, 16));
    else if (key == "noperror")
        drive.nopError = static_cast<int>(Number(value, 16));
    else if (key == "status")
        drive.status = static_cast<int>(Number(value, 16));
    else if (key == "error")
        drive.error = static_cast<int>(Number(value, 16));
    else if (key == "result")
        drive.result = Number(value);
    else if (key == "datalen")
        drive.dataLength = Number(value);
    else if (key == "fislen")
        drive.fisLength = Number(value);
    else if (key == "eraseword")
        drive.eraseWord = static_cast<uint32_t>(Number(value, 16));
    else if (key == "enhancedword")
        drive.enhancedWord = static_cast<uint32_t>(Number(value, 16));
    else if (key == "timedout")
        drive.timedOutCommand = static_cast<int>(Number(value, 16));
    else if (key == "rsbyte0")
        drive.requestSenseByte0 = static_cast<int>(Number(value, 16));
    else if (key == "sense")
    {
        drive.hasSense = true;
        // Takes two digits per byte and drops an odd one at the end: "70000" gives 70h and 00h.
        // Bytes are appended, so a second sense option on the same drive extends the first.
        for (size_t i = 0; i + 1 < value.size(); i += 2)
            drive.sense.push_back(static_cast<uint8_t>(std::strtol(value.substr(i, 2).c_str(), nullptr, 16)));
    }
}

// Builds the model from the environment, or an empty one when the variable is unset. Statements
// with an unknown verb or too few words are skipped without notice.
Model ReadModel()
{
    Model model;
    const char* script = std::getenv("LSI_STUB_SCRIPT");
    if (script == nullptr)
        return model;
    std::string text(script);
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find_first_of("\n;", start);
        if (end == std::string::npos)
            end = text.size();
        const std::vector<std::string> w = Words(text.substr(start, end - start));
        // Must advance before the empty-statement check below, or a blank line would be read again
        // forever. After the last statement this becomes size + 1, which ends the loop.
        start = end + 1;
        if (w.empty())
            continue;
        const std::string& verb = w[0];
        if (verb == "selftest" && w.size() >= 2)
            model.selfTest = Number(w[1]);
        else if (verb == "shutdown" && w.size() >= 2)
            model.shutdown = Number(w[1]);
        else if (verb == "fail" && w.size() >= 4)
            model.failures.push_back({Number(w[1]), Number(w[2]), Number(w[3]), w.size() >= 5 ? Number(w[4]) : -1,
                                      w.size() >= 6 ? Number(w[5]) : -1});
        else if (verb == "controller" && w.size() >= 2)
            model.controllers.push_back(static_cast<uint32_t>(Number(w[1])));
        else if (verb == "controllercount" && w.size() >= 2)
            model.controllerCount = Number(w[1]);
        else if (verb == "pd" && w.size() >= 4)
        {
            PhysicalDrive drive;
            drive.controller = static_cast<uint32_t>(Number(w[1]));
            drive.id = static_cast<uint32_t>(Number(w[2]));
            // A kind other than ata or scsi counts as mute, a misspelling included.
            drive.kind = w[3] == "ata" ? 1 : w[3] == "scsi" ? 2 : 0;
            for (size_t i = 4; i < w.size(); ++i)
                ParseDriveOption(drive, w[i]);
            model.drives.push_back(drive);
        }
        else if (verb == "pdcount" && w.size() >= 3)
            model.physicalCounts.push_back({static_cast<uint32_t>(Number(w[1])), Number(w[2])});
        else if (verb == "ld" && w.size() >= 3)
        {
            LogicalDrive logical;
            logical.controller = static_cast<uint32_t>(Number(w[1]));
            logical.id = static_cast<uint32_t>(Number(w[2]));
            if (w.size() >= 4)
            {
                // The added comma gives the last member an end too. "3,5" becomes "3,5,", with
                // commas at 1 and 3, so the pieces start at 0 and 2 and the search from 4 finds
                // nothing.
                std::string list = w[3] + ",";
                size_t from = 0;
                for (size_t comma = list.find(','); comma != std::string::npos; comma = list.find(',', from))
                {
                    // Skips empty pieces, so "3,,5" still gives two members.
                    if (comma > from)
                        logical.members.push_back(static_cast<uint16_t>(Number(list.substr(from, comma - from))));
                    from = comma + 1;
                }
            }
            model.logicals.push_back(logical);
        }
        else if (verb == "ldcount" && w.size() >= 3)
            model.logicalCounts.push_back({static_cast<uint32_t>(Number(w[1])), Number(w[2])});
        else if (verb == "membercount" && w.size() >= 4)
        {
            // Changes only logical drives already read, so membercount has to follow its ld
            // statement. If it is repeated, the last one wins, unlike the other per-controller
            // counts, where OverriddenCount takes the first.
            for (LogicalDrive& logical : model.logicals)
                if (logical.controller == Number(w[1]) && logical.id == Number(w[2]))
                    logical.memberCount = Number(w[3]);
        }
        else if (verb == "osmap" && w.size() >= 4)
            model.map.push_back({static_cast<uint32_t>(Number(w[1])), static_cast<int32_t>(Number(w[2])),
                                 Unescape(w[3])});
        else if (verb == "mapcount" && w.size() >= 3)
            model.mapCounts.push_back({static_cast<uint32_t>(Number(w[1])), Number(w[2])});
    }
    return model;
}

// ---- Byte helpers ----

uint16_t Get16(const uint8_t* p, size_t offset)
{
    return static_cast<uint16_t>(p[offset] | (p[offset + 1] << 8));
}

// Little-endian read from bytes, independent of alignment. Each byte is widened to unsigned before
// shifting, because a high byte of 80h or more would otherwise be shifted into the sign bit of an
// int.
uint32_t Get32(const uint8_t* p, size_t offset)
{
    return static_cast<uint32_t>(p[offset]) | (static_cast<uint32_t>(p[offset + 1]) << 8) |
           (static_cast<uint32_t>(p[offset + 2]) << 16) | (static_cast<uint32_t>(p[offset + 3]) << 24);
}

void Put16(uint8_t* p, size_t offset, uint32_t value)
{
    p[offset] = static_cast<uint8_t>(value);
    p[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* p, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// SCSI parameter data is big-endian, unlike the library's own fields: 512 is stored as 00 00 02
// 00.
void PutBig32(uint8_t* p, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Tests the half-open range from..to, so an empty range counts as zero.
bool AllZero(const uint8_t* p, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

// ---- The requests ----

struct Request
{
    uint8_t commandClass;
    uint8_t code;
    uint32_t controller;
    uint16_t device;
    uint8_t logical;
    uint32_t length;
    uint8_t* buffer;
};

// What the library answers for a pass-through whose time-out ran out before the drive answered.
constexpr long TimedOutResult = 0x103;

// Outcome of one request. A non-empty bad text marks a contract violation, and Process then
// replaces whatever result was set with -99.
struct Answer
{
    long result = 0;
    std::string bad;
};

// Gives the first override for the controller, or the real count if there is none. A negative
// override is passed through, so callers that store it as 32 bits report a huge count: -1 becomes
// FFFFFFFFh.
long OverriddenCount(const std::vector<CountOverride>& overrides, uint32_t controller, long count)
{
    for (const CountOverride& o : overrides)
        if (o.controller == controller)
            return o.count;
    return count;
}

// The pointer refers into model.drives, so it holds only while that vector is unchanged and the
// model lives. With duplicate ids the first drive wins; no match gives null.
PhysicalDrive* FindDrive(Model& model, uint32_t controller, uint32_t id)
{
    for (PhysicalDrive& drive : model.drives)
        if (drive.controller == controller && drive.id == id)
            return &drive;
    return nullptr;
}

// Shared check for replies of a fixed size. The length is compared first, so the scan for zeros
// covers only bytes the caller declared. Handlers rely on the zeros: they write only the fields
// they fill.
bool RequireZeroedBuffer(const Request& r, uint32_t size, Answer& answer)
{
    if (r.buffer == nullptr || r.length != size)
    {
        answer.bad = "buffer length " + std::to_string(r.length) + " expected " + std::to_string(size);
        return false;
    }
    if (!AllZero(r.buffer, 0, size))
    {
        answer.bad = "buffer not zero-filled";
        return false;
    }
    return true;
}

// The reply is a 16-bit count, then up to 16 controller ids of 4 bytes from offset 4, hence 4 + 16
// * 4 = 68. Unlike the other lists it also accepts a larger buffer.
void ControllerList(Model& model, const Request& r, Answer& answer)
{
    if (r.buffer == nullptr || r.length < 68 || !AllZero(r.buffer, 0, 68))
    {
        answer.bad = "controller list buffer";
        return;
    }
    // The count is not capped at 16: with 20 scripted controllers it reports 20 while only the
    // first 16 ids are written.
    const long count = model.controllerCount >= 0 ? model.controllerCount : static_cast<long>(model.controllers.size());
    Put16(r.buffer, 0, static_cast<uint32_t>(count));
    for (size_t i = 0; i < model.controllers.size() && i < 16; ++i)
        Put32(r.buffer, 4 + 4 * i, model.controllers[i]);
}

// The reply is an 8-byte header and room for 256 entries of 24 bytes: 8 + 256 * 24 = 6152. The
// count sits at offset 4, not at 0 as in the logical list.
void PhysicalList(Model& model, const Request& r, Answer& answer)
{
    if (!RequireZeroedBuffer(r, 6152, answer))
        return;
    uint32_t n = 0;
    for (const PhysicalDrive& drive : model.drives)
    {
        // Drives of other controllers are skipped without using up a slot, so the entries of this
        // controller stay contiguous.
        if (drive.controller != r.controller || n >= 256)
            continue;
        uint8_t* entry = r.buffer + 8 + 24 * n;
        Put16(entry, 0, drive.id);
        entry[6] = drive.excluded ? 1 : 0;
        ++n;
    }
    Put32(r.buffer, 0, 0xDEADBEEF); // not part of the contract: callers must not read it
    Put32(r.buffer, 4, static_cast<uint32_t>(OverriddenCount(model.physicalCounts, r.controller, n)));
}

// The reply is an 8-byte header with the count at offset 0, then 64 slots of 16 bytes: 8 + 64 * 16
// = 1032. Only the low byte of each id is stored, matching the one-byte logical field of the
// request.
void LogicalList(Model& model, const Request& r, Answer& answer)
{
    if (!RequireZeroedBuffer(r, 1032, answer))
        return;
    uint32_t n = 0;
    for (const LogicalDrive& logical : model.logicals)
    {
        if (logical.controller != r.controller || n >= 64)
            continue;
        r.buffer[8 + 16 * n] = static_cast<uint8_t>(logical.id);
        ++n;
    }
    Put32(r.buffer, 0, static_cast<uint32_t>(OverriddenCount(model.logicalCounts, r.controller, n)));
}

// Answers for the first logical drive with the requested controller and id: a 32-bit count, then
// up to 256 member ids of two bytes, so 4 + 256 * 2 = 516.
void LogicalMembers(Model& model, const Request& r, Answer& answer)
{
    if (!RequireZeroedBuffer(r, 516, answer))
        return;
    for (const LogicalDrive& logical : model.logicals)
    {
        if (logical.controller != r.controller || logical.id != r.logical)
            continue;
        size_t n = 0;
        for (; n < logical.members.size() && n < 256; ++n)
            Put16(r.buffer, 4 + 2 * n, logical.members[n]);
        Put32(r.buffer, 0, static_cast<uint32_t>(logical.memberCount >= 0 ? logical.memberCount : static_cast<long>(n)));
        // Leaving here keeps the result at 0; only a search that matched nothing reaches the error
        // below, with the buffer still untouched.
        return;
    }
    answer.result = 0x200; // no such logical drive
}

// The reply is a 32-bit count and 256 entries of 36 bytes: 4 + 256 * 36 = 9220. Each entry holds
// the logical id at offset 0 and the name at offset 16.
void LogicalOsMap(Model& model, const Request& r, Answer& answer)
{
    if (!RequireZeroedBuffer(r, 9220, answer))
        return;
    uint32_t n = 0;
    for (const MapEntry& entry : model.map)
    {
        if (entry.controller != r.controller || n >= 256)
            continue;
        uint8_t* e = r.buffer + 4 + 36 * n;
        Put32(e, 0, static_cast<uint32_t>(entry.logical));
        // A shorter name is followed by the zeros already in the buffer. A name of 16 bytes or
        // more fills the field and has no terminator.
        std::memcpy(e + 16, entry.name.data(), entry.name.size() < 16 ? entry.name.size() : 16);
        ++n;
    }
    Put32(r.buffer, 0, static_cast<uint32_t>(OverriddenCount(model.mapCounts, r.controller, n)));
}

// ATA IDENTIFY DEVICE text: two characters per word, the first in the high byte.
void PutAtaText(uint8_t* page, int word, int words, const std::string& text)
{
    for (int i = 0; i < words * 2; ++i)
    {
        const char c = i < static_cast<int>(text.size()) ? text[i] : ' ';
        // The exclusive-or swaps the two bytes of each word. For word 10, character 0 goes to byte
        // 21 and character 1 to byte 20. Short text is padded with blanks, long text is cut.
        page[2 * word + (i ^ 1)] = static_cast<uint8_t>(c);
    }
}

void PutWord(uint8_t* page, int word, uint32_t value)
{
    Put16(page, 2 * word, value & 0xFFFF);
}

// Builds the 512-byte IDENTIFY DEVICE page from the scripted identity, capacity and erase times.
void IdentifyPage(const PhysicalDrive& drive, uint8_t* page)
{
    std::memset(page, 0, 512);
    PutWord(page, 0, 0x0040);
    PutAtaText(page, 10, 10, drive.serial);
    PutAtaText(page, 23, 4, drive.firmware);
    PutAtaText(page, 27, 20, drive.model);
    PutWord(page, 49, 0x0300);
    // The script gives the highest address, the page holds a count. The default 1FFFFFh gives
    // 200000h sectors, so word 60 is 0000h and word 61 is 0020h.
    const uint64_t sectors = drive.maxLba + 1;
    // The 28-bit count saturates at 0FFFFFFFh; larger capacities show only in words 100 to 103
    // below.
    const uint32_t sectors28 = sectors > 0x0FFFFFFF ? 0x0FFFFFFF : static_cast<uint32_t>(sectors);
    PutWord(page, 60, sectors28 & 0xFFFF);
    PutWord(page, 61, sectors28 >> 16);
    PutWord(page, 80, 0x07F0);
    PutWord(page, 83, 0x4400);
    PutWord(page, 86, 0x0400);
    PutWord(page, 89, drive.eraseWord);
    PutWord(page, 90, drive.enhancedWord);
    for (int i = 0; i < 4; ++i)
        PutWord(page, 100 + i, static_cast<uint32_t>(sectors >> (16 * i)) & 0xFFFF);
    PutWord(page, 106, 0x4000);
    PutWord(page, 217, 0x0001);
    // Signature byte announcing that a checksum follows. It has to be set before the summing loop,
    // which includes it.
    page[510] = 0xA5;
    uint8_t sum = 0;
    for (int i = 0; i < 511; ++i)
        sum = static_cast<uint8_t>(sum + page[i]);
    // Makes all 512 bytes add up to zero modulo 256: if the first 511 sum to 3Ch, this byte is
    // C4h.
    page[511] = static_cast<uint8_t>(-sum);
}

// Checks the frame, plays the drive's part for one ATA command and writes the reply into the same
// frame. The header takes 60 bytes: command FIS from offset 8, FIS length at 32, data length at
// 36, reply FIS from 40; data follows.
void SataPassThrough(PhysicalDrive& drive, const Request& r, Answer& answer)
{
    uint8_t* f = r.buffer;
    // The minimum length is tested first, so the reads stay within the header and r.length - 60
    // cannot wrap. The reply FIS area must arrive as zeros, so a caller cannot mistake its own
    // leftovers for an answer.
    if (f == nullptr || r.length < 60 || Get32(f, 36) != r.length - 60 || Get32(f, 32) != 20 || f[8] != 0x27 ||
        f[9] != 0x80 || !AllZero(f, 22, 32) || !AllZero(f, 40, 60) || f[0] != (drive.id & 0xFF))
    {
        answer.bad = "SATA frame";
        return;
    }
    // Process has already turned away mute drives, so this is a SCSI drive addressed with a SATA
    // frame.
    if (drive.kind != 1)
    {
        answer.result = 0x102; // not a SATA device
        return;
    }
    const uint8_t command = f[10];
    const uint8_t direction = f[1];
    // The unset value -1 never equals a command byte. Returning before anything is written leaves
    // the frame as the caller sent it.
    if (command == drive.timedOutCommand)
    {
        answer.result = TimedOutResult;
        return;
    }
    const uint32_t room = r.length - 60;
    uint8_t status = static_cast<uint8_t>(drive.status);
    uint8_t error = static_cast<uint8_t>(drive.error);
    uint64_t lba = 0;
    bool returnLba = false;
    uint16_t count = 0;
    uint32_t produced = 0;
    switch (command)
    {
    case 0x00: // NOP
        // NOP has its own registers because an ATA drive always aborts it. A script that changes
        // status or error therefore leaves the NOP answer alone.
        status = static_cast<uint8_t>(drive.nopStatus);
        error = static_cast<uint8_t>(drive.nopError);
        break;
    case 0xEC: // IDENTIFY DEVICE
        // A wrong direction or too little room is answered as an aborted command, overriding the
        // scripted registers. The room check also keeps the 512-byte page inside the caller's
        // buffer.
        if (direction != 2 || room < 512)
        {
            status = 0x51;
            error = 0x04;
            break;
        }
        IdentifyPage(drive, f + 60);
        produced = 512;
        break;
    case 0x27: // READ NATIVE MAX ADDRESS EXT
        lba = drive.maxLba;
        returnLba = true;
        break;
    case 0xE5: // CHECK POWER MODE
        // In the CHECK POWER MODE answer, a count of FFh means active or idle, so the drive never
        // appears to be in standby.
        count = 0xFF;
        break;
    case 0x20:
    case 0x24:
    case 0x25:
    case 0xC8: // reads: a pattern the tests can recognise
        if (direction != 2)
        {
            status = 0x51;
            error = 0x04;
            break;
        }
        // Fills the whole data area, whatever sector count was asked for. The bytes run A5h, A4h,
        // A7h, A6h and repeat every 256, since only the low byte of i survives.
        for (uint32_t i = 0; i < room; ++i)
            f[60 + i] = static_cast<uint8_t>(0xA5 ^ i);
        produced = room;
        break;
    case 0x30:
    case 0x34:
    case 0x35:
    case 0xCA: // writes
        break;
    case 0xE0: // STANDBY IMMEDIATE
    case 0xF1: // the security feature set: SET PASSWORD, UNLOCK, ERASE PREPARE, ERASE UNIT,
    case 0xF2: // DISABLE PASSWORD
    case 0xF3:
    case 0xF4:
    case 0xF6:
        // These commands only report the scripted status. The model is rebuilt for each call, so
        // no password, lock or erase state carries over to the next command.
        break;
    default:
        status = 0x51;
        error = 0x04;
        break;
    }
    f[40] = 0x34;
    f[42] = status;
    f[43] = error;
    f[47] = f[15];
    if (returnLba)
    {
        // The address bytes are not contiguous: offset 47 between them is the device register. For
        // 1FFFFFh, offsets 44 to 46 get FFh, FFh, 1Fh and 48 to 50 get zero.
        const uint32_t offsets[6] = {44, 45, 46, 48, 49, 50};
        for (int i = 0; i < 6; ++i)
            f[offsets[i]] = static_cast<uint8_t>(lba >> (8 * i));
    }
    f[52] = static_cast<uint8_t>(count);
    f[53] = static_cast<uint8_t>(count >> 8);
    // For data-in the length field becomes the bytes actually produced, 0 for an aborted read.
    // Otherwise it keeps the requested length.
    if (direction == 2)
        Put32(f, 36, produced);
    // The forced lengths come last so that they replace the computed ones. They change only the
    // fields, not the data already written.
    if (drive.dataLength >= 0)
        Put32(f, 36, static_cast<uint32_t>(drive.dataLength));
    if (drive.fisLength >= 0)
        Put32(f, 32, static_cast<uint32_t>(drive.fisLength));
    // NOP keeps result 0. For other commands a failing result comes with a fully written reply
    // frame, unlike a time-out.
    if (command != 0x00)
        answer.result = drive.result;
}

// Writes 18 bytes of fixed-format sense. Byte 7 counts what follows it: 18 - 8 = 10.
void PutFixedSense(uint8_t* sense, uint8_t key, uint8_t asc)
{
    std::memset(sense, 0, 18);
    sense[0] = 0x70;
    sense[2] = key;
    sense[7] = 10;
    sense[12] = asc;
}

// Plain blank-padded text for SCSI fields, without the byte swap of PutAtaText.
void PutText(uint8_t* p, size_t length, const std::string& text)
{
    for (size_t i = 0; i < length; ++i)
        p[i] = static_cast<uint8_t>(i < text.size() ? text[i] : ' ');
}

// SCSI counterpart of SataPassThrough. The header takes 64 bytes: direction at 4, CDB length at
// 11, CDB from 12, 32 sense bytes from 28, data length at 60; data follows.
void ScsiPassThrough(PhysicalDrive& drive, const Request& r, Answer& answer)
{
    uint8_t* f = r.buffer;
    // The CDB length is limited to 1..16 before it is used as an offset. The zero check from 12 +
    // f[11] to 60 covers both the unused CDB bytes and the sense area: for a 6-byte CDB it starts
    // at 18.
    if (f == nullptr || r.length < 64 || Get32(f, 60) != r.length - 64 || f[2] != 1 || f[3] != 0 || f[11] == 0 ||
        f[11] > 16 || Get16(f, 0) != (drive.id & 0xFF) || !AllZero(f, 5, 8) || f[10] != 0 ||
        !AllZero(f, 12 + f[11], 60))
    {
        answer.bad = "SCSI frame";
        return;
    }
    if (drive.kind != 2)
    {
        answer.result = 0x102; // not a SCSI device
        return;
    }
    const uint8_t* cdb = f + 12;
    uint8_t* sense = f + 28;
    uint8_t* data = f + 64;
    const uint32_t room = r.length - 64;
    const bool dataIn = f[4] == 2;
    // The answer is built here first, so that it can be cut to the allocation length and the data
    // room before anything reaches the caller's buffer.
    uint8_t reply[512] = {};
    uint32_t produced = 0;
    bool knownCommand = true;
    switch (cdb[0])
    {
    case 0x00: // TEST UNIT READY
        break;
    case 0x03: // REQUEST SENSE
        PutFixedSense(reply, 0, 0);
        produced = cdb[4] < 18 ? cdb[4] : 18;
        break;
    case 0x12: // INQUIRY
    {
        const uint32_t allocation = static_cast<uint32_t>((cdb[3] << 8) | cdb[4]);
        // This bit asks for a vital product data page instead of the standard data. Only page 80h
        // (serial number) and page 00h, which lists the two, exist; others are refused like an
        // unknown command.
        if (cdb[1] & 1)
        {
            if (cdb[2] == 0x80)
            {
                reply[1] = 0x80;
                reply[3] = static_cast<uint8_t>(drive.serial.size());
                std::memcpy(reply + 4, drive.serial.data(), drive.serial.size());
                produced = 4 + static_cast<uint32_t>(drive.serial.size());
            }
            else if (cdb[2] == 0x00)
            {
                reply[3] = 2;
                reply[4] = 0x00;
                reply[5] = 0x80;
                produced = 6;
            }
            else
            {
                knownCommand = false;
            }
        }
        else
        {
            reply[2] = 6;
            reply[3] = 2;
            // Additional length counts the bytes after this one: 36 - 5 = 31.
            reply[4] = 31;
            PutText(reply + 8, 8, "VEXEL");
            PutText(reply + 16, 16, drive.model);
            PutText(reply + 32, 4, drive.firmware);
            produced = 36;
        }
        // An allocation length below the full answer shortens it without an error: 10 returns the
        // first 10 of 36 bytes.
        if (produced > allocation)
            produced = allocation;
        break;
    }
    case 0x25: // READ CAPACITY (10)
        // Returns the highest address, not the number of blocks. FFFFFFFFh tells the caller that
        // the capacity needs READ CAPACITY (16).
        PutBig32(reply, 0, drive.maxLba > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(drive.maxLba));
        PutBig32(reply, 4, 512);
        produced = 8;
        break;
    case 0x9E: // READ CAPACITY (16)
        PutBig32(reply, 0, static_cast<uint32_t>(drive.maxLba >> 32));
        PutBig32(reply, 4, static_cast<uint32_t>(drive.maxLba));
        PutBig32(reply, 8, 512);
        produced = 32;
        break;
    default:
        knownCommand = false;
        break;
    }
    // Illegal request, invalid command operation code. The refusal shows only in the sense bytes;
    // the library result is not changed by it.
    if (!knownCommand)
        PutFixedSense(sense, 0x05, 0x20);
    // Touches the sense area of the frame, not the sense data the command returns in the data
    // area. Scripted sense does not apply to this command.
    if (cdb[0] == 0x03)
        sense[0] = static_cast<uint8_t>(drive.requestSenseByte0);
    else if (drive.hasSense)
    {
        // Scripted sense replaces the refusal written above as a whole, so no byte of it remains
        // when the script gives fewer than 32 bytes.
        std::memset(sense, 0, 32);
        if (!drive.sense.empty())
            std::memcpy(sense, drive.sense.data(), drive.sense.size() < 32 ? drive.sense.size() : 32);
    }
    // Without data-in the data area and length field stay as sent, even when the command had an
    // answer.
    if (dataIn)
    {
        if (produced > room)
            produced = room;
        std::memcpy(data, reply, produced);
        Put32(f, 60, produced);
    }
    if (drive.dataLength >= 0)
        Put32(f, 60, static_cast<uint32_t>(drive.dataLength));
    if (cdb[0] != 0x03)
        answer.result = drive.result;
}

// Routes one request to its handler and settles the final result.
Answer Process(Model& model, const Request& r)
{
    Answer answer;
    // Fail rules come before all contract checks, so a malformed request that matches one gets the
    // scripted result and is not marked BAD. The first matching rule wins.
    for (const FailRule& rule : model.failures)
    {
        if (rule.commandClass == r.commandClass && rule.code == r.code &&
            (rule.controller < 0 || rule.controller == r.controller) && (rule.device < 0 || rule.device == r.device))
        {
            answer.result = rule.result;
            return answer;
        }
    }
    // Class in the high byte, code in the low byte: class 3, code 0Bh gives 030Bh.
    const auto key = (r.commandClass << 8) | r.code;
    switch (key)
    {
    case 0x0000: // self-test
        if (!RequireZeroedBuffer(r, 68, answer))
            break;
        answer.result = model.selfTest;
        break;
    case 0x0003:
        ControllerList(model, r, answer);
        break;
    case 0x0009: // shutdown
        if (r.buffer != nullptr || r.length != 0)
            answer.bad = "shutdown with a buffer";
        answer.result = model.shutdown;
        break;
    case 0x0104:
        PhysicalList(model, r, answer);
        break;
    case 0x010C:
        LogicalOsMap(model, r, answer);
        break;
    case 0x010D:
        LogicalList(model, r, answer);
        break;
    case 0x030B:
        LogicalMembers(model, r, answer);
        break;
    case 0x0600:
    case 0x0602:
    {
        // Both pass-through codes share the lookup. A missing or mute drive is answered here,
        // before the frame is examined, so frame errors are reported only for drives that respond.
        PhysicalDrive* drive = FindDrive(model, r.controller, r.device);
        if (drive == nullptr)
        {
            answer.result = 0x100; // no such device
            break;
        }
        if (drive->kind == 0)
        {
            answer.result = 0x101; // the device does not answer
            break;
        }
        if (r.code == 0x02)
            SataPassThrough(*drive, r, answer);
        else
            ScsiPassThrough(*drive, r, answer);
        break;
    }
    default:
        answer.result = 0x1FF; // unknown request
        break;
    }
    // A contract violation outranks any result set on the way, such as the scripted shutdown
    // result.
    if (!answer.bad.empty())
        answer.result = -99;
    return answer;
}

// A null buffer gives an empty string; otherwise each of the first 8192 bytes becomes two digits.
std::string Hex(const uint8_t* p, uint32_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    if (p == nullptr)
        return text;
    const uint32_t shown = length < 8192 ? length : 8192;
    text.reserve(shown * 2);
    for (uint32_t i = 0; i < shown; ++i)
    {
        text += digits[p[i] >> 4];
        text += digits[p[i] & 15];
    }
    return text;
}

// Opens, appends and closes on each call, so a test can read complete lines between calls. If the
// file cannot be opened the line is dropped and the request's result is unaffected.
void Log(const Request& r, const Answer& answer, const std::string& input)
{
    const char* path = std::getenv("LSI_STUB_LOG");
    if (path == nullptr || *path == '\0')
        return;
    FILE* file = std::fopen(path, "a");
    if (file == nullptr)
        return;
    std::fprintf(file, "%u %u %u %u %u %u %ld%s%s in=%s\n", r.commandClass, r.code, r.controller, r.device, r.logical,
                 r.length, answer.result, answer.bad.empty() ? "" : " BAD:", answer.bad.c_str(), input.c_str());
    std::fclose(file);
}

} // namespace

// Decodes the request block, checks it, runs it against a fresh model and logs it. A null block
// answers -98 and is not logged, as there is nothing to decode.
extern "C" __attribute__((visibility("default"))) int ProcessLibCommand(void* requestBlock)
{
    if (requestBlock == nullptr)
        return -98;
    const auto* block = static_cast<const uint8_t*>(requestBlock);
    Request r{};
    r.commandClass = block[0];
    r.code = block[1];
    r.controller = Get32(block, 4);
    r.device = Get16(block, 8);
    r.logical = block[10];
    r.length = Get32(block, 28);
    // The buffer address is a 64-bit little-endian field at offset 32, put together bytewise so
    // that the block needs no alignment.
    uint64_t address = 0;
    for (int i = 0; i < 8; ++i)
        address |= static_cast<uint64_t>(block[32 + i]) << (8 * i);
    r.buffer = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));

    Model model = ReadModel();
    // Has to be taken before Process, which writes the reply over the same buffer.
    const std::string input = Hex(r.buffer, r.length);
    Answer answer;
    // Bytes 2, 3 and 11 to 27 are the reserved ones. A request refused here or just below never
    // reaches Process, so fail rules do not apply to it.
    if (block[2] != 0 || block[3] != 0 || !AllZero(block, 11, 28))
    {
        answer.bad = "reserved request bytes";
        answer.result = -99;
    }
    else if ((r.buffer == nullptr) != (r.length == 0))
    {
        answer.bad = "buffer and length disagree";
        answer.result = -99;
    }
    else
    {
        answer = Process(model, r);
    }
    Log(r, answer, input);
    return static_cast<int>(answer.result);
}
