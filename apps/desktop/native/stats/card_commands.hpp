#pragma once
// The card's page commands and open_url: card_numbers, save_card_png,
// open_card_post, open_card and open_url, each a task whose file and
// browser work runs on the blocking pool.
#include <span>

#include "desktop/native/ipc/command.hpp"
#include "desktop/native/stats/card_record.hpp"

namespace tamboa::card {

// The body of open_url after the argument is decoded: refused with
// "err.pageHere", a browser that did not take it "err.pageOpen"; an X
// post intent with the feed link records the "share-link" quest first.
std::optional<std::string> open_url_blocking(const CardRecord& record, std::string_view url);

// open_card_post's body: "err.pageHere" or "err.pageOpen" as texts.
std::optional<std::string> open_card_post_blocking(const CardRecord& record, std::string_view url);

std::span<const ipc::Command<CardRecord>> card_commands();

}  // namespace tamboa::card
