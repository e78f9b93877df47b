// What the card's figures cost at the writer's limit: 2,000 spans written to
// spans.json (long spans, answers, tokens, five agents), one of them at
// startUnix 2^61 and one reaching back to 1970, read and counted under
// "all". Prints the median and slowest of the runs; exits 1 when the median
// reaches 50 ms.
//
//   card_figures [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "desktop/native/stats/card_numbers.hpp"
#include "tests/support/temp_home.hpp"

namespace {

using namespace tamboa;

constexpr int span_count = 2000;
constexpr double floor_ms = 50;

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const auto folder = tamboa::testing::make_temp_folder("card-bench");
  const std::int64_t now = static_cast<std::int64_t>(::time(nullptr));
  const char* agents[] = {"codex", "claude", "cursor", "cline", "kilo"};
  std::string text = "[";
  for (int i = 0; i < span_count; ++i) {
    std::int64_t start = now - static_cast<std::int64_t>(i) * 5000;
    std::int64_t end = start + 4000;
    if (i == 7) start = end = std::int64_t{1} << 61;
    if (i == 8) start = 0;
    if (i > 0) text += ",";
    text += R"({"agent":")" + std::string(agents[i % 5]) + R"(","startUnix":)" + std::to_string(start) +
            R"(,"endUnix":)" + std::to_string(end) + R"(,"tokens":)" + std::to_string(1000 + i) +
            R"(,"requests":2,"answerMs":[1200,4800,9000]})";
  }
  tamboa::testing::write_bytes(folder / "spans.json", text + "]");

  const card::CardAsk ask{"all", "clay", "night", 3600, std::string("en")};
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    const auto figures = card::card_numbers(ask, folder);
    times.push_back(ms_since(start));
    if (!figures) {
      std::fprintf(stderr, "card_figures: %s\n", figures.error().c_str());
      return 1;
    }
  }
  std::filesystem::remove_all(folder);
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  std::printf("card_figures spans=%d runs=%d median_ms=%.2f slowest_ms=%.2f floor_ms=%.0f\n", span_count, runs, median,
              times.back(), floor_ms);
  return median < floor_ms ? 0 : 1;
}
