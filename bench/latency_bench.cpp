// Benchmark of how soon a door acts on what a person does and what the clock
// decides, on every link: from the sysop's F8 and Ctrl-Break, the caller's
// X, SIGTERM, a hang-up and the caller's time running out to the process
// gone, and from a hot key (F9, Alt-H) to its effect on the sysop's screen.
// The doors are driven as the end-to-end tests drive them (tests/e2e/
// timed_node.h); each figure is the median and the worst of several runs,
// printed as a table of links and actions.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "tests/e2e/timed_node.h"

namespace {

namespace fs = std::filesystem;
using e2e::EndAction;
using e2e::HotKey;
using e2e::NodeLink;
using namespace std::chrono_literals;

constexpr double kGoalSeconds = 0.1;
constexpr NodeLink kLinks[] = {NodeLink::kLocal, NodeLink::kStdio, NodeLink::kTelnet,
                               NodeLink::kSerial, NodeLink::kWatched};
constexpr EndAction kActions[] = {EndAction::kF8,      EndAction::kCallersX, EndAction::kCtrlBreak,
                                  EndAction::kSigterm, EndAction::kHangUp,   EndAction::kTimeUp};
constexpr HotKey kHotKeys[] = {HotKey::kF9, HotKey::kAltH};

// The table's columns: the actions that end a session, then the hot keys.
struct Column {
  std::string title;
  bool is_hot_key;
  EndAction action;
  HotKey key;
};

std::vector<Column> columns() {
  std::vector<Column> all;
  for (EndAction action : kActions) {
    all.push_back({e2e::action_name(action), false, action, HotKey::kF9});
  }
  for (HotKey key : kHotKeys) {
    all.push_back({std::string(e2e::hot_key_name(key)) + " shown", true, EndAction::kF8, key});
  }
  return all;
}

bool applies(NodeLink link, const Column& column) {
  return column.is_hot_key ? e2e::has_sysop_screen(link) : e2e::applies(link, column.action);
}

// Seconds for each cell; a run that failed counts as -1.
using Samples = std::map<std::pair<NodeLink, std::string>, std::vector<double>>;

// The programs of a build directory, at its top.
e2e::Programs programs_in(const fs::path& build) {
  return {fs::absolute(build / "nodeseek").string(),
          fs::absolute(build / "nodeseek-watch").string(), NODESEEK_SAMPLE_DIR};
}

void measure_endings(const e2e::Programs& programs, const fs::path& base, int runs,
                     Samples& samples) {
  for (int run = 0; run < runs; ++run) {
    for (NodeLink link : kLinks) {
      for (EndAction action : kActions) {
        if (action == EndAction::kTimeUp || !e2e::applies(link, action)) continue;
        const fs::path dir = base / "node";
        double seconds = -1;
        {
          e2e::TimedNode node(programs, link, dir);
          if (node.reach_menu()) {
            const auto done = node.act(action);
            seconds = e2e::wait_for_endings({&node}, done, 120s).front().seconds;
          } else {
            std::fprintf(stderr, "latency_bench: %s\n", node.what_happened().c_str());
          }
        }
        fs::remove_all(dir);
        samples[{link, e2e::action_name(action)}].push_back(seconds);
      }
    }
  }
}

void measure_hot_keys(const e2e::Programs& programs, const fs::path& base, int runs,
                      Samples& samples) {
  for (int run = 0; run < runs; ++run) {
    for (NodeLink link : kLinks) {
      if (!e2e::has_sysop_screen(link)) continue;
      const fs::path dir = base / "node";
      {
        e2e::TimedNode node(programs, link, dir);
        const bool at_menu = node.reach_menu();
        for (HotKey key : kHotKeys) {
          std::vector<double> seconds = at_menu ? node.hot_key_seconds(key) : std::vector<double>{};
          if (seconds.empty()) seconds.push_back(-1);
          auto& cell = samples[{link, std::string(e2e::hot_key_name(key)) + " shown"}];
          cell.insert(cell.end(), seconds.begin(), seconds.end());
        }
      }
      fs::remove_all(dir);
    }
  }
}

// Every link's time-up at once, a minute's change for each run.
void measure_time_up(const e2e::Programs& programs, const fs::path& base, int runs,
                     Samples& samples) {
  const std::vector<NodeLink> links(std::begin(kLinks), std::end(kLinks));
  for (int run = 0; run < runs; ++run) {
    const std::vector<e2e::Ending> endings = e2e::time_up_endings(programs, links, base);
    for (size_t i = 0; i < links.size(); ++i) {
      const double seconds = i < endings.size() ? endings[i].seconds : -1;
      samples[{links[i], e2e::action_name(EndAction::kTimeUp)}].push_back(seconds);
    }
    for (NodeLink link : links) fs::remove_all(base / e2e::link_name(link));
  }
}

// "median/worst" in milliseconds, "fail" when a run never ended, a star
// past the goal.
std::string cell_text(std::vector<double> seconds, double& worst_of_all) {
  if (seconds.empty()) return "-";
  std::sort(seconds.begin(), seconds.end());
  if (seconds.front() < 0) {
    worst_of_all = 1e9;
    return "fail";
  }
  const double median = seconds[seconds.size() / 2];
  const double worst = seconds.back();
  worst_of_all = std::max(worst_of_all, worst);
  char text[40];
  std::snprintf(text, sizeof text, "%.1f/%.1f%s", median * 1000, worst * 1000,
                worst >= kGoalSeconds ? "*" : "");
  return text;
}

double print_table(const Samples& samples, int runs, int time_up_runs) {
  const std::vector<Column> all = columns();
  std::printf("latency in ms, median/worst of %d runs, %d of time-up (* over %.0f ms):\n", runs,
              time_up_runs, kGoalSeconds * 1000);
  std::printf("%-9s", "");
  for (const Column& column : all) std::printf(" %13s", column.title.c_str());
  std::printf("\n");
  double worst = 0;
  for (NodeLink link : kLinks) {
    std::printf("%-9s", e2e::link_name(link));
    for (const Column& column : all) {
      const auto found = samples.find({link, column.title});
      const std::string text =
          !applies(link, column) || found == samples.end() ? "-" : cell_text(found->second, worst);
      std::printf(" %13s", text.c_str());
    }
    std::printf("\n");
  }
  return worst;
}

}  // namespace

// Arguments: the build directory whose programs are measured (default
// build-bench), the runs of each measurement (default 5), the runs of the
// time-up measurement, a minute's change each (default the same).
int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const e2e::Programs programs = programs_in(argc > 1 ? argv[1] : "build-bench");
  const int runs = argc > 2 ? std::stoi(argv[2]) : 5;
  const int time_up_runs = argc > 3 ? std::stoi(argv[3]) : runs;
  if (!fs::exists(programs.door) || !fs::exists(programs.watch)) {
    std::fprintf(stderr, "latency_bench: no %s or %s\n", programs.door.c_str(),
                 programs.watch.c_str());
    return 2;
  }
  const fs::path base =
      fs::temp_directory_path() / ("nodeseek-latency-" + std::to_string(::getpid()));
  fs::create_directories(base);
  Samples samples;
  measure_endings(programs, base, runs, samples);
  measure_hot_keys(programs, base, runs, samples);
  measure_time_up(programs, base, time_up_runs, samples);
  fs::remove_all(base);
  std::printf("programs: %s\n", programs.door.c_str());
  const double worst = print_table(samples, runs, time_up_runs);
  bench::report("latency, the worst figure of the table", worst * 1000, "ms", "< 100",
                worst < kGoalSeconds);
}
