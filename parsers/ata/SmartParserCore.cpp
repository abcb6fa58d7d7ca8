/*
 * Runs a SMART reader and keeps the attributes it finds. Execute empties the map, tests the drive
 * and calls the subclass's ParseSMART, which hands each attribute to StoreAttribute;
 * WriteAttributeTree later exports the map of a successful run. The map owns its attributes, so
 * pointers obtained through GetAttributes dangle after the next Execute, ClearAttributes or
 * destruction.
 */
#include "parsers/ata/SmartParserCore.h"

#include <boost/property_tree/ptree.hpp>

#include "core/Logger.h"
#include "core/StringConversions.h"
#include "parsers/ata/SmartAttribute_ATA.h"
#include "devicemanagement/Device.h"
#include "parsers/ata/SmartAttribute.h"

namespace
{
const char* const SourceName = "SmartParserCore";
}

SmartParserCore::SmartParserCore(DeviceManagement::Device* device) : Parser(device)
{
    // During construction the subclass part does not exist yet, so only this class's version can
    // run; a subclass constructor calls its own afterwards.
    SmartParserCore::Initialize();
}

SmartParserCore::~SmartParserCore()
{
    ClearAttributes();
}

void SmartParserCore::Initialize()
{
    health = 100;
    life = 100;
    SetStatus(Status::Ready);
}

void SmartParserCore::ToPropertyTree(boost::property_tree::ptree&) {}

void SmartParserCore::ClearAttributes()
{
    for (auto& [id, attribute] : attributes)
        delete attribute;
    attributes.clear();
}

void SmartParserCore::StoreAttribute(SmartAttribute* attribute)
{
    // The emplace leaves an existing entry untouched, so a duplicate is handled by hand: if ID 05
    // is stored twice, the first object is freed and the second takes its place. The map takes
    // ownership in both cases.
    auto [where, inserted] = attributes.emplace(attribute->GetId(), attribute);
    if (!inserted)
    {
        delete where->second;
        where->second = attribute;
    }
}

void SmartParserCore::GetAttributes(AttributeMap& into) const
{
    for (const auto& entry : attributes)
        into.insert(entry);
}

bool SmartParserCore::Execute()
{
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Executing...");
    // Cleared before the drive is tested, so a failed run does not leave the previous run's
    // attributes behind.
    ClearAttributes();
    if (device == nullptr || !device->TestDevice())
    {
        Logger::Log(SourceName, __LINE__, "Execute", LogError, "Drive connection failed.");
        SetStatus(Status::CommunicationFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    Logger::Log(SourceName, __LINE__, "Execute", LogDebug, "Drive connection successful.");
    // ParseSMART must set the failure status and state itself, since nothing is set here when it
    // returns false.
    if (!ParseSMART())
        return false;
    SetStatus(Status::Success);
    SetState(FeatureState::Passed);
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Passed.");
    return true;
}

void SmartParserCore::WriteAttributeTree(boost::property_tree::ptree& tree)
{
    if (GetStatus() != Status::Success)
        return;
    if (device != nullptr)
        device->WriteTo(tree);
    boost::property_tree::ptree& list = tree.add("smart_attributes", "");
    for (const auto& [id, attribute] : attributes)
    {
        boost::property_tree::ptree& node = list.add("attribute", "");
        node.put("id", attribute->GetId());
        node.put("description", attribute->GetDescriptionText());
        node.put("raw", attribute->GetRawText());
        node.put("value", ToDecimalString(attribute->GetNormalizedValue()));
        // The cast gives null for an attribute of another kind, which then gets only the common
        // fields.
        if (auto* ata = dynamic_cast<SmartAttribute_ATA*>(attribute))
        {
            node.put("threshold", ToDecimalString(ata->GetThreshold()));
            node.put("worst", ToDecimalString(ata->GetWorst()));
            node.put("status", ToDecimalString(ata->GetStatusFlags()));
            node.put("pass", ata->GetResult());
        }
        const SmartAttribute::Breakdown breakdown = attribute->GetBreakdown();
        // The "breakdown" node exists only when there are fields to put in it.
        if (!breakdown.empty())
        {
            boost::property_tree::ptree& fields = node.add("breakdown", "");
            for (const auto& [label, value] : breakdown)
            {
                boost::property_tree::ptree& field = fields.add("field", "");
                field.put("description", label);
                field.put("value", value);
            }
        }
    }
}
