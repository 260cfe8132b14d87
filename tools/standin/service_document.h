#pragma once
// The format 2.0 documents the stand-in data service answers downloads with.
#include <string>
#include <vector>

#include "simulated_logger.h"

namespace standin {

// The download answer for `records` (none: a document without a Data element).
std::string downloadDocument(const SimulatedLogger& logger, const std::vector<Record>& records,
                             orvakit::OrvaSeconds now);
// A document whose root holds no Device element.
std::string documentWithoutDevice();
// Makes the sensor number of the document's first port no number ("x122"): the document still
// converts and saves whole, but no reader can load it.
void spoilFirstPort(std::string& document);
// Removes the Device element's `id` attribute, which every service document carries.
void dropDeviceId(std::string& document);

}  // namespace standin
