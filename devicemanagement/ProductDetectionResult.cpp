/*
 * Frees or copies out the held collection; Destroy clears the pointer, so an early call followed
 * by the destructor deletes only once.
 */
#include "devicemanagement/ProductDetectionResult.h"

#include "core/AttributeCollection.h"

namespace DeviceManagement
{

ProductDetectionResult::~ProductDetectionResult()
{
    Destroy();
}

void ProductDetectionResult::CopyTo(AttributeCollection& target) const
{
    if (collection_ != nullptr)
        target.AddCopies(collection_);
}

void ProductDetectionResult::Destroy()
{
    delete collection_;
    collection_ = nullptr;
}

} // namespace DeviceManagement
