#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "cli/Parser.h"

class SmartAttribute;

// The common base of the SMART readers: the attributes of the last run (owned, keyed by ID text
// in byte-wise order), the run flow and the health and life summary numbers. A subclass reads
// and parses in ParseSMART and fills the map and its table.
class SmartParserCore : public Parser
{
public:
    using AttributeMap = std::map<std::string, SmartAttribute*>;

    ~SmartParserCore() override;

    // Empties the map, tests the device, then ParseSMART: status 0 and run state 0 on success.
    bool Execute() override;
    // Health 100, life 100, status 1.
    void Initialize() override;
    void ToPropertyTree(boost::property_tree::ptree& tree) override;

    virtual bool ParseSMART() = 0;

    // Inserts every (ID text, attribute) pair into the caller's map; a key already there keeps
    // its value. The attributes stay owned by the reader until its next run.
    void GetAttributes(AttributeMap& attributes) const;
    int32_t GetHealth() const { return health; }
    int32_t GetLife() const { return life; }
    void ClearAttributes();

protected:
    explicit SmartParserCore(DeviceManagement::Device* device);

    // Stores the attribute under its ID; an attribute already stored under it is deleted.
    void StoreAttribute(SmartAttribute* attribute);
    // A completed run's attributes under "smart_attributes", after the drive's own node; the
    // ATA fields only for ATA attributes. Nothing unless the status is 0.
    void WriteAttributeTree(boost::property_tree::ptree& tree);

    AttributeMap attributes;
    int32_t health = 100;
    int32_t life = 100;
};
