#pragma once

#include <span>

#include "cli/FeatureRegistry.h"

// The program's feature table and the hooks the features lend the front end. Declared here so
// that the entry point names no feature; defined with the features, which the program links.
class FeatureTable
{
public:
    // Every feature class in registry order (FeatureOrder), each bound to its two static functions.
    static std::span<const FeatureRow> Rows();

    // Hands the front end the feature functions it calls by pointer: the names of the NVMe SMART
    // attributes and the Drive Information screen's maximum-address reader.
    static void ConnectFrontEnd();
};
