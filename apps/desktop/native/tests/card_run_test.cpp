// The pet card in the program's own run under a display of its own: the
// tray's Pet card item opens the card window, whose page shows this week's
// figures from a prepared spans.json, and a click on the story format's
// save button writes a 2160 x 3840 PNG that another decoder reads. The
// card window's picture stays in the build folder as card_page.png.
#include "probe_fixture.hpp"

#include <ctime>

namespace tamboa {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::read_bytes;
using testing::write_bytes;
namespace fs = std::filesystem;

class CardRun : public testing::ProbeFixture {};

TEST_F(CardRun, ThePetCardItemOpensTheCardWithTheWeeksFiguresAndSavesTheStory) {
  ASSERT_TRUE(display.ok());
  // Decisions of a second ago count this week whatever the day; one from
  // last month does not.
  const std::int64_t now = static_cast<std::int64_t>(::time(nullptr));
  const std::string recent = std::to_string(now - 1);
  write_bytes(config / "spans.json",
              R"([{"agent":"codex","startUnix":)" + recent + R"(,"endUnix":)" + recent +
                  R"(,"tokens":2500000,"requests":5,"answerMs":[]},)"
                  R"({"agent":"cursor","startUnix":)" + std::to_string(now - 40 * 86400) + R"(,"endUnix":)" +
                  std::to_string(now - 40 * 86400) + R"(,"tokens":null,"requests":7,"answerMs":[]}])");
  ASSERT_TRUE(start({{"TZ", "UTC"}})) << output();
  const auto ids = window_ids();
  ASSERT_TRUE(ids.contains("card")) << output();
  const std::string& card = ids.at("card");
  ASSERT_TRUE(eventually([&] { return page_finished("dorvel", "tamboa://app/"); }, 30s)) << diag_log();
  EXPECT_EQ(map_state(card), "IsUnMapped");

  // Its page loads with the first show.
  send("tray card");
  ASSERT_TRUE(eventually([&] { return page_finished("card", "tamboa://app/card"); }, 30s)) << diag_log();
  ASSERT_TRUE(eventually([&] { return map_state(card) == "IsViewable"; }, 15s)) << output();
  EXPECT_NE(tool({"/usr/bin/xprop", "-id", card, "WM_NAME"}).find("\"Pet card\""), std::string::npos);
  // Tokens, agent time, requests and streak, in that order; only this
  // week's decision counts.
  std::optional<std::string> requests;
  ASSERT_TRUE(eventually([&] {
    requests = page_text("card", ".face .stat:nth-child(3) .value");
    return requests == std::optional<std::string>("5");
  }, 30s)) << requests.value_or("(none)");
  EXPECT_EQ(page_text("card", ".face .stat:nth-child(1) .value"), std::optional<std::string>("2.5M"));
  EXPECT_EQ(page_text("card", ".face .stat:nth-child(2) .value"), std::optional<std::string>("0h"));
  EXPECT_EQ(page_text("card", ".face .stat:nth-child(4) .value"), std::optional<std::string>("1 day"));

  const auto button = resting_box(card, "card", ".primary");
  ASSERT_TRUE(button.has_value());
  tool({"/usr/bin/xdotool", "windowactivate", "--sync", card});
  tool({"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(button->x + button->width / 2),
        std::to_string(button->y + button->height / 2)});
  const fs::path story = config / "cards" / "tam-boa-story.png";
  for (int attempt = 0; attempt < 3 && !fs::exists(story); ++attempt) {
    tool({"/usr/bin/xdotool", "click", "1"});
    eventually([&] { return fs::exists(story); }, 15s);
  }
  ASSERT_TRUE(fs::exists(story)) << output();
  ASSERT_TRUE(eventually([&] {
    const auto note = page_text("card", ".note");
    return note && note->find(story.string()) != std::string::npos;
  }, 15s));

  testing::ChildSpec check;
  check.argv = {"/usr/bin/python3", std::string(TAMBOA_SOURCE_DIR) + "/apps/desktop/native/stats/tests/data/png_tool.py",
                "check", story.string()};
  const auto decoded = testing::run_child(check);
  EXPECT_EQ(decoded.out, "2160 3840\n") << decoded.err;
  tool({"/usr/bin/import", "-window", card, std::string(TAMBOA_SCREENSHOT_DIR) + "/card_page.png"});
}

}  // namespace
}  // namespace tamboa
