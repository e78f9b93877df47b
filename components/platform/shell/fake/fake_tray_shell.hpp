#pragma once
// A tray that records what it is given.
#include "platform/shell/tray_shell.hpp"

#include <map>

namespace tamboa::shell {

class FakeTrayShell : public TrayShell {
 public:
  struct Icon {
    TrayPicture picture;
    std::string tooltip;
    TrayMenu menu;
    TrayHandlers handlers;
  };

  std::optional<std::string> create(const std::string& id, const TrayPicture& picture, const std::string& tooltip,
                                    const TrayMenu& menu, TrayHandlers handlers) override;
  bool exists(const std::string& id) const override;
  bool set_menu(const std::string& id, const TrayMenu& menu) override;
  bool set_tooltip(const std::string& id, const std::string& tooltip) override;

  // Set to make create fail with this text.
  std::optional<std::string> refuse;
  std::map<std::string, Icon> icons;
};

}  // namespace tamboa::shell
