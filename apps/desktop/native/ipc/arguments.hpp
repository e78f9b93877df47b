#pragma once
// A command's arguments, decoded once into its own struct. Each struct lists
// its keys with the members they fill, in reading order:
//
//   struct DecideArgs {
//     std::string id;
//     std::optional<std::string> message;
//     static constexpr auto fields = std::tuple{ipc::field("id", &DecideArgs::id),
//                                               ipc::field("message", &DecideArgs::message)};
//   };
//
// The kind of each key follows from its member's type. The first key that is
// missing or of the wrong type ends the call with
// "invalid args `<key>` for command `<name>`: <reason>".
#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace tamboa::ipc {

enum class ArgKind : std::uint8_t {
  text,
  boolean,
  number,
  optional_text,   // a missing key or null gives none
  record,          // any JSON value, read by the body
  optional_record,
  texts,           // a list of texts
  optional_texts,
  flags,           // a list of booleans
  optional_byte,   // an integer 0 to 255; a missing key or null gives none
};

struct ArgSpec {
  std::string_view key;
  ArgKind kind = ArgKind::text;
};

// A command's argument keys in reading order, as a row shows them.
class ArgList {
 public:
  static constexpr std::size_t capacity = 16;
  constexpr ArgList() = default;
  constexpr ArgList(std::initializer_list<ArgSpec> specs) {
    for (const ArgSpec& s : specs) add(s);
  }
  constexpr void add(ArgSpec spec) {
    if (count_ < capacity) items_[count_++] = spec;
  }
  constexpr const ArgSpec* begin() const { return items_.data(); }
  constexpr const ArgSpec* end() const { return items_.data() + count_; }
  constexpr std::size_t size() const { return count_; }

 private:
  std::array<ArgSpec, capacity> items_{};
  std::size_t count_ = 0;
};

template <class Args, class Member>
struct Field {
  using member_type = Member;
  std::string_view key;
  Member Args::*member;
};

template <class Args, class Member>
constexpr Field<Args, Member> field(std::string_view key, Member Args::*member) {
  return {key, member};
}

// For commands that take nothing.
struct NoArgs {
  static constexpr auto fields = std::tuple{};
};

template <class T>
struct kind_of;
template <>
struct kind_of<std::string> : std::integral_constant<ArgKind, ArgKind::text> {};
template <>
struct kind_of<bool> : std::integral_constant<ArgKind, ArgKind::boolean> {};
template <>
struct kind_of<double> : std::integral_constant<ArgKind, ArgKind::number> {};
template <>
struct kind_of<std::int32_t> : std::integral_constant<ArgKind, ArgKind::number> {};
template <>
struct kind_of<std::optional<std::string>> : std::integral_constant<ArgKind, ArgKind::optional_text> {};
template <>
struct kind_of<nlohmann::json> : std::integral_constant<ArgKind, ArgKind::record> {};
template <>
struct kind_of<std::optional<nlohmann::json>> : std::integral_constant<ArgKind, ArgKind::optional_record> {};
template <>
struct kind_of<std::optional<std::uint8_t>> : std::integral_constant<ArgKind, ArgKind::optional_byte> {};
template <>
struct kind_of<std::vector<std::string>> : std::integral_constant<ArgKind, ArgKind::texts> {};
template <>
struct kind_of<std::optional<std::vector<std::string>>>
    : std::integral_constant<ArgKind, ArgKind::optional_texts> {};
template <>
struct kind_of<std::vector<bool>> : std::integral_constant<ArgKind, ArgKind::flags> {};

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);

// The decoder's words for a value of the wrong type:
// "invalid type: string \"true\", expected a boolean".
std::string wrong_type(const nlohmann::json& value, std::string_view expected);

// One key into its member; none when it reads, else the reason.
std::optional<std::string> read_arg(const nlohmann::json* value, std::string& out);
std::optional<std::string> read_arg(const nlohmann::json* value, bool& out);
std::optional<std::string> read_arg(const nlohmann::json* value, double& out);
// An integer within the signed 32-bit range; a fraction is refused.
std::optional<std::string> read_arg(const nlohmann::json* value, std::int32_t& out);
std::optional<std::string> read_arg(const nlohmann::json* value, std::optional<std::string>& out);
std::optional<std::string> read_arg(const nlohmann::json* value, nlohmann::json& out);
std::optional<std::string> read_arg(const nlohmann::json* value, std::optional<nlohmann::json>& out);
std::optional<std::string> read_arg(const nlohmann::json* value, std::vector<std::string>& out);
std::optional<std::string> read_arg(const nlohmann::json* value, std::optional<std::vector<std::string>>& out);
std::optional<std::string> read_arg(const nlohmann::json* value, std::vector<bool>& out);
std::optional<std::string> read_arg(const nlohmann::json* value, std::optional<std::uint8_t>& out);

// The key's value in an arguments object; none when absent or not an object.
const nlohmann::json* find_arg(const nlohmann::json& args, std::string_view key);

// The keys of an argument struct, for the row.
template <class Args>
constexpr ArgList arg_list() {
  ArgList list;
  std::apply(
      [&](const auto&... f) {
        (list.add({f.key, kind_of<typename std::remove_cvref_t<decltype(f)>::member_type>::value}), ...);
      },
      Args::fields);
  return list;
}

// Fills `out` key by key; the error text of the first key that does not read.
template <class Args>
std::optional<std::string> decode(const nlohmann::json& args, std::string_view command, Args& out) {
  std::optional<std::string> error;
  std::apply(
      [&](const auto&... f) {
        ((error ? void() : [&] {
           const nlohmann::json* value = find_arg(args, f.key);
           if (value == nullptr) {
             // A missing key reads as none for an optional member only.
             constexpr ArgKind kind = kind_of<typename std::remove_cvref_t<decltype(f)>::member_type>::value;
             if (kind != ArgKind::optional_text && kind != ArgKind::optional_record &&
                 kind != ArgKind::optional_texts && kind != ArgKind::optional_byte) {
               error = invalid_args(f.key, command,
                                    "command " + std::string(command) + " missing required key " + std::string(f.key));
               return;
             }
           }
           if (auto reason = read_arg(value, out.*f.member)) error = invalid_args(f.key, command, *reason);
         }()),
         ...);
      },
      Args::fields);
  return error;
}

}  // namespace tamboa::ipc
