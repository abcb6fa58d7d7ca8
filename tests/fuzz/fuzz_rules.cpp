// The model-number rule reader on arbitrary rule text, and the rows it accepts evaluated against
// a model, serial number and firmware taken from the first line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/AttributeCollection.h"
#include "core/StringConversions.h"
#include "products/ProductRuleTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string probe;
    size_t newline = text.find('\n');
    if (newline != std::string::npos)
    {
        probe = text.substr(0, newline);
        text.erase(0, newline + 1);
    }
    std::vector<std::string> errors;
    ProductRuleTable table = ProductRuleTable::Parse(text, &errors);
    std::vector<std::string> fields = SplitString(probe, "|");
    fields.resize(3);
    table.FindRule(fields[0], fields[1], fields[2]);
    ProductRuleTable::BuiltIn().FindRule(fields[0], fields[1], fields[2]);
    return 0;
}
