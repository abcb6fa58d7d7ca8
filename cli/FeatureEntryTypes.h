#pragma once

// The types a feature's static entry points name (GetCLI, RunCLI, GetCimMethod, RunCIM, Runner),
// declared only, so that a feature header need not include the parser or the message layer.
class CLIParser;
class ZydCLI;
struct RunnerContext;

namespace XmlMessaging
{
class Element;
class Object;
class Property;
} // namespace XmlMessaging
