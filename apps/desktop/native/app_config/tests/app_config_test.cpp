/*
 * Checks the configuration that build returns, and the permission answers drawn from it, against
 * values written out by hand. Tests that need a config make their own through shipped, so no state
 * passes between them. The policy tests compare whole strings, and the grant test runs a table of
 * label and command pairs through check_shell_command.
 */
#include "desktop/native/app_config/app_config.hpp"

#include "desktop/native/app_config/window_label.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace tamboa::app_config {
namespace {

// Empty assets and hashes are enough, since build only stores them and derives nothing from them.
AppConfig shipped() { return build({}, {}); }

// One spec per label, in the order the shell creates them, each page at its
// label's path; only the Dorvel window is see-through.
TEST(AppConfig, DeclaresTheSixWindowsInOrderAllHidden) {
  const AppConfig c = shipped();
  const std::string_view labels[] = {window_label::dorvel,  window_label::connect, window_label::settings,
                                     window_label::onboard, window_label::sounds,  window_label::card};
  // Stops the test on a wrong count, because the loop indexes c.windows by the label's position.
  ASSERT_EQ(c.windows.size(), std::size(labels));
  for (std::size_t i = 0; i < std::size(labels); ++i) {
    const WindowSpec& w = c.windows[i];
    SCOPED_TRACE(w.label);
    EXPECT_EQ(w.label, labels[i]);
    const bool dorvel = w.label == window_label::dorvel;
    // The label settings gives /settings; the dorvel window alone sits at the root path.
    EXPECT_EQ(w.page, dorvel ? std::string("/") : "/" + w.label);
    EXPECT_FALSE(w.title.empty());
    EXPECT_GT(w.width, 0);
    EXPECT_GT(w.height, 0);
    EXPECT_EQ(w.transparent, dorvel);
    EXPECT_EQ(w.resizable, !dorvel && w.label != window_label::connect);
    EXPECT_FALSE(w.visible);
    EXPECT_TRUE(w.create_at_start);
    EXPECT_EQ(w.min_size.has_value(), w.label == window_label::settings);
    ASSERT_TRUE(w.background.has_value());
    EXPECT_EQ(*w.background, (dorvel ? Rgba{0, 0, 0, 0} : Rgba{10, 10, 12, 255}));
  }
  EXPECT_EQ(c.windows.front().title, "Tam Boa");
  EXPECT_EQ(std::tie(c.windows.front().width, c.windows.front().height), std::make_tuple(328.0, 40.0));
}

TEST(AppConfig, DorvelWindowIsAFramelessTopmostOverlay) {
  const AppConfig c = shipped();
  const WindowSpec& d = c.windows.front();
  ASSERT_TRUE(d.position.has_value());
  EXPECT_EQ(std::tie(d.position->x, d.position->y), std::make_tuple(0.0, 0.0));
  EXPECT_TRUE(d.always_on_top);
  EXPECT_TRUE(d.skip_taskbar);
  EXPECT_FALSE(d.shadow);
  EXPECT_FALSE(d.focused);
  EXPECT_FALSE(d.centered);
}

TEST(AppConfig, SettingsCannotShrinkBelowItsMinimum) {
  const AppConfig c = shipped();
  // Index 2 is settings by creation order, which the first test pins down.
  const WindowSpec& s = c.windows[2];
  ASSERT_TRUE(s.min_size.has_value());
  EXPECT_EQ(std::tie(s.min_size->width, s.min_size->height), std::make_tuple(900.0, 620.0));
}

TEST(AppConfig, ShippedPolicyLetsNoInlineOrForeignScriptRun) {
  // Comparing the full text also catches an added source or a changed order, which a search for
  // one source would miss.
  EXPECT_EQ(shipped().security_policy,
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; "
            "img-src 'self' data:; connect-src 'self' ipc:");
}

TEST(AppConfig, DevelopmentPolicyAddsTheDevServerButNoInlineScripts) {
  // The http address yields a ws one, expected in connect-src alone.
  const std::string p = content_security_policy(std::string("http://127.0.0.1:5173"));
  EXPECT_EQ(p,
            "default-src 'self' http://127.0.0.1:5173; script-src 'self' http://127.0.0.1:5173; "
            "style-src 'self' 'unsafe-inline' http://127.0.0.1:5173; font-src 'self' http://127.0.0.1:5173; "
            "img-src 'self' data: http://127.0.0.1:5173; "
            "connect-src 'self' ipc: http://127.0.0.1:5173 ws://127.0.0.1:5173");
}

TEST(AppConfig, GrantsGoByWindowLabel) {
  const AppConfig c = shipped();
  struct Case {
    const char* label;
    const char* command;
    bool allowed;
  };
  // dorvel-9 lies just past the eight granted dorvel labels, Settings differs from the real label
  // by case only, and shell:window.setPosition has no row in the command table, so even the
  // settings window is refused.
  const Case cases[] = {
      {"settings", "shell:window.close", true},
      {"settings", "shell:window.minimize", true},
      {"settings", "shell:window.toggleMaximize", true},
      {"settings", "shell:window.startDragging", true},
      {"connect", "shell:window.close", false},
      {"connect", "shell:window.startDragging", false},
      {"dorvel", "shell:event.emit", true},
      {"dorvel", "shell:app.getVersion", true},
      {"settings", "shell:app.getVersion", true},
      {"dorvel-9", "shell:app.getVersion", false},
      {"dorvel-5", "shell:event.emit", true},
      {"dorvel-5", "shell:window.isMaximized", true},
      {"dorvel-5", "shell:window.minimize", false},
      {"dorvel-9", "shell:event.emit", false},
      {"Settings", "shell:window.close", false},
      {"settings", "shell:window.setPosition", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.label) + " " + k.command);
    const std::optional<std::string> refusal = check_shell_command(c, k.label, k.command);
    if (k.allowed) {
      // The dereference is evaluated only when the check fails, that is, when a refusal is
      // present.
      EXPECT_FALSE(refusal.has_value()) << *refusal;
    } else {
      ASSERT_TRUE(refusal.has_value());
      EXPECT_EQ(*refusal, std::string("Command ") + k.command + " not allowed by ACL");
    }
  }
}

TEST(AppConfig, VersionAndIdentity) {
  const AppConfig c = shipped();
  EXPECT_EQ(c.product_name, "Tam Boa");
  EXPECT_EQ(c.identifier, "dev.tamboa.desktop");
  EXPECT_EQ(c.package_name, "tam-boa-desktop");
  EXPECT_FALSE(c.development_server.has_value());
  // The text and the three numbers come from separate constants, and this keeps them in step. The
  // expected form has no pre-release or build suffix.
  const std::string parsed = std::to_string(c.semantic_version.major) + "." +
                             std::to_string(c.semantic_version.minor) + "." +
                             std::to_string(c.semantic_version.patch);
  EXPECT_EQ(c.version, parsed);
}

TEST(AppConfig, WindowIconIsA256PixelRgbaPng) {
  const AppConfig c = shipped();
  const auto png = c.default_window_icon_png;
  // 33 bytes cover the 8-byte PNG signature and the whole IHDR chunk: 4 for length, 4 for type, 13
  // of data and 4 of checksum.
  ASSERT_GT(png.size(), 33u);
  const std::string head(png.begin(), png.begin() + 33);
  EXPECT_EQ(head.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(head.substr(12, 4), "IHDR");
  // The length 8 is given because a plain literal would end at the first zero byte. Each side is
  // four bytes, high byte first: 0, 0, 1, 0 is 256.
  EXPECT_EQ(head.substr(16, 8), std::string("\0\0\1\0\0\0\1\0", 8));  // 256 x 256
  EXPECT_EQ(head[24], 8);   // bits per channel
  EXPECT_EQ(head[25], 6);   // RGBA
}

}  // namespace
}  // namespace tamboa::app_config
