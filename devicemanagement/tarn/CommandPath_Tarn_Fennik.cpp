/*
 * Runs Tarn firmware commands against a simulator process, using text files in a work folder as
 * mailboxes. SendOpcodeCore merges the command block with the caller's payload, starts the
 * simulator when it is not running, and lets ExchangeMailbox append a request line and wait for
 * the status line that answers it. The process object holds the work folder, the folder texts and
 * the mailbox counts for all paths, so an answer lost on one path makes the next command restart
 * the simulator. Requests and answers are paired purely by counting lines.
 */
#include "devicemanagement/tarn/CommandPath_Tarn_Fennik.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <utility>
#include <vector>

#include "core/FileSystem.h"
#include "core/Logger.h"
#include "core/PrintableText.h"
#include "core/Status.h"
#include "core/StringConversions.h"
#include "devicemanagement/commands/CPType.h"
#include "devicemanagement/tarn/TarnSimulatorProcess.h"
#include "devicemanagement/tarn/TarnTrustedFiles.h"

namespace DeviceManagement
{

namespace
{

constexpr const char* kFile = "CommandPath_Tarn_Fennik";

struct MailboxInterface
{
    uint8_t selector;
    const char* requestFile;
    const char* statusFile;
};

// The position of a row also selects its line counts in the process object: selector 4 is row 2,
// so a reordering here changes which counts an interface uses.
constexpr MailboxInterface kInterfaces[] = {
    {1, "smbus_mailbox.txt", "smbus_mailbox_status.txt"},
    {2, "smm_mailbox.txt", "smm_mailbox_status.txt"},
    {4, "host_mailbox.txt", "host_mailbox_status.txt"},
    {8, "media_management.txt", "media_management_status.txt"},
};

// Emptied, in this order, whenever the simulator is started.
constexpr const char* kWorkFiles[] = {
    "host_mailbox.txt", "host_mailbox_status.txt", "smbus_mailbox.txt", "smbus_mailbox_status.txt",
    "media_management.txt", "media_management_status.txt", "smm_mailbox.txt", "smm_mailbox_status.txt",
    "irq_set.txt", "irq_set_status.txt", "run.txt",
};

// Names inside the configurations folder, each passed to the simulator after its own -lua option
// in this order.
constexpr const char* kLuaScripts[] = {
    "msc_csr.lua", "trevv_training.lua", "bootloader.lua", "thermal_management.lua", "media_management.lua",
    "timers.lua", "uart.lua", "i2c.lua", "gpio.lua", "mailbox.lua", "scratch.lua", "refresh_engine.lua",
    "pw_ras.lua", "zeph_bc.lua", "spi.lua", "drng.lua", "interrupt_gen.lua", "unified_fw_engine.lua",
    "power_management.lua", "host_alert.lua", "sunit.lua", "pcsclr_pmu.lua", "memoryhealth_Info.lua",
    "dnunit.lua", "daunit.lua", "throttling_engine.lua",
};

// StartSimulator takes the simulator as ready once this text shows up in run.txt.
constexpr const char* kInitLine = "Task_Dfx Init";
// Makes 32 words of 8 bytes in each request line, whatever the length of the caller's payload.
constexpr size_t kRequestPayloadBytes = 256;
// Status lines: tokens 20 to 35 (from 1) hold the 16 response words.
constexpr size_t kFirstResponseToken = 19;

TarnSimulatorProcess& Process()
{
    return TarnSimulatorProcess::Instance();
}

// On a match also gives the row number; for an unknown selector `row` keeps its value.
const MailboxInterface* FindInterface(uint8_t selector, size_t* row)
{
    for (size_t i = 0; i < sizeof(kInterfaces) / sizeof(kInterfaces[0]); ++i)
    {
        if (kInterfaces[i].selector == selector)
        {
            *row = i;
            return &kInterfaces[i];
        }
    }
    return nullptr;
}

void Say(const std::string& message)
{
    std::cout << message << std::endl;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The length is tested first, so a text too short for the prefix is never indexed past its end.
bool HasHexPrefix(const std::string& text, size_t at)
{
    return text.size() >= at + 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X');
}

// Tokens split at single blanks: two blanks in a row make an empty token.
std::vector<std::string> Tokens(const std::string& line)
{
    // Empty tokens are kept because the fields are found by position: "a", two blanks and "b" give
    // three tokens, and "b" stays the third. An empty line gives one empty token.
    std::vector<std::string> tokens;
    size_t start = 0;
    while (true)
    {
        const size_t blank = line.find(' ', start);
        if (blank == std::string::npos)
        {
            tokens.push_back(line.substr(start));
            return tokens;
        }
        tokens.push_back(line.substr(start, blank - start));
        start = blank + 1;
    }
}

// One response word: an optional "0x", then up to 16 hex digits.
uint64_t ReadWord(const std::string& token)
{
    const size_t from = HasHexPrefix(token, 0) ? 2 : 0;
    uint64_t value = 0;
    // Stops at the first character that is no hex digit, so "0x1fz9" reads as 1Fh. The limit of 16
    // digits keeps the shifts within 64 bits.
    for (size_t i = from; i < token.size() && i < from + 16; ++i)
    {
        const int digit = HexDigit(token[i]);
        if (digit < 0)
            break;
        value = (value << 4) | static_cast<uint64_t>(digit);
    }
    return value;
}

// False can mean that nothing was written or only part of the line, so the caller has to treat the
// file as possibly holding a torn line.
bool AppendLine(const TarnWorkDirectory& work, const std::string& name, const std::string& line)
{
    const int fd = work.OpenFile(name, O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0)
        return false;
    const bool written = WriteAllBytes(fd, reinterpret_cast<const uint8_t*>(line.data()), line.size());
    close(fd);
    return written;
}

} // namespace

CommandPath_Tarn_Fennik::CommandPath_Tarn_Fennik(const std::string& devicePath)
{
    // The simulator's device name is no node: nothing is opened.
    SetDevicePath(devicePath);
    SetType(CPType::Tarn);
    SetName("Tarn");
    // Tells the shared process object that one more path exists; the destructor takes it back.
    // Clone goes through this constructor too, so copies are counted as well.
    Process().PathCreated();
}

CommandPath_Tarn_Fennik::~CommandPath_Tarn_Fennik()
{
    Process().PathDestroyed();
}

// The simulator is not started here but by the first SendOpcodeCore.
int32_t CommandPath_Tarn_Fennik::Open()
{
    return Status::Success;
}

int32_t CommandPath_Tarn_Fennik::SendOpcodeCore(void* command, uint8_t, void*, uint8_t, uint8_t, DataBuffer data)
{
    // Only the data buffer comes with a length to test. The command pointer must lead to a whole
    // writable record, since one is read from it and written back to it.
    if (command == nullptr || !data.IsValid() || data.Data() == nullptr || data.Length() < sizeof(TarnCommandRecord))
        return Status::BufferTooSmall;

    // The records are copied whole, never used in place: neither pointer need be aligned.
    TarnCommandRecord record;
    TarnCommandRecord caller;
    std::memcpy(&record, command, sizeof(record));
    std::memcpy(&caller, data.Data(), sizeof(caller));
    // Selector, opcode and sub-opcode come from the command block, and only the request payload
    // comes from the caller's record.
    record.InputLength = caller.InputLength;
    record.InputData = caller.InputData;

    TarnSimulatorProcess& process = Process();
    if (process.IsStarted() && process.IsAnswerLost())
    {
        // Waiting on from there could only time out again, or pair wrongly: start afresh.
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogDebug,
                    "The simulator left a request without its answer: it is started again.");
        process.Stop();
    }
    if (!process.IsStarted())
    {
        if (!StartSimulator())
        {
            // Reported in the command block only; the caller's data record stays as it was, unlike
            // after an exchange.
            record.Status = 1;
            std::memcpy(command, &record, sizeof(record));
            Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogDebug,
                        "Error when starting fennik simulator, SendOpCodeCore failed!");
            return Status::SimulatorStartFailed;
        }
        process.SetStarted(true);
    }

    // Both records get the outcome, even when the exchange did not run. After a success they hold
    // the same OutputData pointer, so the buffer must be released through one of them only.
    const int32_t status = ExchangeMailbox(record);
    std::memcpy(command, &record, sizeof(record));
    std::memcpy(data.Data(), &record, sizeof(record));
    return status;
}

bool CommandPath_Tarn_Fennik::TestDevice()
{
    // The environment is not consulted in this method; PrepareWorkDirectory does that when it
    // finds the text empty.
    const std::string root = GetRootText();
    if (root.empty())
        return false;
    for (const char* entry : {"", "/build-common", "/build-mird-newlib", "/build-fktools", "/sysroot-mird-newlib"})
    {
        struct stat status
        {
        };
        // lstat does not follow a link at the end of the path, so what counts is that the entry
        // exists, not what kind it is.
        if (lstat((root + entry).c_str(), &status) != 0)
            return false;
    }
    return true;
}

CommandPath* CommandPath_Tarn_Fennik::Clone() const
{
    auto* clone = new CommandPath_Tarn_Fennik(GetDevicePath());
    CopyIdentityTo(*clone);
    return clone;
}

// Settles the home and root folders, opens the work folder, checks the configurations in it and
// empties the work files, in that order, because each step needs the one before. The first failure
// ends it with a message on standard output.
bool CommandPath_Tarn_Fennik::PrepareWorkDirectory()
{
    TarnSimulatorProcess& process = Process();
    // An empty text is as good as none: it would put the work folder at "/tmp" itself.
    if (process.GetHomeText().empty())
    {
        // The environment is read only while no text is set. The value is then kept, so later
        // starts use the same folder, and one given through SetHomeText goes first.
        const std::string home = TarnSimulatorProcess::EnvironmentText("HOME");
        if (home.empty())
        {
            Say("Can't get home directory");
            return false;
        }
        process.SetHomeText(home);
    }
    if (process.GetRootText().empty())
    {
        const std::string root = TarnSimulatorProcess::EnvironmentText("MIRD_TOP");
        if (root.empty())
        {
            Say("Can't get fkcas directory");
            return false;
        }
        process.SetRootText(root);
    }

    TarnWorkDirectory& work = process.GetWorkDirectory();
    std::string why;
    if (!work.Open(process.GetHomeText(), why))
    {
        Say("The simulator is not started: " + PrintableText(why) + ".");
        return false;
    }
    // What the simulator reads from there, by name, after this check.
    if (!TarnTrustedFiles::CheckConfigurations(work.GetResolvedPath(), why))
    {
        Say("The simulator is not started: " + PrintableText(why) + ".");
        return false;
    }
    for (const char* name : kWorkFiles)
    {
        if (!work.CreateEmptyFile(name))
        {
            Say("The simulator is not started: " + PrintableText(work.GetPath()) + "/" + name + " cannot be made: " +
                std::strerror(errno) + ".");
            return false;
        }
    }
    // The mailbox files start empty: no request is counted, no answer owed.
    process.ClearMailboxCounts();
    return true;
}

bool CommandPath_Tarn_Fennik::StartSimulator()
{
    TarnSimulatorProcess& process = Process();
    if (!PrepareWorkDirectory())
    {
        Logger::Log(kFile, __LINE__, "StartSimulator", LogDebug, "Errors during simulator initialization!");
        return false;
    }
    TarnWorkDirectory& work = process.GetWorkDirectory();

    // Both ways to fail, opening and checking, leave their reason here and end with a descriptor
    // of -1, so one report below serves them.
    std::string why;
    int executable = process.OpenExecutable(why);
    // A script's interpreter, an ELF program's loader and library folders are found again by
    // name when the child starts.
    if (executable >= 0 && !TarnTrustedFiles::CheckProgram(executable, work.GetResolvedPath(), why))
    {
        close(executable);
        executable = -1;
    }
    if (executable < 0)
    {
        Say("The simulator is not started: " + PrintableText(why) + ".");
        Logger::Log(kFile, __LINE__, "StartSimulator", LogError,
                    "The simulator is not started: " + PrintableText(why) + ".");
        return false;
    }

    // The chain stops at the first failure. Both files get their size before their contents are
    // written.
    const bool imagesReady = work.SetFileSize("zeph.bin", TarnWorkDirectory::ZephImageSize) &&
                             work.SetFileSize("spi.bin", TarnWorkDirectory::SpiImageSize) &&
                             work.FillSpiImage(0x100, 256, 0) && work.PrepareZephImage();
    // Receives the simulator's output, which is read back below for the init line. Truncating it
    // keeps the line of an earlier run from passing for this one's.
    const int output = imagesReady ? work.OpenFile("run.txt", O_WRONLY | O_CREAT | O_TRUNC) : -1;
    if (output < 0)
    {
        // Launch has not been reached, so the executable's descriptor must be closed on this way
        // out.
        close(executable);
        Say("The simulator is not started: its memory images or run.txt cannot be written in " +
            PrintableText(work.GetPath()) +
            ".");
        return false;
    }

    const std::string w = work.GetPath();
    // The child gets the folders that were checked, never the names that led to them: another
    // user could re-point a link on the way once the checks have passed.
    const std::string checked = work.GetResolvedPath();
    const std::string configurations = checked + "/configurations";
    // The first entry is the program name the child sees as its argument 0, not the file that is
    // run.
    std::vector<std::string> arguments{"fkcas", "-exec_stat", "-msg_level", "info", "-archconf",
                                       configurations + "/sim_tarn.conf"};
    for (const char* script : kLuaScripts)
    {
        arguments.emplace_back("-lua");
        arguments.push_back(configurations + "/" + script);
    }
    // The ELF image comes last, after the script options. HOME below is the parent of the work
    // folder: "/a/b" gives "/a", and for "/a" the minimum length of 1 keeps the "/".
    arguments.push_back(configurations + "/tarn.elf");
    // The simulator's whole environment; the tool's own stays as it was.
    const std::vector<std::pair<std::string, std::string>> variables{
        {"HOME", checked.substr(0, std::max<size_t>(checked.find_last_of('/'), 1))},
        {"MIRD_TOP", process.GetResolvedRoot()},
        {"LUA_PATH", configurations + "/?.lua"}};
    if (!process.Launch(executable, arguments, variables, output, work.GetDescriptor()))
    {
        Say("The simulator is not started: " + std::string(std::strerror(errno)) + ".");
        return false;
    }

    // Pauses before each look, since the child has only just been launched, and searches the whole
    // output each time because the line may come after other text.
    for (int poll = 0; poll < InitPolls; ++poll)
    {
        process.Pause();
        if (work.ReadText("run.txt").find(kInitLine) != std::string::npos)
            return true;
    }
    Logger::Log(kFile, __LINE__, "StartSimulator", LogDebug,
                "Simulator failed to start. Init line not found in: " + PrintableText(w) + "/run.txt");
    // The next command starts afresh; this one must not linger.
    process.Stop();
    return false;
}

// Appends the request, works out which status line will answer it, waits for that line and parses
// it into the record. OutputData is set only on success; on the other ways out the record is
// unchanged.
int32_t CommandPath_Tarn_Fennik::ExchangeMailbox(TarnCommandRecord& record)
{
    TarnSimulatorProcess& process = Process();
    TarnWorkDirectory& work = process.GetWorkDirectory();
    size_t row = 0;
    const MailboxInterface* mailbox = FindInterface(record.Selector, &row);
    if (mailbox == nullptr)
    {
        // An unknown selector takes as many pauses as a request that gets no answer, and returns
        // the same status.
        for (int poll = 0; poll < AnswerPolls; ++poll)
            process.Pause();
        return Status::NotRun;
    }

    // Status lines that came since the last look are the answers, in order, of the requests still
    // owed one (a request that timed out); lines beyond those are further lines for a request
    // already answered and are passed over.
    TarnSimulatorProcess::MailboxCount& count = *process.GetMailboxCount(row);
    const uint64_t before = work.CountLines(mailbox->statusFile);
    // Guards the unsigned subtraction against a file with fewer lines than remembered. With 3
    // requests, 2 answered, 2 lines seen and now 4 in the file, 2 are fresh, but the minimum holds
    // the answered count at 3.
    const uint64_t fresh = before > count.lines ? before - count.lines : 0;
    count.answered = std::min(count.requests, count.answered + fresh);
    count.lines = before;

    if (!AppendLine(work, mailbox->requestFile, FormatRequestLine(record)))
    {
        // A request the simulator never saw has no answer: whatever comes belongs to another. A
        // torn line would merge with the next request's, so the simulator starts afresh.
        process.SetAnswerLost();
        for (int poll = 0; poll < AnswerPolls; ++poll)
            process.Pause();
        return Status::NotRun;
    }
    ++count.requests;
    // Answer n belongs to request n: the answers still owed come first, then this request's.
    const uint64_t answerLine = before + (count.requests - count.answered);

    bool appeared = false;
    for (int poll = 0; poll < AnswerPolls && !appeared; ++poll)
    {
        // At least, not exactly, this many: further lines may have arrived between two looks.
        appeared = work.CountLines(mailbox->statusFile) >= answerLine;
        if (!appeared)
            process.Pause();
    }
    if (!appeared)
    {
        // From here the pairing by count can no longer be relied on, so the next SendOpcodeCore
        // stops the simulator and starts it again.
        process.SetAnswerLost();
        return Status::NotRun;
    }

    // A line still being written is not read: it counts once its newline is there.
    for (int pause = 0;; ++pause)
    {
        bool complete = false;
        // The line is asked for by number, not as the last one, so output that follows it cannot
        // be mistaken for the answer.
        const std::string line = work.ReadLine(mailbox->statusFile, answerLine, &complete);
        if (complete && !line.empty())
        {
            ParsePayload(line, record);
            record.Status = ReadStatusWord(line);
            // Older owed answers stand before this line, so nothing is owed any more. Lines after
            // it count as fresh next time, where the cap at the number of requests passes them
            // over.
            count.answered = count.requests;
            count.lines = answerLine;
            return Status::Success;
        }
        if (pause == AnswerPolls)
            break;
        process.Pause();
    }
    Say("No output in status mailbox found. Aborting test...");
    process.SetAnswerLost();
    return Status::NotRun;
}

std::string CommandPath_Tarn_Fennik::FormatPayload(const TarnCommandRecord& record)
{
    // Zeroed first, so a short payload is padded with zeros; one longer than 256 bytes is cut.
    uint8_t block[kRequestPayloadBytes] = {};
    if (record.InputData != nullptr)
        std::memcpy(block, record.InputData, std::min<size_t>(record.InputLength, sizeof(block)));
    std::string text;
    for (size_t k = 0; k < sizeof(block) / 8; ++k)
    {
        uint64_t word = 0;
        // Takes the bytes from last to first, which makes each word little-endian: bytes 01 02
        // followed by six zeros become 0x0000000000000201.
        for (int b = 7; b >= 0; --b)
            word = (word << 8) | block[8 * k + static_cast<size_t>(b)];
        // Exactly enough for "0x", 16 digits, the blank and the terminating null.
        char piece[20];
        std::snprintf(piece, sizeof(piece), "0x%016llx ", static_cast<unsigned long long>(word));
        text += piece;
    }
    return text;
}

std::string CommandPath_Tarn_Fennik::FormatRequestLine(const TarnCommandRecord& record)
{
    char head[40];
    // The sub-opcode stands before the opcode: opcode 07h with sub-opcode 04h gives
    // 0x0001040700000000. The text takes 34 characters, which fits the buffer with its null.
    std::snprintf(head, sizeof(head), "Mailbox: 0x0001%02x%02x00000000 0x0 0 ", record.SubOpcode, record.Opcode);
    return head + FormatPayload(record) + "\n";
}

void CommandPath_Tarn_Fennik::ParsePayload(const std::string& line, TarnCommandRecord& record)
{
    const std::vector<std::string> tokens = Tokens(line);
    // Starts as zeros, so words absent from a short line read as 0 while the length stays 128.
    auto* block = new uint8_t[TarnOutputLength]();
    for (size_t k = 0; k < TarnOutputLength / 8; ++k)
    {
        if (kFirstResponseToken + k >= tokens.size())
            break;
        // Undoes the byte order of FormatPayload: the lowest byte of the word goes first, so
        // 0x0201 is stored as 01 02 and then zeros.
        const uint64_t word = ReadWord(tokens[kFirstResponseToken + k]);
        for (size_t b = 0; b < 8; ++b)
            block[8 * k + b] = static_cast<uint8_t>(word >> (8 * b));
    }
    record.OutputLength = TarnOutputLength;
    record.OutputData = block;
}

// The status is the second token of the line; a line without one gives 0.
uint32_t CommandPath_Tarn_Fennik::ReadStatusWord(const std::string& line)
{
    const std::vector<std::string> tokens = Tokens(line);
    if (tokens.size() < 2)
        return 0;
    const std::string& token = tokens[1];
    const size_t from = HasHexPrefix(token, 0) ? 2 : 0;
    // The start is 2 only when the prefix is present, so it never lies past the token's end and
    // substr cannot throw. The cast keeps the low 32 bits.
    return static_cast<uint32_t>(HexToInteger(token.substr(from, 16)));
}

uint64_t CommandPath_Tarn_Fennik::CountLines(const std::string& name)
{
    return Process().GetWorkDirectory().CountLines(name);
}

// Gives no sign whether the line was complete, which ExchangeMailbox has to know and so asks the
// work folder directly.
std::string CommandPath_Tarn_Fennik::ReadLine(const std::string& name, uint64_t n)
{
    return Process().GetWorkDirectory().ReadLine(name, n);
}

std::string CommandPath_Tarn_Fennik::GetRootText()
{
    return Process().GetRootText();
}

// Applies to all paths, as the text is held by the process object. While it is not empty,
// PrepareWorkDirectory does not look at MIRD_TOP.
void CommandPath_Tarn_Fennik::SetRootText(const std::string& root)
{
    Process().SetRootText(root);
}

std::string CommandPath_Tarn_Fennik::GetHomeText()
{
    return Process().GetHomeText();
}

void CommandPath_Tarn_Fennik::SetHomeText(const std::string& home)
{
    Process().SetHomeText(home);
}

// Shared in the same way: the waits for the init line and for answers both go through the process
// object's Pause.
void CommandPath_Tarn_Fennik::SetPollInterval(std::chrono::milliseconds interval)
{
    Process().SetPollInterval(interval);
}

} // namespace DeviceManagement
