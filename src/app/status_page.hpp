#pragma once
// The status of the chain as one HTML page: the grid of stations and days of the chain
// history, its legend, and each station's details with its verdict. The page stands
// alone (its style inside it, no script, no other file), so it can be copied anywhere or
// served as it is, and it reads on a phone: the grid scrolls sideways, the text keeps
// its size.
#include <string>

#include "app/chain_history.hpp"
#include "app/exchange_status.hpp"

namespace polling::app {

// Every text taken from data is escaped. For whoever reads the page by machine, each row
// of the grid carries data-store, each day cell data-day (YYYY-MM-DD) and the name of
// its state (dayEventLook) as its class.
std::string statusPage(const ExchangeStatus& status, const ChainHistory& history);

}  // namespace polling::app
