#pragma once

class AttributeCollection;

namespace DeviceManagement
{

// Holds the collection that product detection fills for one identification. The holder owns
// it: identification keeps the holder on its stack, so the collection is gone when the
// identification returns, whatever path it took.
class ProductDetectionResult
{
public:
    ProductDetectionResult() = default;
    ~ProductDetectionResult();
    ProductDetectionResult(const ProductDetectionResult&) = delete;
    ProductDetectionResult& operator=(const ProductDetectionResult&) = delete;

    // The slot DetectProduct fills (it deletes what the slot held before).
    AttributeCollection*& Slot() { return collection_; }
    // The held collection, or null before detection ran.
    const AttributeCollection* Get() const { return collection_; }

    // Adds a deep copy of every held attribute to the target (same names replaced); the held
    // collection stays as it is. Nothing happens while the holder is empty.
    void CopyTo(AttributeCollection& target) const;
    // Deletes the held collection, if any; the holder is empty afterwards.
    void Destroy();

private:
    AttributeCollection* collection_ = nullptr;
};

} // namespace DeviceManagement
