/*
 * Reads a drive log into one owned buffer and saves it to a file or answers it as hexadecimal text
 * in XML. Runner checks the texts from the command line or a message and does one read of the size
 * asked for. Vendor logs call ReadyVendorRead, then ReadWholeLog, which reads the header, works
 * out the full length and reads again. Both paths meet in Execute, which passes the shared
 * address, sector count, segments and buffer to an ATA or NVMe reader, and sends nothing unless
 * the status is Ready.
 */
#include "features/diagnostics/ReadLog.h"

#include <iostream>
#include <memory>
#include <new>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/MessageInterface.h"
#include "cli/RunnerContext.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/ConsoleWriter.h"
#include "core/FileSystem.h"
#include "core/Logger.h"
#include "core/Platform.h"
#include "core/PrintableText.h"
#include "core/StringConversions.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CSType.h"
#include "features/diagnostics/Log.h"
#include "features/diagnostics/SendReadLog.h"
#include "features/diagnostics/SendReadLog_ATA.h"
#include "features/diagnostics/SendReadLog_NVMe.h"

namespace ReadLog
{

namespace
{

using DeviceManagement::Device;

const char* const SourceName = "ReadLog";
const char* const OptionName = "-read_gpl";

void Print(ZydCLI* cli, const std::string& message)
{
    // Requests from the message interface come without a command line, so there the status alone
    // carries the error.
    if (cli == nullptr)
        return;
    WriteMarkupText(std::cout, message);
    std::cout << "\n";
}

// A number as the option takes it: decimal when IsNumeric accepts it, else hexadecimal with or
// without "0x"; false when it is neither. Read as unsigned, so a negative decimal is too large.
bool ReadNumber(const std::string& text, uint64_t& value)
{
    // The order decides texts that fit both forms: "10" is ten, while "1F" is no decimal and gives
    // 31.
    if (IsNumeric(text))
    {
        value = static_cast<uint64_t>(ToInteger(text));
        return true;
    }
    if (IsHexString(text))
    {
        value = static_cast<uint64_t>(HexToInteger(text));
        return true;
    }
    value = 0;
    return false;
}

// A field of "-read_gpl" as a number no greater than `maximum`. Otherwise its message is printed
// and `result` becomes 2; a text that is no number reads as 0.
uint64_t ReadField(ZydCLI* cli, const std::string& text, uint64_t maximum, const char* notNumber,
                   const char* tooLarge, FeatureStatus& result)
{
    // The result is only ever changed to the error, so a good field read later does not hide an
    // earlier bad one.
    uint64_t value = 0;
    if (!ReadNumber(text, value))
    {
        Print(cli, notNumber);
        result = Status::InvalidArguments;
        return 0;
    }
    if (value > maximum)
    {
        Print(cli, tooLarge);
        result = Status::InvalidArguments;
    }
    return value;
}

} // namespace

uint32_t ReadLog::SectorBytes(const Device* device, bool ata)
{
    if (device == nullptr)
        return 0;
    // NVMe reads count in the drive's own sector size. A 0 from here means the unit is unknown,
    // and callers must not divide by it.
    return ata ? SendReadLog_ATA::PageBytes : device->GetUInt32Attribute(DeviceManagement::DevAttr::SectorSize);
}

ReadLog::ReadLog(Device* boundDevice, uint64_t logAddressValue, int32_t sectors, FeatureCallbacks* featureCallbacks)
    : Function(boundDevice, featureCallbacks), logAddress(logAddressValue),
      sectorCount(sectors > 0 ? static_cast<uint32_t>(sectors) : 0)
{
    if (device != nullptr)
    {
        // Widened before the multiplication, so the product cannot wrap at 32 bits: 65535 ATA
        // pages are 33553920 bytes. A negative sector count was already turned into 0 and gives an
        // empty buffer.
        const uint64_t bytes = static_cast<uint64_t>(SectorBytes(device, ataCommandSet != nullptr)) * sectorCount;
        // A size past 4 GiB cannot be held; the empty buffer makes the read fail, not overrun.
        ReplaceBuffer(bytes <= UINT32_MAX ? static_cast<uint32_t>(bytes) : 0);
    }
    // Runs last because the reader it builds takes the sector count.
    ReadLog::Initialize();
}

ReadLog::~ReadLog()
{
    FreeBuffer(buffer);
}

bool ReadLog::ReplaceBuffer(uint32_t bytes)
{
    // The old buffer goes before the new one is requested, so the two never take up memory
    // together. Whatever is still needed from the old bytes must be taken out before this call.
    FreeBuffer(buffer);
    buffer = nullptr;
    length = 0;
    try
    {
        buffer = AllocZeroed(bytes);
    }
    catch (const std::bad_alloc&)
    {
        // The pointer stays null and the length 0, so the pair still agrees after a failed
        // allocation.
        return false;
    }
    length = bytes;
    return true;
}

void ReadLog::Initialize()
{
    // Dropped first, so a drive that is refused below is left without a reader.
    reader.reset();
    FeatureStatus status = SendReadLog::CheckDrive(device);
    // Kept apart from the status, which each read overwrites; UseReader needs the drive's own
    // verdict later.
    driveStatus = status;
    if (status == Status::Ready)
    {
        const int32_t sectors = static_cast<int32_t>(sectorCount);
        // A device offering both command sets gets the ATA reader here; UseReader can switch it.
        if (ataCommandSet != nullptr)
            reader = std::make_unique<SendReadLog_ATA>(device, logAddress, sectors, callbacks);
        else if (nvmeCommandSet != nullptr)
            reader = std::make_unique<SendReadLog_NVMe>(device, logAddress, sectors, callbacks);
        // With neither command set there is no reader to ask, and the feature counts as not
        // supported.
        status = reader != nullptr ? reader->GetStatus() : Status::FeatureNotSupported;
    }
    SetStatus(status);
    LogInitialized(SourceName);
}

bool ReadLog::Execute()
{
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Executing...");
    // Returns true although nothing was read, so callers have to look at the status to know
    // whether there is data.
    if (GetStatus() != Status::Ready || reader == nullptr)
        return true;
    // Everything is handed over again on each call, because ReadWholeLog changes the buffer,
    // sector count and segments between its two reads.
    reader->SetBuffer(buffer, length);
    reader->SetLogAddress(logAddress);
    reader->SetSectorCount(sectorCount);
    reader->SetSegmentFlag(segmentFlag);
    reader->SetSegments(segments);
    const bool result = reader->Execute();
    // Status and state are copied even when the read failed, so the caller finds the reader's
    // reason in this object.
    SetStatus(reader->GetStatus());
    SetState(reader->GetState());
    return result;
}

void ReadLog::UseReader(bool ata)
{
    // A reader of the wanted kind is kept as it is, with its settings; a refused drive gets none.
    if (driveStatus != Status::Ready || ReaderIsAta() == ata)
        return;
    // If the drive lacks the wanted command set, the reader stays empty from here on and Execute
    // sends nothing.
    reader.reset();
    const int32_t sectors = static_cast<int32_t>(sectorCount);
    if (ata && ataCommandSet != nullptr)
        reader = std::make_unique<SendReadLog_ATA>(device, logAddress, sectors, callbacks);
    else if (!ata && nvmeCommandSet != nullptr)
        reader = std::make_unique<SendReadLog_NVMe>(device, logAddress, sectors, callbacks);
}

bool ReadLog::ReaderIsAta() const
{
    // A cast of a null pointer gives null, so a missing reader answers false, the same as an NVMe
    // one.
    return dynamic_cast<const SendReadLog_ATA*>(reader.get()) != nullptr;
}

uint32_t ReadLog::ReadUnitBytes() const
{
    return SectorBytes(device, ReaderIsAta());
}

void ReadLog::SetUpFirstRead(const Log& layout)
{
    logAddress = layout.GetLogAddress();
    // Only the wanted length is set here; ReadWholeLog allocates a buffer to match before it
    // reads.
    length = layout.GetFirstReadLength();
    const uint32_t unit = ReadUnitBytes();
    // Rounded up to whole units: 4096 bytes are 8 pages of 512 or one sector of 4096, and 512
    // bytes still take one sector of 4096. An unknown unit gives 0 instead of a division by zero.
    sectorCount = unit == 0 ? 0 : length / unit + (length % unit != 0 ? 1 : 0);
    // The first read is a single segment of the header's length; a layout may replace the list in
    // GetLogSize for the second read.
    segments.push_back(length);
}

// Expects ReadyVendorRead to have set the address, length, sector count and first segment. Two
// reads follow, the second into a new buffer sized from what the first one returned.
bool ReadLog::ReadWholeLog(Log& layout, bool nlog, FeatureStatus tooLongStatus, int32_t nlogLine)
{
    const char* const source = nlog ? "ReadLog_Nlog" : SourceName;
    // A line of this file for this file's records, the Nlog's own for the Nlog's.
    const auto lineOf = [nlog, nlogLine](int32_t here) { return nlog ? nlogLine : here; };
    // Logs the message, sets status and state together and returns false, so each check below can
    // leave with a single return.
    auto fail = [this, source, lineOf](FeatureStatus status, const std::string& message)
    {
        Logger::Log(source, lineOf(__LINE__), "Execute", LogError, message);
        SetStatus(status);
        SetState(FeatureState::Failed);
        return false;
    };
    if (GetStatus() != Status::Ready || reader == nullptr)
        return false;
    const uint32_t unit = ReadUnitBytes();
    if (unit == 0)
        return fail(Status::FeatureNotSupported, "The drive's sector size is unknown; the log is not read.");

    // The length is passed by value, so its reset to 0 inside ReplaceBuffer does not lose the size
    // asked for.
    if (!ReplaceBuffer(length))
        return fail(Status::ReadLogExtFailed, "No buffer of " + ToDecimalString(length) + " bytes could be had; the log is not read.");
    // The qualified name runs the single read of this class, even when a derived class has an
    // Execute of its own.
    if (!ReadLog::Execute())
        return false;
    // The first read left its own outcome in the status, and Execute sends nothing unless it is
    // Ready, so without this the second read would not happen.
    SetStatus(Status::Ready);

    // Must come before the buffer is replaced below, since the layout takes the length from the
    // header bytes in it.
    const uint64_t logBytes = layout.GetLogSize(buffer, length, segments);
    // A garbage header must not size a buffer past what the log can hold.
    if (logBytes > Log::MaximumLogBytes)
        return fail(tooLongStatus, "The log's header gives " + ToDecimalString(logBytes) +
                                       " bytes, more than a log holds; the log is not read.");
    // Rounds up to whole units: 1000 bytes in units of 512 make 2 sectors and a buffer of 1024.
    // The bound just checked keeps the sum far from overflowing.
    const uint64_t sectors = (logBytes + unit - 1) / unit;
    const uint64_t bytes = sectors * unit;
    // The bound holds for the buffer too: a drive that reports huge sectors would make a few
    // bytes of log into that much memory (and that big a file).
    if (bytes > Log::MaximumLogBytes)
        return fail(tooLongStatus, "The log's " + ToDecimalString(logBytes) + " bytes take " +
                                       ToDecimalString(bytes) +
                                       " bytes in whole sectors, more than a log holds; the log is not read.");
    // An Nlog of length 0 is a failed read, not an empty success; other logs go on with an empty
    // buffer.
    if (nlog && bytes == 0)
    {
        Logger::Log(source, lineOf(__LINE__), "Execute", LogInfo, "Buffer size: 0");
        SetStatus(Status::NlogReadFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    if (!ReaderIsAta())
    {
        uint64_t segmentBytes = 0;
        // Each segment counts in whole dwords, so 4098 adds 4096. Together they must fit the
        // buffer about to be allocated. A length saturated to 4294967295 still adds 4294967292 and
        // is refused here.
        for (uint32_t segment : segments)
            segmentBytes += segment / 4 * 4;
        if (segmentBytes > bytes)
            return fail(tooLongStatus, "The log's segments add up to " + ToDecimalString(segmentBytes) +
                                           " bytes, more than the log's " + ToDecimalString(bytes) +
                                           "; the log is not read.");
    }
    // The narrowing loses nothing, as the byte count is at most 32 MiB and the unit at least 1.
    sectorCount = static_cast<uint32_t>(sectors);
    if (!ReplaceBuffer(static_cast<uint32_t>(bytes)))
        return fail(Status::ReadLogExtFailed, "No buffer of " + ToDecimalString(bytes) + " bytes could be had; the log is not read.");
    // Set only now, so the header read above went out with the flag as it was before.
    if (nlog)
        segmentFlag = 1;
    if (!ReadLog::Execute())
        return false;
    // The layout may swap the buffer and change the length, so afterwards the length can differ
    // from sector count times unit.
    layout.PostProcess(buffer, length);
    return true;
}

FeatureStatus ReadLog::ReadyVendorRead(const Log& layout, bool ata, bool layoutPacing)
{
    // The drive is asked before anything is changed; a refused one leaves the reader, address and
    // segments untouched.
    const FeatureStatus status = DriveRefusal();
    if (status != Status::Ready)
        return status;
    UseReader(ata);
    if (ata && layoutPacing)
        static_cast<SendReadLog_ATA*>(reader.get())->SetSectorsPerCommand(layout.GetSectorsPerCommand());
    // Comes after the reader is chosen, because the sector count depends on that reader's unit.
    SetUpFirstRead(layout);
    return Status::Ready;
}

FeatureStatus ReadLog::ReadAndSave(ReadLog& log, const std::string& fileName, ZydCLI* cli, RunnerContext* context,
                                   const char* key)
{
    if (log.GetStatus() != Status::Ready)
        return log.GetStatus();
    log.Execute();
    // The status decides and not Execute's return value, which is also true when nothing was sent.
    if (log.GetStatus() != Status::Success)
        return log.GetStatus();
    return SaveOrAnswer(log, fileName, cli, context, key);
}

FeatureStatus ReadLog::SaveOrAnswer(ReadLog& log, const std::string& fileName, ZydCLI* cli, RunnerContext* context,
                                    const char* key)
{
    uint32_t bytes = 0;
    const uint8_t* data = log.GetData(bytes);
    // A file name takes precedence: the bytes then go to the file and are not added to the reply.
    if (!fileName.empty())
    {
        if (data == nullptr)
            return Status::FileWriteFailed;
        if (!WriteFileBytes(fileName, data, bytes, false))
        {
            Print(cli, "Error: Failed to save binary file. Did you provide a valid filename?");
            Print(cli, "Failed to save data to: " + PrintableText(fileName));
            return Status::FileWriteFailed;
        }
        Print(cli, "Successfully saved binary data to: " + PrintableText(fileName));
        return Status::Success;
    }
    // Without a key or a reply the bytes have nowhere to go, and the status is still Success.
    if (key != nullptr && context != nullptr && context->reply != nullptr)
    {
        // The answer nests three levels: a list of type "binary", an object carrying the key, and
        // a property named "data" with the bytes as hexadecimal text.
        auto* list = new XmlMessaging::List();
        list->SetProperty("type", "binary");
        auto* object = new XmlMessaging::Object();
        object->SetProperty("key", key);
        auto* property = new XmlMessaging::Property();
        property->SetProperty("name", "data");
        property->Value = BytesToHexString(data, bytes);
        object->Properties.push_back(property);
        list->Objects.push_back(object);
        context->reply->Lists.push_back(list);
    }
    return Status::Success;
}

FeatureStatus ReadLog::Runner(Device* device, const std::string& fileName, const std::string& logAddressText,
                              const std::string& pageText, const std::string& sectorsText, ZydCLI* cli,
                              RunnerContext* context)
{
    // The command line must name a file; a message may leave it out and gets the bytes in the
    // reply. The error is only noted here, so that messages about the other fields are still
    // printed.
    FeatureStatus result = cli != nullptr && fileName.empty() ? Status::InvalidArguments : Status::Success;

    const uint64_t address = ReadField(cli, logAddressText, 0xFF, "Error: The log address should be a decimal or hex value.",
                                       "Error: The max allowed value for log address is 255 (0xFF).", result);
    const uint64_t page = ReadField(cli, pageText, 0xFFFF, "Error: The page number should be a decimal or hex value.",
                                    "Error: The max allowed value for page number is 65535 (0xFFFF).", result);

    const char* const sectorRange =
        "Error: The number of sectors must be at least 0x01 and no more than 65535 (0xFFFF).";
    uint64_t sectors = 0;
    // Not read through ReadField, because 0 is refused as well and a text that is no number gets
    // the range message too.
    if (!ReadNumber(sectorsText, sectors))
    {
        Print(cli, "Error: The number of sectors should be a decimal or hex value.");
        Print(cli, sectorRange);
        return Status::InvalidArguments;
    }
    if (sectors == 0 || sectors > 0xFFFF)
    {
        Print(cli, sectorRange);
        return Status::InvalidArguments;
    }
    // Errors noted for the file name, address or page end the run here, before the drive is
    // touched.
    if (result != Status::Success)
        return result;
    // The page number is 16 bits: pages past 65535 would wrap to the log's first pages.
    if (page + sectors > SendReadLog_ATA::PageLimit)
    {
        // Page 65535 with one sector just fits, since the sum is 65536; with two sectors it is
        // refused.
        Print(cli, "Error: The page number plus the number of sectors must not exceed 65536 (0x10000).");
        return Status::InvalidArguments;
    }

    // The casts lose nothing: address and page were held to 0xFF and 0xFFFF above, and the sector
    // count to 0xFFFF.
    ReadLog log(device, SendReadLog_ATA::LogAddressValue(static_cast<uint8_t>(address), static_cast<uint32_t>(page)),
                static_cast<int32_t>(sectors), context != nullptr ? context->callbacks : nullptr);
    if (log.GetStatus() != Status::Ready)
        return log.GetStatus();
    log.Execute();
    const FeatureStatus status = log.GetStatus();
    // A failed read leaves before the file is written, so no file of zeros or partial data comes
    // from it.
    if (status != Status::Success)
        return status;
    if (!fileName.empty())
    {
        if (!WriteFileBytes(fileName, log.buffer, log.length, false))
        {
            Print(cli, "Error: Failed to save binary file. Did you provide a valid filename?");
            Print(cli, "Failed to save data to: " + PrintableText(fileName));
            return Status::FileWriteFailed;
        }
        return status;
    }
    // Reached only with an empty file name, so this call adds the bytes to the reply under the key
    // "GPL".
    return SaveOrAnswer(log, fileName, cli, context, "GPL");
}

// ---- Command line ----

CLIParser* ReadLog::GetCLI()
{
    auto* parser = new CLIParser();
    auto* parameter = new CLIParameter(OptionName, CLIType::Optional, CLIGroup::Feature,
                                       "Read the general purpose log binary and save it to the given filename.",
                                       std::string("-drive_index 1 ") + OptionName + " supporttedGPL.bin 0 0 1");
    parameter->AddArgument("(filename)", "(Required) Name of the file to save the GPL binary data to.");
    parameter->AddArgument(
        "[log address]",
        "(Optional)  Address of the GPL to read. Value must be a decimal integer literal. Default = 0.");
    parameter->AddArgument(
        "[page #]", "(Optional) Log page to start reading at. Value must be a decimal integer literal. Default = 0.");
    parameter->AddArgument("[sectors]", "(Optional) Number of sectors to read from the given GPL address. Value "
                                        "must be a decimal integer literal. Default = 1.");
    parser->AddParameter(parameter);
    return parser;
}

int ReadLog::RunCLI(ZydCLI* cli, std::vector<Device*>& devices)
{
    if (cli == nullptr)
        return Status::InvalidArguments;
    // Checked before a device is picked, so the read does not fall on some drive the user never
    // named.
    if (!SelectedDrive::Named(cli))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    const std::vector<std::string> values = cli->GetValues(OptionName);
    Device* target = SelectedDrive::FirstDevice(devices);
    if (target == nullptr)
        return ZydCLI::PrintStatus(Status::DriveNotFound);
    // The option reads ATA general-purpose logs only.
    if (!target->HasCommandSet(DeviceManagement::CSType::ATA))
        return ZydCLI::PrintStatus(Status::FeatureNotSupported);
    // The upper limit also guards the array below, which has four places.
    if (values.empty() || values.size() > 4)
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    // Defaults for the file name, address, page and sector count. Given values replace them from
    // the front, so "log.bin 4" reads one sector at address 4, page 0.
    std::string texts[4] = {"", "0", "0", "1"};
    for (size_t i = 0; i < values.size(); ++i)
        texts[i] = values[i];
    RunnerContext context;
    return ZydCLI::PrintStatus(Runner(target, texts[0], texts[1], texts[2], texts[3], cli, &context));
}

CLIParser* ReadLog::VendorLogCLI(const char* option, const char* description, const char* argument,
                                 const char* exampleFile)
{
    auto* parser = new CLIParser();
    // The example shown to the user is put together from the option and the sample file name, so
    // vendor logs differ only in the texts passed in.
    auto* parameter = new CLIParameter(option, CLIType::Text, CLIGroup::Feature, description,
                                       std::string("-drive_index 1 ") + option + " " + exampleFile);
    parameter->AddArgument("(filename)", argument);
    parser->AddParameter(parameter);
    return parser;
}

int ReadLog::RunVendorLogCLI(ZydCLI* cli, std::vector<Device*>& devices, const char* option, VendorRunner runner)
{
    if (cli == nullptr)
        return Status::InvalidArguments;
    // Without drives there is nothing to read the log of.
    Device* target = SelectedDrive::FirstDevice(devices);
    if (target == nullptr)
        return ZydCLI::PrintStatus(Status::DriveNotFound);
    RunnerContext context;
    // The option's value goes to the runner as the file name, and the status it returns is what
    // gets printed.
    return ZydCLI::PrintStatus(runner(target, cli->GetValue(option), cli, &context));
}

// ---- Message interface ----

XmlMessaging::Object* ReadLog::GetMethodDescriptor(Device* device)
{
    // Held by a smart pointer so that the refusal below frees it; release() at the end passes it
    // to the caller.
    std::unique_ptr<XmlMessaging::Object> descriptor(MessageInterface::NewMethodDescriptor("ReadLog"));
    descriptor->SetProperty("prompt", "True");
    MessageInterface::AddParameter(*descriptor, "LogAddress", "uint8", true);
    MessageInterface::AddParameter(*descriptor, "PageNum", "uint16", true);
    MessageInterface::AddParameter(*descriptor, "Sectors", "uint16", true);
    MessageInterface::AddParameter(*descriptor, "file", "string", true);
    // Without a device there is nothing to refuse, and the method is described in general.
    if (device != nullptr)
    {
        bool refused = !device->HasCommandSet(DeviceManagement::CSType::ATA);
        if (!refused)
        {
            // Built only for the status its constructor works out; Execute is not called, so no
            // log is read.
            const ReadLog probe(device, 0, 1, nullptr);
            const FeatureStatus status = probe.GetStatus();
            // Only these three hide the method. With another status it stays listed, and a later
            // call reports what is wrong.
            refused = status == Status::NotVendorDrive || status == Status::RaidVolume || status == Status::FeatureNotSupported;
        }
        if (refused)
            return nullptr;
    }
    return descriptor.release();
}

FeatureStatus ReadLog::HandleMessage(RunnerContext* context, XmlMessaging::Element* request,
                                     std::vector<Device*>& devices)
{
    if (context != nullptr)
    {
        // The hook is called before the checks, so it also sees requests that end without a drive.
        RunnerContext::EntryArguments arguments;
        arguments.context = context;
        context->CallEntryHook(1, &arguments);
    }
    Device* device = SelectedDrive::OnlyDevice(devices);
    if (device == nullptr)
        return Status::DriveNotFound;
    // As on the command line: the option reads ATA general-purpose logs only. The NVMe reader
    // would get no segments to fetch and pass a buffer of zeros off as the log.
    if (!device->HasCommandSet(DeviceManagement::CSType::ATA))
        return Status::FeatureNotSupported;
    // Parameters left out get the same defaults as on the command line: address 0, page 0, one
    // sector.
    const std::string address = MessageInterface::GetParameterValue(request, "LogAddress", "0");
    const std::string page = MessageInterface::GetParameterValue(request, "PageNum", "0");
    const std::string sectors = MessageInterface::GetParameterValue(request, "Sectors", "1");
    const std::string file = MessageInterface::GetParameterValue(request, "file", "");
    // The null command line keeps Runner from printing and lets it accept an empty file name; the
    // bytes then go into the context's reply.
    return Runner(device, file, address, page, sectors, nullptr, context);
}

} // namespace ReadLog
