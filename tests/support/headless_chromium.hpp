#pragma once
// Pages opened as a reader's browser opens them: Debian's chromium, headless. The page
// is rendered from a copy with a probe script appended that writes into the DOM what the
// browser computed (each day cell's background colour, the time taken to render), and
// the DOM is read back with --dump-dom.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include <fmt/core.h>

#include "support/temp_dir.hpp"

namespace polling::test {

// The script the copy gets before its </body>.
inline constexpr const char* kRenderProbe =
    "<script>for (const td of document.querySelectorAll('td[data-day]'))"
    " td.setAttribute('data-computed-background', getComputedStyle(td).backgroundColor);"
    "document.body.setAttribute('data-rendered-ms', performance.now().toFixed(0));</script>";

inline bool chromiumInstalled() { return run("command -v chromium").exitCode == 0; }

// "rgb(220, 38, 38)" for "#dc2626": how a browser reports a computed colour.
inline std::string rgbOf(const std::string& hex) {
  const auto part = [&](size_t at) { return std::stoi(hex.substr(at, 2), nullptr, 16); };
  return fmt::format("rgb({}, {}, {})", part(1), part(3), part(5));
}

struct RenderedPage {
  std::string dom;
  double seconds = 0;  // the browser's run, start to exit
  // Per "store day" (day as YYYY-MM-DD): the cell's class (its state) and computed background.
  std::map<std::string, std::pair<std::string, std::string>> cells;
  int stationRows = 0;    // rows of the grid
  std::string renderedMs;  // what the probe measured from navigation start
};

class HeadlessChromium {
 public:
  // Runs chromium with `args` and the page `file`, with a profile of its own.
  RunResult open(const std::string& args, const std::filesystem::path& file) const {
    return run("chromium --headless --no-sandbox --disable-gpu --disable-dev-shm-usage --no-first-run "
               "--user-data-dir='" +
               profile_.file("profile") + "' " + args + " 'file://" + file.string() + "'");
  }

  // The page `file` with the probe, rendered and read back.
  RenderedPage render(const std::filesystem::path& file) const {
    std::string page = readFile(file);
    const auto end = page.rfind("</body>");
    EXPECT_NE(end, std::string::npos) << file;
    page.insert(end == std::string::npos ? page.size() : end, kRenderProbe);
    const std::filesystem::path probed = profile_.path() / "probed.html";
    std::ofstream(probed, std::ios::binary) << page;
    RenderedPage rendered;
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = open("--dump-dom", probed);
    rendered.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.exitCode, 0) << r.output.substr(0, 2000);
    rendered.dom = r.output;
    static const std::regex cell(
        "<td class=\"([^\"]*)\" data-day=\"([^\"]*)\"[^>]*data-computed-background=\"([^\"]*)\"");
    const std::string rowStart = "<tr data-store=\"";
    for (size_t at = rendered.dom.find(rowStart); at != std::string::npos; at = rendered.dom.find(rowStart, at)) {
      at += rowStart.size();
      const std::string store = rendered.dom.substr(at, rendered.dom.find('"', at) - at);
      const std::string cells = rendered.dom.substr(at, rendered.dom.find("</tr>", at) - at);
      ++rendered.stationRows;
      for (auto c = std::sregex_iterator(cells.begin(), cells.end(), cell); c != std::sregex_iterator(); ++c)
        rendered.cells[store + " " + (*c)[2].str()] = {(*c)[1].str(), (*c)[3].str()};
    }
    std::smatch ms;
    static const std::regex renderedMs("data-rendered-ms=\"([0-9]+)\"");
    if (std::regex_search(rendered.dom, ms, renderedMs)) rendered.renderedMs = ms[1].str();
    return rendered;
  }

  // A picture of the page at a window of `width` x `height` pixels, saved as `name` in
  // POLLING_SCREENSHOTS_DIR when that names a directory.
  void screenshot(const std::filesystem::path& file, int width, int height, const std::string& name) const {
    const char* dir = std::getenv("POLLING_SCREENSHOTS_DIR");
    if (!dir || !*dir) return;
    std::filesystem::create_directories(dir);
    const RunResult r = open(fmt::format("--hide-scrollbars --window-size={},{} --screenshot='{}/{}'", width, height,
                                         dir, name),
                             file);
    EXPECT_EQ(r.exitCode, 0) << r.output;
  }

 private:
  TempDir profile_;
};

}  // namespace polling::test
