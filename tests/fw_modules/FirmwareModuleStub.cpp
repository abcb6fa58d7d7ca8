// A stand-in firmware module. Each variant is this file built with its own answers (see
// CMakeLists.txt): module type, audience, build date, the mapping's "Status" and "Package", how
// the mapping reply is shaped, and how binaries are handed out. Binaries are the offset
// patterns of FirmwarePattern.h, named "pattern-N".

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FirmwarePattern.h"

#ifndef FW_TYPE
#define FW_TYPE 0
#endif
#ifndef FW_AUDIENCE
#define FW_AUDIENCE "Vexel"
#endif
#ifndef FW_DATE
#define FW_DATE 10
#endif
#ifndef FW_STATUS
#define FW_STATUS 1
#endif
#ifndef FW_PACKAGE
#define FW_PACKAGE "pattern-4097"
#endif
// 0 plain, 1 padded to 1023 characters, 2 padded past 1024, 3 answers 141 every time,
// 4 not XML, 5 first element not "Object", 6 fails with 5.
#ifndef FW_REPLY
#define FW_REPLY 0
#endif
// 0 plain, 1 reports more bytes than the buffer it was given.
#ifndef FW_BINARY
#define FW_BINARY 0
#endif

#define FW_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

constexpr int32_t TooSmall = 141;

// Copies a reply under the reply-buffer protocol: 141 and the size needed when it does not fit.
int32_t Answer(const void* bytes, uint32_t length, void* buffer, uint32_t* size)
{
    if (size == nullptr || buffer == nullptr)
        return 22;
    if (*size < length)
    {
        *size = length;
        return TooSmall;
    }
    std::memcpy(buffer, bytes, length);
    *size = length;
    return 0;
}

int32_t AnswerText(const std::string& text, char* buffer, uint32_t* size)
{
    return Answer(text.c_str(), static_cast<uint32_t>(text.size() + 1), buffer, size);
}

std::string Property(const std::string& name, const std::string& type, const std::string& value, size_t bytes)
{
    return "<Property name=\"" + name + "\" displayName=\"" + name + "\" type=\"" + type + "\" size=\"" +
           std::to_string(bytes) + "\" value=\"" + value + "\"/>";
}

std::string Mapping()
{
    const std::string package = FW_PACKAGE;
    std::string body = Property("Status", "uint64", std::to_string(FW_STATUS), 8) +
                       Property("Package", "vector_string", package, package.size() + 1) +
                       Property("Destination", "string", "VX" + std::to_string(FW_DATE), 5);
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Object name=\"attributeCollection\">";
    const std::string tail = "</Object>";
    std::string text = head + body + tail;
    if (FW_REPLY == 1 || FW_REPLY == 2)
    {
        // Whitespace the parser trims, so the reply grows without changing its meaning.
        const size_t wanted = FW_REPLY == 1 ? 1023 : 3000;
        if (text.size() < wanted)
            text = head + body + std::string(wanted - text.size(), ' ') + tail;
    }
    if (FW_REPLY == 4)
        text = "Status=1; this is not a document";
    if (FW_REPLY == 5)
        text = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Message>" + body + "</Message>";
    return text;
}

} // namespace

// The program never calls these: a call ends the test run at once.
FW_EXPORT void Load()
{
    std::abort();
}

FW_EXPORT void Unload()
{
    std::abort();
}

FW_EXPORT int32_t GetType()
{
    return FW_TYPE;
}

FW_EXPORT int32_t GetTargetAudience(char* buffer, uint32_t* size)
{
    return AnswerText(FW_AUDIENCE, buffer, size);
}

#ifndef FW_NO_GETDATE
FW_EXPORT uint64_t GetDate()
{
    return FW_DATE;
}
#endif

FW_EXPORT int32_t GetTargetFirmwareMappingAttributes(const char* deviceXml, uint64_t length, char* buffer,
                                                     uint32_t* size)
{
    // The device document must arrive whole, NUL-terminated at its stated length.
    if (deviceXml == nullptr || std::strlen(deviceXml) != length)
        return 22;
    if (FW_REPLY == 6)
        return 5;
    if (FW_REPLY == 3)
    {
        if (size != nullptr)
            *size = 4096;
        return TooSmall;
    }
    return AnswerText(Mapping(), buffer, size);
}

FW_EXPORT int32_t GetTargetFirmwareBinary(const char* name, uint64_t length, uint8_t* buffer, uint32_t* size)
{
    if (name == nullptr || std::strlen(name) != length || size == nullptr)
        return 22;
    const std::string text(name);
    const std::string prefix = "pattern-";
    if (text.compare(0, prefix.size(), prefix) != 0)
        return 2;
    const uint64_t bytes = std::strtoull(text.c_str() + prefix.size(), nullptr, 10);
    if (FW_BINARY == 1)
    {
        *size = *size + 1;
        return 0;
    }
    const std::vector<uint8_t> image = FirmwarePattern::Bytes(bytes);
    return Answer(image.data(), static_cast<uint32_t>(image.size()), buffer, size);
}
