// zorvan-polling: the desktop program without a command, the headless front end with one.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <iostream>
#include <map>

#include "app/init_store.hpp"
#include "cli/commands.hpp"
#include "platform/program_dir.hpp"

#ifdef POLLING_HAVE_GUI
#include "app/frm_Main.hpp"
#endif

int main(int argc, char** argv) {
  CLI::App cli{"Zorvan POS Polling Module"};
  cli.require_subcommand(0, 1);
  std::string home;
  bool yes = false;
  cli.add_option("--home", home, "Program directory (default: the executable's directory)");
  cli.add_flag("--yes", yes, "Answer Yes to every confirmation");

  polling::app::InitOptions init;
  std::string role = "main";
  auto* initCmd = cli.add_subcommand("init", "Create the databases and settings of an installation");
  initCmd->add_option("--store", init.store, "Own store code")->required();
  initCmd->add_option("--desc", init.desc, "Own store description");
  initCmd->add_option("--role", role, "main, remote or infocenter")
      ->check(CLI::IsMember({"main", "remote", "infocenter"}));
  initCmd->add_flag("--stock-post", init.stockPost, "A remote store that posts stock");
  initCmd->add_option("--polling-path", init.pollingPath, "Polling root directory");

  auto* stationsCmd = cli.add_subcommand("stations", "List the stations");

  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = cli.exit(e);
    return code == 0 ? 0 : 2;
  }
  if (!home.empty()) polling::setProgramDir(home);

  try {
    if (*initCmd) {
      static const std::map<std::string, polling::app::StoreRole> roles{
          {"main", polling::app::StoreRole::Main},
          {"remote", polling::app::StoreRole::Remote},
          {"infocenter", polling::app::StoreRole::InfoCenter}};
      init.role = roles.at(role);
      return polling::cli::runInit(init);
    }
    if (*stationsCmd) return polling::cli::runStations();
#ifdef POLLING_HAVE_GUI
    return polling::app::runDesktop(argc, argv);
#else
    std::cerr << "This build has no desktop program; give a command (see --help)\n";
    return 2;
#endif
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
