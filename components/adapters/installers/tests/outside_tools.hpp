#pragma once
// The independent programs the installer tests check their output with:
// Python's own json and tomllib, PyYAML, /bin/sh, dash and node.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "tests/support/child_process.hpp"

namespace tamboa::installers_test {

// Debian's interpreter: it has tomllib (3.11) and python3-yaml.
inline constexpr const char* python = "/usr/bin/python3";

inline bool runnable(const char* program) { return ::access(program, X_OK) == 0; }

inline std::string golden(const std::string& name) {
  std::ifstream in(std::string(TAMBOA_TEST_DATA) + "/golden/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(in.good() || in.eof()) << "missing golden file " << name;
  return text.str();
}

using Loaded = nlohmann::ordered_json;

struct Parsed {
  Loaded value;       // what the parser read, keys in the file's order
  std::string error;  // the parser's complaint; empty when it read the text
};

// Parses each text with the named parser ("json", "toml" or "yaml"), all
// in one run of Python.
inline std::vector<Parsed> parse_all(const std::string& parser, const std::vector<std::string>& texts) {
  const std::string script =
      "import sys, json\n"
      "kind = sys.argv[1]\n"
      "if kind == 'toml':\n"
      "    import tomllib\n"
      "    load = tomllib.loads\n"
      "elif kind == 'yaml':\n"
      "    import yaml\n"
      "    load = yaml.safe_load\n"
      "else:\n"
      "    load = json.loads\n"
      "out = []\n"
      "for text in json.loads(sys.stdin.buffer.read().decode('utf-8')):\n"
      "    try:\n"
      "        out.append({'value': load(text)})\n"
      "    except Exception as error:\n"
      "        out.append({'error': str(error) or 'refused'})\n"
      "print(json.dumps(out))\n";
  const auto result = testing::run_child({.argv = {python, "-c", script, parser},
                                          .env = {{"PATH", "/usr/bin:/bin"}},
                                          .stdin_bytes = Loaded(texts).dump()});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const auto answers = Loaded::parse(result.out, nullptr, false);
  std::vector<Parsed> parsed(texts.size(), Parsed{Loaded(), "no answer from " + parser});
  if (answers.is_discarded() || !answers.is_array()) return parsed;
  for (std::size_t i = 0; i < texts.size() && i < answers.size(); ++i) {
    if (answers[i].contains("value")) {
      parsed[i] = {answers[i]["value"], ""};
    } else {
      parsed[i].error = answers[i].value("error", "refused");
    }
  }
  return parsed;
}

// As parse_all, and a text the parser refuses fails the test.
inline std::vector<Loaded> load_all(const std::string& parser, const std::vector<std::string>& texts) {
  std::vector<Loaded> values;
  const auto parsed = parse_all(parser, texts);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(parsed[i].error, "") << parser << " refused:\n" << texts[i];
    values.push_back(parsed[i].value);
  }
  return values;
}

inline Loaded load_with(const std::string& parser, const std::string& text) {
  return load_all(parser, {text}).front();
}

}  // namespace tamboa::installers_test
