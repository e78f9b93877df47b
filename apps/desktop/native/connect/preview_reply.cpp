/*
 * Copies an installer's preview into plain texts for the pages and writes that reply as one JSON
 * object. Warnings and the refusal pass through user_error_text on the way, while the diff and its
 * hash are copied as they are.
 */
#include "desktop/native/connect/preview_reply.hpp"

#include "desktop/native/i18n/user_error_text.hpp"
#include "platform/json_text.hpp"
#include "platform/text.hpp"

namespace tamboa::connect {

PreviewReply preview_reply_from_preview(const profile::HookPreview& preview) {
  PreviewReply reply;
  // A Linux path may hold any bytes, but JSON text must be valid UTF-8.
  reply.settingsPath = text::valid_utf8(preview.settingsPath.string());
  reply.backupPath = text::valid_utf8(preview.backupPath.string());
  reply.diff = preview.diff;
  reply.diffHash = preview.diffHash;
  for (const auto& warning : preview.warnings) reply.warnings.push_back(i18n::user_error_text(warning));
  reply.blocked = preview.blocked;
  if (preview.blockedReason) reply.blockedReason = i18n::user_error_text(*preview.blockedReason);
  return reply;
}

std::string hook_preview_serialize(const PreviewReply& reply) {
  json_text::ArrayWriter warnings;
  for (const auto& w : reply.warnings) warnings.str(w);
  json_text::ObjectWriter out;
  out.str("settingsPath", reply.settingsPath)
      .str("backupPath", reply.backupPath)
      .str("diff", reply.diff)
      .str("diffHash", reply.diffHash)
      .raw("warnings", warnings.finish())
      .boolean("blocked", reply.blocked);
  // The key is written in both cases, so a reader finds null rather than a missing member.
  if (reply.blockedReason) {
    out.str("blockedReason", *reply.blockedReason);
  } else {
    out.null("blockedReason");
  }
  return out.finish();
}

std::string profile_error_text(const profile::ProfileError& error) { return profile::error_text(error); }

}  // namespace tamboa::connect
