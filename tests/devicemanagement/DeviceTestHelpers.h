#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "core/AttributeCollection.h"
#include "core/TextTable.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/CommandSet.h"
#include "CapturedLog.h"
#include "support/TempDirectory.h"

namespace DeviceTest
{

// A scratch folder for one test, removed with everything in it afterwards.
class ScratchFolder : public TempDirectory
{
public:
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

// The smallest concrete device: a plain device with a one-row table.
class PlainDevice : public DeviceManagement::Device
{
public:
    PlainDevice() = default;
    explicit PlainDevice(const DeviceOptions& options) : Device(options) {}
    PlainDevice* Clone() const override
    {
        auto* clone = new PlainDevice();
        clone->CopyFrom(*this);
        return clone;
    }
    TextTable* GetInformationTable() const override
    {
        auto* table = new TextTable();
        table->AddHeader("Index,Model");
        table->AddRow("-1," + GetStringAttribute(DeviceManagement::DevAttr::ModelNumber));
        return table;
    }
    void WriteTo(boost::property_tree::ptree& tree) const override { tree.add("plain", ""); }
};

// A command set that sends nothing and counts its own life; clones are bound to the new device.
class CountingCommandSet : public DeviceManagement::CommandSet
{
public:
    CountingCommandSet(const std::string& type, AttributeCollection* attributes,
                       DeviceManagement::CommandPath* path, int* deletions = nullptr)
        : CommandSet(attributes, path), deletions_(deletions)
    {
        SetType(type);
    }
    ~CountingCommandSet() override
    {
        if (deletions_ != nullptr)
            ++*deletions_;
    }
    CommandSet* Clone(const DeviceManagement::CommandSetBinding& device) const override
    {
        return new CountingCommandSet(GetType(), device.attributes, device.path, deletions_);
    }
    void SetRecording(bool on, XmlMessaging::List* list) override
    {
        CommandSet::SetRecording(on, list);
        lastList = list;
    }

    XmlMessaging::List* lastList = nullptr;

private:
    int* deletions_;
};

// A drive whose device test answers as told and which counts its deletion.
class ScriptedDrive : public DeviceManagement::Drive
{
public:
    ScriptedDrive(const std::string& path, const std::string& model, const std::string& serial, bool answers = true,
                  int* deletions = nullptr)
        : tag(path), answers_(answers), deletions_(deletions)
    {
        using namespace DeviceManagement;
        GetAttributes()->Add(new Attribute(DevAttr::DevicePath, path));
        GetAttributes()->Add(new Attribute(DevAttr::ModelNumber, model));
        GetAttributes()->Add(new Attribute(DevAttr::SerialNumber, serial));
    }
    ~ScriptedDrive() override
    {
        if (deletions_ != nullptr)
            ++*deletions_;
    }
    bool TestDevice() override { return answers_; }
    void UpdateFrom(const Drive& other) override
    {
        ++updates;
        updatedFrom.push_back(other.GetStringAttribute(DeviceManagement::DevAttr::DevicePath));
        Drive::UpdateFrom(other);
    }
    std::string Path() const { return GetStringAttribute(DeviceManagement::DevAttr::DevicePath); }

    // The path it was made with; a refresh may change its attributes, never this.
    const std::string tag;
    int updates = 0;
    std::vector<std::string> updatedFrom;

private:
    bool answers_;
    int* deletions_;
};

} // namespace DeviceTest
