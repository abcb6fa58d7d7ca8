#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "features/settings/SCT.h"

class Attribute;

namespace XmlMessaging
{
class Property;
}

// SCT feature control (action 0004h): reads or sets one drive feature named by a 16-bit feature
// code in word 2. A set carries the new state in word 3 and the option flags in word 4 (bit 0
// set: the state persists across power cycles); a query leaves both 0 and its answer is the
// returned value. No data phase. Eligibility narrows SCT's to the maker's SATA product line.
class SCT_Feature_Control : public SCT
{
public:
    static constexpr uint16_t Action = 0x0004;
    static constexpr uint16_t FunctionSetState = 0x0001;
    static constexpr uint16_t FunctionReturnState = 0x0002;
    static constexpr uint16_t FunctionReturnOptionFlags = 0x0003;
    static constexpr uint16_t NonVolatile = 0x0001;

    SCT_Feature_Control(DeviceManagement::Device* device, FeatureCallbacks* featureCallbacks);
    ~SCT_Feature_Control() override;

    // SCT::Initialize, then 118 when the product is not of the SATA product line.
    void Initialize() override;

    // The message interface's read of one setting: the key's Property with an empty value; with a
    // device, the query `make` builds is run when ready and, at 0, the value becomes `text` of the
    // returned value; the Property "status" holds the final status. Null when the drive cannot
    // take the query (118). The caller owns the result.
    static XmlMessaging::Property* QueryProperty(
        const Attribute& key, DeviceManagement::Device* device,
        const std::function<std::unique_ptr<SCT_Feature_Control>(DeviceManagement::Device*)>& make,
        const std::function<std::string(uint16_t)>& text);

protected:
    // Function `function` on the feature; words 3 and 4 stay 0.
    void PrepareQuery(uint16_t featureCode, uint16_t function);
    // Function 0001h with the state and option flags.
    void PrepareSet(uint16_t featureCode, uint16_t state, uint16_t optionFlags);
    // A query of the state (function 0002h), or a set of `state` with `optionFlags`.
    void PrepareQueryOrSet(uint16_t featureCode, bool query, uint16_t state, uint16_t optionFlags);
    // The scheme of the settings that also report their option flags: a query asks for the
    // flags (0003h) or the state (0002h); a set persists unless it is volatile.
    void PrepareFlaggedSetting(uint16_t featureCode, bool query, bool askOptionFlags, bool isVolatile,
                               uint16_t value);
};
