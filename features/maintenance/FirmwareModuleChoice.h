#pragma once

#include <cstdint>

// The rule that picks one mapping among the firmware modules of a folder, offered in listing
// order: the newest build date wins (a tie keeps the one met first, a date of 0 never wins), a
// mapping whose "Status" is 0 is never taken, and once a module whose audience is the drive's
// OEM has been met, modules for other audiences are refused, even if that OEM module's own
// mapping was refused or could not be had.
class FirmwareModuleChoice
{
public:
    // Call for every module that matched type and audience, before its mapping is asked for.
    void NoteModule(bool oemModule);
    // Whether the module's mapping replaces the current choice; remembers it when it does.
    bool Offer(bool oemModule, uint64_t mappingStatus, uint64_t date);

    bool HasChoice() const { return chosen; }
    uint64_t GetBestDate() const { return bestDate; }
    // Whether some module answered "Status" 0: the firmware is current as far as it knows.
    bool SawCurrentVerdict() const { return currentVerdict; }

private:
    bool oemSeen = false;
    bool chosen = false;
    bool currentVerdict = false;
    uint64_t bestDate = 0;
};
