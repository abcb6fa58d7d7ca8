#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "cli/Function.h"
#include "features/maintenance/SendFormat.h"

// "-format [SES] [PI] [LBAF] [PIL] [MS]": one Format NVM for one namespace of an NVMe drive, or
// an erase of a whole ATA drive (secure erase, or sanitize when security is frozen), after the
// values were checked against the drive and the user confirmed (or gave "-force").
class Format : public Function
{
public:
    Format(DeviceManagement::Device* device, uint32_t namespaceId, uint8_t ses, uint8_t pi, uint8_t lbaf,
           uint8_t pil, uint8_t ms, bool force, FeatureCallbacks* featureCallbacks);
    ~Format() override;

    bool Execute() override;
    void Initialize() override;

    void SetForce(bool value);
    void SetEnhancedErase(bool value);
    // The format erases every namespace of the controller, not only the one it names.
    bool FormatsEveryNamespace() const;
    // Why it does (or that the drive would not say).
    SendFormat::Reach GetReach() const;
    // The prompt's line about namespaces the format reaches that this host cannot see ("" when
    // there are none).
    std::string GetUnseenWarning() const;

    // ---- Message interface (not used by the command line) ----
    static XmlMessaging::Object* GetCimMethod(DeviceManagement::Device* device);
    static FeatureStatus RunCIM(RunnerContext* context, XmlMessaging::Element* request,
                                std::vector<DeviceManagement::Device*>& devices);
    static XmlMessaging::Object* GetCimDeleteMethod(DeviceManagement::Device* device);
    static FeatureStatus RunCIMDelete(RunnerContext* context, XmlMessaging::Element* request,
                                      std::vector<DeviceManagement::Device*>& devices);

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);
    // The whole run on one device; also the format step of "-max_address".
    static int Runner(DeviceManagement::Device* device, uint32_t namespaceId, uint8_t ses, uint8_t pi,
                      uint8_t lbaf, uint8_t pil, uint8_t ms, ZydCLI* cli, RunnerContext* context, bool force);

    // The value checks against the drive: 1 when every value fits, else 73; each refusal's line
    // goes to standard output when `print` is set.
    static int CheckValues(DeviceManagement::Device* device, uint8_t ses, uint8_t pi, uint8_t lbaf, uint8_t pil,
                           uint8_t ms, bool print);

private:
    bool force_ = false;
    std::unique_ptr<SendFormat> formatCommand_;
    uint32_t namespaceId_ = 0;
    uint8_t ses_ = 0;
    uint8_t pi_ = 0;
    uint8_t lbaf_ = 0;
    uint8_t pil_ = 0;
    uint8_t ms_ = 0;
};
