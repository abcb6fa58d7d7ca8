/*
 * Fills the registry in table order, passing each row through the same filter in Register.
 */
#include "cli/FeatureRegistry.h"

FeatureRegistry::FeatureRegistry(std::span<const FeatureRow> rows)
{
    for (const FeatureRow& row : rows)
    {
        Register(row);
    }
}

void FeatureRegistry::Register(const FeatureRow& row)
{
    if (row.getCLI != nullptr && row.runCLI != nullptr)
    {
        // The row is copied, but className is a view, so its text must outlive the registry.
        entries_.push_back(row);
    }
}
