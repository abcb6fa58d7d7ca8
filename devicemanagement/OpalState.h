#pragma once

#include <string>

// The texts a device's OpalState attribute takes. The scan records "No Opal" only; the others
// are what a drive's TCG state reads as once it is queried.
namespace DeviceManagement::OpalState
{

inline const std::string OpalReady{"Opal Ready"};
inline const std::string OpalActivated{"Opal Activated"};
inline const std::string SessionStarted{"Session Started"};
inline const std::string Unknown{"Unknown"};
inline const std::string NoOpal{"No Opal"};

} // namespace DeviceManagement::OpalState
