/*
 * Turns the tab-separated rule text into ModelRule rows and finds the first row that fits a drive.
 * Parse splits the text into lines and passes each to ParseRow, which checks every column and
 * rejects the whole row at the first fault. BuiltIn parses the compiled-in text once and shares
 * that table. Evaluate upper-cases the drive's texts, lets FindRule pick a row and appends that
 * row's attributes to the result; row order therefore decides which product a drive gets.
 */
#include "products/ProductRuleTable.h"

#include <cctype>
#include <exception>
#include <utility>

#include <boost/regex.hpp>

#include "core/Attribute.h"
#include "core/AttributeCollection.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "products/ProductText.h"
#include "products/Products.h"

namespace DevAttr = DeviceManagement::DevAttr;

namespace
{

// The included file supplies the initializer, so it has to consist of string literals, which the
// compiler joins into one text.
const char kBuiltInRules[] =
#include "products/ModelRules.inc"
    ;

// Keeps empty pieces, so n separators give n + 1 pieces: "a,,b" split at the comma gives "a", ""
// and "b". Empty text gives one empty piece. ParseRow relies on this to keep empty optional
// columns in their places.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;)
    {
        const size_t end = text.find(separator, start);
        if (end == std::string::npos)
        {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool HasLowerCase(const std::string& text)
{
    for (char c : text)
    {
        // The cast is needed because islower is undefined for negative values, which a plain char
        // above 7Fh can have.
        if (std::islower(static_cast<unsigned char>(c)))
        {
            return true;
        }
    }
    return false;
}

// Boost.Regex throws from the constructor for a malformed pattern; the expression itself is
// discarded and only the exception's text is kept as the reason.
bool PatternCompiles(const std::string& pattern, std::string& reason)
{
    try
    {
        const boost::regex expression(pattern, boost::regex::perl);
        return true;
    }
    catch (const std::exception& e)
    {
        reason = e.what();
        return false;
    }
}

// The columns of a row of the source form, in order.
enum Field : size_t
{
    FieldAlternatives, // "|"-separated M=, M^, S^ or F^ tests
    FieldSerialPattern,
    FieldProduct,
    FieldMarketing,
    FieldOem,
    FieldConfigId,
    FieldLsi,
    FieldProtocol,
    // Equals the number of columns, 8, as long as it stays last; ParseRow checks the field count
    // against it.
    kFieldCount
};

// The first column: each alternative a tag and its text; false with a reason for a faulty one.
bool ParseAlternatives(const std::string& column, ModelRule& rule, bool& hasModelEquals, std::string& reason)
{
    hasModelEquals = false;
    // An empty column still yields one empty item, which fails the tag test, so a row cannot pass
    // without an alternative. "M=AB1|S^CD" gives an exact model test for "AB1" and a serial prefix
    // test for "CD".
    for (const std::string& item : Split(column, '|'))
    {
        RuleAlternative alternative;
        const std::string tag = item.substr(0, 2);
        if (tag == "M=")
        {
            alternative.test = RuleAlternative::Test::ModelEquals;
            hasModelEquals = true;
        }
        else if (tag == "M^")
        {
            alternative.test = RuleAlternative::Test::ModelBeginsWith;
        }
        else if (tag == "S^")
        {
            alternative.test = RuleAlternative::Test::SerialBeginsWith;
        }
        else if (tag == "F^")
        {
            alternative.test = RuleAlternative::Test::FirmwareBeginsWith;
        }
        else
        {
            reason = "alternative \"" + item + "\" does not begin with M=, M^, S^ or F^";
            return false;
        }
        alternative.text = item.substr(2);
        // An empty prefix would take every drive that reaches the row.
        if (alternative.text.empty())
        {
            reason = "alternative \"" + item + "\" has no text";
            return false;
        }
        // Drive texts are upper-cased before the tests, so a lower-case letter never matches.
        if (HasLowerCase(alternative.text))
        {
            reason = "alternative \"" + item + "\" holds a lower-case letter";
            return false;
        }
        // Alternatives stored before a faulty one stay in the rule, which is harmless only because
        // Parse discards the rule when false comes back.
        rule.alternatives.push_back(std::move(alternative));
    }
    return true;
}

// A serial-number pattern narrows an exact model; it must compile.
bool ParseSerialPattern(const std::string& column, bool hasModelEquals, ModelRule& rule, std::string& reason)
{
    rule.serialPattern = column;
    if (rule.serialPattern.empty())
        return true;
    // AlternativeHolds consults the pattern only for exact model tests, so without one the pattern
    // would be ignored and the row would match more drives than it seems to.
    if (!hasModelEquals)
    {
        reason = "a serial-number pattern needs an M= alternative";
        return false;
    }
    std::string why;
    if (!PatternCompiles(rule.serialPattern, why))
    {
        reason = "serial-number pattern does not compile: " + why;
        return false;
    }
    return true;
}

// Reads one line of the source form; false with a reason when the row is faulty.
bool ParseRow(const std::string& line, ModelRule& rule, std::string& reason)
{
    const std::vector<std::string> fields = Split(line, '\t');
    if (fields.size() != kFieldCount)
    {
        reason = "expected " + std::to_string(kFieldCount) + " tab-separated fields, found " +
                 std::to_string(fields.size());
        return false;
    }

    bool hasModelEquals = false;
    // The order matters: ParseAlternatives sets hasModelEquals, which ParseSerialPattern then
    // reads. The short circuit also keeps the first reason from being overwritten.
    if (!ParseAlternatives(fields[FieldAlternatives], rule, hasModelEquals, reason) ||
        !ParseSerialPattern(fields[FieldSerialPattern], hasModelEquals, rule, reason))
    {
        return false;
    }

    // The column holds a constant's identifier, while the rule stores the text that the constant
    // holds.
    const std::string* product = FindProductConstant(fields[FieldProduct]);
    if (product == nullptr)
    {
        reason = "unknown product \"" + fields[FieldProduct] + "\"";
        return false;
    }
    rule.product = *product;
    rule.marketing = fields[FieldMarketing];

    if (!fields[FieldOem].empty())
    {
        const std::string* oem = FindOemConstant(fields[FieldOem]);
        if (oem == nullptr)
        {
            reason = "unknown OEM \"" + fields[FieldOem] + "\"";
            return false;
        }
        rule.oem = *oem;
    }
    rule.configId = fields[FieldConfigId];

    const std::string& lsi = fields[FieldLsi];
    // Other spellings, such as "0" or "true", are faults rather than being read as off or on.
    if (lsi != "" && lsi != "1")
    {
        reason = "LSI field must be 1 or empty, found \"" + lsi + "\"";
        return false;
    }
    rule.lsi = lsi == "1";

    const std::string* protocol = FindProtocolConstant(fields[FieldProtocol]);
    if (protocol == nullptr)
    {
        reason = "unknown protocol \"" + fields[FieldProtocol] + "\"";
        return false;
    }
    rule.protocol = *protocol;
    return true;
}

// The pattern narrows only the exact model test. In a row with "M=AB1|M^CD" and a pattern, a model
// beginning with CD matches whatever its serial number is.
bool AlternativeHolds(const RuleAlternative& alternative, const std::string& pattern,
                      const std::string& model, const std::string& serial,
                      const std::string& firmware)
{
    switch (alternative.test)
    {
    case RuleAlternative::Test::ModelEquals:
        // The pattern always comes from the table; the serial number is only the searched text.
        return model == alternative.text && (pattern.empty() || RegexSearch(serial, pattern));
    case RuleAlternative::Test::ModelBeginsWith:
        return StartsWith(model, alternative.text);
    case RuleAlternative::Test::SerialBeginsWith:
        return StartsWith(serial, alternative.text);
    case RuleAlternative::Test::FirmwareBeginsWith:
        return StartsWith(firmware, alternative.text);
    }
    return false;
}

} // namespace

ProductRuleTable::ProductRuleTable(std::vector<ModelRule> rules) : rules_(std::move(rules))
{
}

ProductRuleTable ProductRuleTable::Parse(const std::string& text, std::vector<std::string>* errors)
{
    std::vector<ModelRule> rules;
    const std::vector<std::string> lines = Split(text, '\n');
    for (size_t i = 0; i < lines.size(); ++i)
    {
        std::string line = lines[i];
        // Text with CRLF line ends leaves a carriage return here; kept, it would become part of
        // the last column and make the protocol unknown.
        if (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        if (line.empty())
        {
            continue;
        }
        // A fresh rule for each line, since a rejected row may leave its rule partly filled.
        ModelRule rule;
        std::string reason;
        if (ParseRow(line, rule, reason))
        {
            rules.push_back(std::move(rule));
        }
        else if (errors != nullptr)
        {
            errors->push_back("line " + std::to_string(i + 1) + ": " + reason);
        }
    }
    return ProductRuleTable(std::move(rules));
}

const std::string& ProductRuleTable::BuiltInText()
{
    static const std::string text(kBuiltInRules);
    return text;
}

const ProductRuleTable& ProductRuleTable::BuiltIn()
{
    // The table's own test holds its rows free of faults, so nothing is reported here.
    static const ProductRuleTable table = Parse(BuiltInText(), nullptr);
    return table;
}

const std::vector<ModelRule>& ProductRuleTable::GetRules() const
{
    return rules_;
}

// The first match wins, so a narrow row has to stand before a wider one: "M^AB" placed ahead of
// "M=AB1" would take that model first.
int ProductRuleTable::FindRule(const std::string& model, const std::string& serial,
                               const std::string& firmware) const
{
    for (size_t i = 0; i < rules_.size(); ++i)
    {
        const ModelRule& rule = rules_[i];
        for (const RuleAlternative& alternative : rule.alternatives)
        {
            if (AlternativeHolds(alternative, rule.serialPattern, model, serial, firmware))
            {
                return static_cast<int>(i);
            }
        }
    }
    return -1;
}

bool ProductRuleTable::Evaluate(const AttributeCollection& device,
                                AttributeCollection& result) const
{
    const std::string firmware = ProductText::UpperCase(device.GetString(DevAttr::Firmware));
    const std::string model = ProductText::UpperCase(device.GetString(DevAttr::ModelNumber));
    const std::string serial = ProductText::UpperCase(device.GetString(DevAttr::SerialNumber));

    // All three arguments are strings, so swapping them would still compile; the order is model,
    // serial, firmware, unlike the reading order above.
    const int index = FindRule(model, serial, firmware);
    if (index < 0)
    {
        return false;
    }
    const ModelRule& rule = rules_[static_cast<size_t>(index)];
    result.Add(new Attribute(DevAttr::Vexel, true));
    result.Add(new Attribute(DevAttr::Product, rule.product));
    // Added even when the text is empty, unlike the OEM and the configuration id.
    result.Add(new Attribute(DevAttr::MarketingString, rule.marketing));
    // Absence carries meaning: DetectProduct removes from the device each rule attribute that the
    // result lacks, so an empty OEM added here would keep that clean-up from happening.
    if (!rule.oem.empty())
    {
        result.Add(new Attribute(DevAttr::OEM, rule.oem));
    }
    if (!rule.configId.empty())
    {
        result.Add(new Attribute(DevAttr::ConfigID, rule.configId));
    }
    if (rule.lsi)
    {
        result.Add(new Attribute(DevAttr::LSI, true));
    }
    result.Add(new Attribute(DevAttr::ProductProtocol, rule.protocol));
    return true;
}
