#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ModuleFileAuthentication.h"

// Test-only sealing, for tests that need module files (firmware modules, the LSI adapter
// library) that pass or fail authentication. Install the key with SetModuleKey, or pass it to
// the functions that take one.

// A fixed key that is not the build's key.
ModuleKey TestModuleKey();

// Writes content, (length mod 16) zero bytes, a fixed vector and the digest to destination with
// mode 0644, replacing it. False when the content is shorter than 16 bytes or the file cannot be
// written.
bool WriteSealedFile(const std::string& destination, const std::vector<uint8_t>& content,
                     const ModuleKey& key);

// Seals the file at source into destination (which may be source itself).
bool SealModuleFileTo(const std::string& source, const std::string& destination,
                      const ModuleKey& key);
