#pragma once

#include <span>

#include "cli/FeatureRegistry.h"

// The program's feature table and the hooks the features lend the front end. Kept apart from the
// entry point so that main names no feature; it sits above the features, which it binds.
class FeatureTable
{
public:
    // Every feature class in registry order (FeatureOrder), each bound to its two static functions.
    static std::span<const FeatureRow> Rows();

    // Hands the front end the feature functions it calls by pointer: the names of the NVMe SMART
    // attributes and the Drive Information screen's maximum-address reader.
    static void ConnectFrontEnd();
};
