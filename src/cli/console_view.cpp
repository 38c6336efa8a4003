#include "cli/console_view.hpp"

namespace polling::cli {

void ConsoleView::setText(app::RunLabel label, const std::string& text) {
  std::string& shown = texts_[static_cast<size_t>(label)];
  if (shown == text) return;
  shown = text;
  switch (label) {
    case app::RunLabel::lblStation: out_ << "Station : " << text << "\n"; break;
    case app::RunLabel::lblCategory: out_ << "  Transmission Options : " << text << "\n"; break;
    case app::RunLabel::lblFiles: out_ << "  DatabaseTable : " << text << "\n"; break;
    case app::RunLabel::lblDesc: out_ << "  Table Description : " << text << "\n"; break;
    case app::RunLabel::lblDateTime: out_ << "  " << activity_ << " Date/Time : " << text << "\n"; break;
    case app::RunLabel::lblStatus: out_ << "Status Of Progress : " << text << "\n"; break;
  }
}

void ConsoleView::setProgress(app::RunGauge gauge, int percent) {
  if (gauge != app::RunGauge::Gauge1 || percent == stationPercent_) return;
  stationPercent_ = percent;
  if (percent > 0) out_ << "Stations done : " << percent << " %\n";
}

void ConsoleView::traceLine(const std::string& line) { out_ << "  " << line << "\n"; }

}  // namespace polling::cli
