/*
 * Sends one complete report to a callback table, skipping functions left null.
 */
#include "cli/FeatureCallbacks.h"

FeatureCallbacks::FeatureCallbacks() = default;

void FeatureCallbacks::Report(const FeatureCallbacks* callbacks, int32_t percent, int32_t state, int32_t status)
{
    if (callbacks == nullptr)
        return;
    if (callbacks->onProgress != nullptr)
        callbacks->onProgress(callbacks->context, percent);
    // State goes out before status here, whereas Feature::ConnectionAnswered sets status first.
    if (callbacks->onState != nullptr)
        callbacks->onState(callbacks->context, state);
    if (callbacks->onStatus != nullptr)
        callbacks->onStatus(callbacks->context, status);
}
