#pragma once

#include <string>
#include <vector>

class AttributeCollection;

// One test of a rule's condition. Every text is compared with the drive's upper-cased text.
struct RuleAlternative
{
    enum class Test
    {
        ModelEquals,        // "M=": the model number is exactly the text
        ModelBeginsWith,    // "M^"
        SerialBeginsWith,   // "S^"
        FirmwareBeginsWith, // "F^"
    };

    Test test = Test::ModelEquals;
    std::string text;
};

// One row of the model-number rule table: a condition (alternatives joined by OR) and the
// product attributes it gives. Product, OEM and protocol hold the constants' texts.
struct ModelRule
{
    std::vector<RuleAlternative> alternatives;
    // Empty, or a regular expression that the serial number must also contain for a
    // ModelEquals alternative to hold.
    std::string serialPattern;
    std::string product;
    std::string marketing;
    std::string oem;      // empty: the row names no OEM
    std::string configId; // empty: the row gives no configuration id
    bool lsi = false;
    std::string protocol;
};

// An ordered table of model-number rules. The first row whose condition holds gives a drive's
// product attributes; no other row is consulted.
//
// Source form, one row per line, eight fields separated by a tab:
//   1. alternatives separated by "|", each M=literal, M^prefix, S^prefix or F^prefix
//   2. serial-number pattern (empty for none)
//   3. PRODUCTS identifier   4. marketing text   5. OEMS identifier or empty
//   6. configuration id or empty   7. "1" for LSI or empty   8. PROTOCOLS identifier
// Empty lines are skipped.
class ProductRuleTable
{
public:
    ProductRuleTable() = default;
    explicit ProductRuleTable(std::vector<ModelRule> rules);

    // Reads the source form. A faulty row is left out and described in errors ("line N: ...")
    // when errors is not null; the other rows keep their order.
    static ProductRuleTable Parse(const std::string& text, std::vector<std::string>* errors);

    // The table built into the program, read once on first use.
    static const ProductRuleTable& BuiltIn();
    // The built-in table's source text.
    static const std::string& BuiltInText();

    const std::vector<ModelRule>& GetRules() const;

    // The index of the first row whose condition holds for the three texts (already
    // upper-cased), or -1 when no row does. A pattern that cannot be compiled or searched counts
    // as no match.
    int FindRule(const std::string& model, const std::string& serial,
                 const std::string& firmware) const;

    // Reads Firmware, ModelNumber and SerialNumber of the device, upper-cases them and appends
    // the first matching row's attributes to the result (Vexel, Product, MarketingString, OEM,
    // ConfigID, LSI, ProductProtocol; the optional ones only where the row gives them). Appends
    // nothing when no row matches; never changes the device. True when a row matched.
    bool Evaluate(const AttributeCollection& device, AttributeCollection& result) const;

private:
    std::vector<ModelRule> rules_;
};
