#pragma once
// What packing (Process Out) and unpacking (Process In) show and log alike: the first
// display of the run dialog and the "Compressing" / "De-Compressing" lines of the logs.
#include <string>

#include "platform/run_view.hpp"

namespace polling::package {

// The first display of packing and unpacking: Gauge2 at 0 in yellow, `status` shown.
void showPackingStart(app::RunView& view, const std::string& status);

// The log lines of `activity` ("Compressing", "De-Compressing") for `station`:
// the start lines (polling log "#2  ", station log "#1  "), a station-log step line
// "#12 " of `text` and "   (" + outcome + ")", and the end lines (station log "#1  ",
// polling log "#2  ") with the outcome "End" or "Error". Throw as the log writers do.
void logPackingStart(const std::string& station, const std::string& activity);
void logPackingStep(const std::string& station, const std::string& text, const std::string& outcome);
void logPackingEnd(const std::string& station, const std::string& activity, const std::string& outcome);

}  // namespace polling::package
