#pragma once
// The native texts: one table per language, all with the same keys.
#include <array>
#include <optional>
#include <string_view>

namespace tamboa::i18n {

// Every key, by family; each language's table holds them in this order.
inline constexpr std::array<std::string_view, 87> catalogue_keys = {
    "tray.tooltip", "menu.about", "tray.settings", "tray.feedback", "tray.card", "tray.setup",
    "tray.connect", "tray.quit", "tray.update",
    "err.background", "err.start", "err.notReady", "err.timezone", "err.period", "err.cardRead",
    "err.cardSave", "err.pageHere", "err.pageOpen", "err.answerFirst", "err.savedOffline",
    "err.accountReply", "err.accountSave", "err.notUnlocked", "err.notOwned", "err.badSlot",
    "err.step", "err.soundsWindows", "err.startup", "err.choice", "err.accountRead", "err.folder",
    "err.save", "err.shortNames", "err.permissionMissing", "err.permissionSave", "err.setupSave",
    "err.updateSave", "err.petList", "err.petName", "err.restore", "err.lockSettings",
    "err.newPort", "err.agent", "err.sound", "err.settingsSave", "err.testFirst",
    "err.moveToApplications",
    "upd.current", "upd.ready", "upd.fail", "upd.waitCard",
    "card.clay.line1", "card.clay.line2", "card.bit.line1", "card.bit.line2", "card.noir.line1",
    "card.noir.line2", "card.pip.line1", "card.pip.line2", "card.caw.line1", "card.caw.line2",
    "card.spike.line1", "card.spike.line2",
    "note.saved", "note.account",
    "connect.ok", "connect.off", "connect.codex", "connect.cursor", "connect.vscode",
    "jump.none", "jump.focus", "jump.done",
    "selftest.generic", "selftest.restored", "selftest.notRestored", "selftest.displayPass",
    "selftest.displayFail", "selftest.displayWait", "selftest.cline",
    "detect.later",
    "bond.yourPet", "bond.learned", "bond.got", "bond.both", "bond.pair", "bond.list",
};

// The text of `key` in the catalogue of `code`. The code is matched exactly
// (case-sensitive); any text that is not a code of the table chooses
// English. Nothing when the key is not in the catalogue.
std::optional<std::string_view> catalogue(std::string_view code, std::string_view key);

}  // namespace tamboa::i18n
