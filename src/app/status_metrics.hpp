#pragma once
// The status of the chain as Prometheus metrics in the text exposition format, for
// node_exporter's textfile collector: gauges named polling_*, times in seconds since the
// epoch (*_timestamp_seconds), one series per station labelled store="<code>". A moment
// not known (a station that never ran) has no series.
#include <string>

#include "app/chain_history.hpp"
#include "app/exchange_status.hpp"

namespace polling::app {

std::string statusMetrics(const ExchangeStatus& status, const ChainHistory& history);

}  // namespace polling::app
