#include "package/packing_log.hpp"

#include "logs/log_writer.hpp"

namespace polling::package {
namespace {

std::string withOutcome(const std::string& text, const std::string& outcome) {
  return text + "   (" + outcome + ")";
}

}  // namespace

void showPackingStart(app::RunView& view, const std::string& status) {
  view.setProgress(app::RunGauge::Gauge2, 0);
  view.setColour(app::RunGauge::Gauge2, app::GaugeColour::Yellow);
  view.setText(app::RunLabel::lblStatus, status);
  view.repaint();
}

void logPackingStart(const std::string& station, const std::string& activity) {
  logs::writePollingLog(logs::kPack, station, withOutcome(activity, "Start"));
  logs::writeStationLog(logs::kTop, station, withOutcome(activity, "Start"));
}

void logPackingStep(const std::string& station, const std::string& text, const std::string& outcome) {
  logs::writeStationLog(logs::kStep, station, withOutcome(text, outcome));
}

void logPackingEnd(const std::string& station, const std::string& activity, const std::string& outcome) {
  logs::writeStationLog(logs::kTop, station, withOutcome(activity, outcome));
  logs::writePollingLog(logs::kPack, station, withOutcome(activity, outcome));
}

}  // namespace polling::package
