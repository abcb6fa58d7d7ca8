/*
 * Applies the rule with a few flags and the best date so far; NoteModule has to run before Offer,
 * which reads the flag it sets.
 */
#include "features/maintenance/FirmwareModuleChoice.h"

#include "features/maintenance/FirmwareMapping.h"

void FirmwareModuleChoice::NoteModule(bool oemModule)
{
    if (oemModule)
        oemSeen = true;
}

bool FirmwareModuleChoice::Offer(bool oemModule, uint64_t mappingStatus, uint64_t date)
{
    if (mappingStatus == FirmwareMapping::MappingStatus::Current)
        currentVerdict = true;
    if ((!oemModule && oemSeen) || mappingStatus == FirmwareMapping::MappingStatus::Current || bestDate >= date)
        return false;
    chosen = true;
    bestDate = date;
    return true;
}
