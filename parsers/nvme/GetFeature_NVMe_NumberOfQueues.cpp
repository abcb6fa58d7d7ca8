/*
 * Splits completion dword 0 into two queue counts, stores both as attributes and prints them below
 * the opening rows.
 */
#include "parsers/nvme/GetFeature_NVMe_NumberOfQueues.h"

#include "core/Attribute.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "devicemanagement/DevAttr.h"

GetFeature_NVMe_NumberOfQueues::GetFeature_NVMe_NumberOfQueues(DeviceManagement::Device* device)
    : GetFeature_NVMe(device, 7, 0, 0, "Number of Queues")
{
}

void GetFeature_NVMe_NumberOfQueues::SetData()
{
    if (table == nullptr)
        return;
    // The upper half is the completion count, the lower half the submission count: 001F000Fh gives
    // 1Fh + 1 = 32 and Fh + 1 = 16. The sum is 32 bits wide, so FFFFh becomes 65536 and does not
    // wrap to 0.
    const uint32_t dword0 = CompletionDword0();
    // The completion carries both counts zero-based: 0 means one queue.
    const uint32_t completionQueues = Bits(dword0, 16, 16) + 1;
    const uint32_t submissionQueues = Bits(dword0, 0, 16) + 1;
    StoreAttribute(new Attribute(DeviceManagement::DevAttr::IOCompletionQueuesRequested, completionQueues));
    StoreAttribute(new Attribute(DeviceManagement::DevAttr::IOSubmissionQueuesRequested, submissionQueues));
    AddOpeningRows(dword0);
    table->AddRow("Number of IO Completion Queues Requested," + ToDecimalString(completionQueues), ",");
    table->AddRow("Number of IO Submission Queues Requested," + ToDecimalString(submissionQueues), ",");
}
