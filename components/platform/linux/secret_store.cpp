/*
 * Looks up and stores passwords in the desktop's secret service through libsecret's blocking
 * calls, keyed by the two attributes service and user. Both functions pass the same schema and
 * attributes, so an entry stored by one is found by the other. A reader gets an empty optional
 * both for a failed call and for a missing entry.
 */
#include "platform/secret_store.hpp"

#include <libsecret/secret.h>

namespace tamboa::platform {
namespace {

// The generic schema other tools (secret-tool) use too, with its two
// attributes; the name is not matched, so an entry stored by hand counts.
const SecretSchema* credential_schema() {
  // Static, because callers receive a pointer to it. The row with the null name ends the attribute
  // list.
  static const SecretSchema schema = {
      "org.freedesktop.Secret.Generic",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

}  // namespace

std::optional<std::string> read_secret(std::string_view service, std::string_view user) {
  // The C calls need zero-terminated text, which a string_view does not promise, hence the copies.
  const std::string s(service), u(user);
  GError* error = nullptr;
  gchar* found = secret_password_lookup_sync(credential_schema(), nullptr, &error, "service", s.c_str(), "user",
                                             u.c_str(), nullptr);
  if (error != nullptr) {
    g_error_free(error);
    if (found != nullptr) secret_password_free(found);
    return std::nullopt;
  }
  if (found == nullptr) return std::nullopt;
  // Copied before the free, since the buffer is gone afterwards.
  std::string secret(found);
  secret_password_free(found);
  return secret;
}

bool store_secret(std::string_view service, std::string_view user, std::string_view label, std::string_view secret) {
  const std::string s(service), u(user), l(label), value(secret);
  GError* error = nullptr;
  const gboolean stored = secret_password_store_sync(credential_schema(), SECRET_COLLECTION_DEFAULT, l.c_str(),
                                                     value.c_str(), nullptr, &error, "service", s.c_str(), "user",
                                                     u.c_str(), nullptr);
  if (error != nullptr) {
    g_error_free(error);
    return false;
  }
  return stored != FALSE;
}

}  // namespace tamboa::platform
