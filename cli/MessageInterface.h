#pragma once

#include <string>
#include <vector>

#include "cli/StatusCodes.h"

struct RunnerContext;

namespace DeviceManagement
{
class Device;
}

namespace XmlMessaging
{
class Element;
class List;
class Object;
class Property;
} // namespace XmlMessaging

// The message interface every feature carries beside its command line: a method descriptor
// (an Object of "type" "method" naming the feature and its parameters) and a message handler
// that serves one request. Nothing on the command line calls either. These helpers build the
// descriptor pieces every feature repeats and read a request's parameters.
namespace MessageInterface
{
// Builds a feature's descriptor for a device, or without one (null); null when the feature
// cannot run on that device. The caller owns the result.
using MethodDescriptorBuilder = XmlMessaging::Object* (*)(DeviceManagement::Device* device);
// Serves one request for the devices it addresses; returns the status.
using MessageHandler = FeatureStatus (*)(RunnerContext* context, XmlMessaging::Element* request,
                                         std::vector<DeviceManagement::Device*>& devices);

// A new descriptor: "type" "method", "name", and each of "displayName", "category" and
// "targetType" that is not empty. The caller owns it.
XmlMessaging::Object* NewMethodDescriptor(const std::string& name, const std::string& displayName = "",
                                          const std::string& category = "", const std::string& targetType = "");
// Appends an input parameter: a Property with "name", "type", "required" ("True"/"False") and
// "direction" "i". The descriptor owns it.
XmlMessaging::Property* AddParameter(XmlMessaging::Object& descriptor, const std::string& name,
                                     const std::string& type, bool required);
// Appends an output list: "type" (such as "table") and "direction" "o". The descriptor owns it.
XmlMessaging::List* AddOutputList(XmlMessaging::Object& descriptor, const std::string& type);
// The value text of the first Property child of the request (a Message or an Object) whose
// "name" is `name`, Properties inside its Objects not counted;
// `fallback` when there is none or the request is null.
std::string GetParameterValue(XmlMessaging::Element* request, const std::string& name,
                              const std::string& fallback = "");
} // namespace MessageInterface
