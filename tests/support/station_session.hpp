#pragma once
// What the main window holds while station properties are open: the data module, the
// settings and the identity of the installation as it is now, and a prompter that keeps
// what it was asked.
#include <string>

#include "platform/store_identity.hpp"
#include "settings/settings.hpp"
#include "stations/station_data.hpp"
#include "stations/station_properties.hpp"
#include "support/recording_prompter.hpp"

namespace polling::test {

struct StationSession {
  explicit StationSession(const std::string& home)
      : settings(settings::Settings::fileIn(home)), identity(app::readStoreIdentity(home)) {}
  stations::StationContext context() { return {dm, settings, identity, prompter}; }
  stations::PollingData dm;
  settings::Settings settings;
  app::StoreIdentity identity;
  RecordingPrompter prompter;
};

}  // namespace polling::test
