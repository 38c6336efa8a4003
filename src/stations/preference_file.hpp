#pragma once
// The preference files of the program directory that a package may carry: those of the
// catalogue's rows of type "STP" (Setup.ini, Barcode.ini, Scale.ini).
#include <string_view>

#include "stations/catalogue.hpp"

namespace polling::stations {

// The preference file whose file name (the entry's `table`, "Setup.ini") is `name`
// without regard to case; nullptr for any other name. The entry's spelling is the one
// that packages and the program directory use.
const CatalogueEntry* preferenceFile(std::string_view name);

}  // namespace polling::stations
