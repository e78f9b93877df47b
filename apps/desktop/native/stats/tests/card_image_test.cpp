/*
 * Feeds Base64 text to save_card_png and looks at the files that appear in the cards folder.
 * Full-size images come from a Python script run as a child process, which also reads the saved
 * files back, so the result is judged by a second decoder. The refusals are built by hand from a
 * 24-byte image, changing one thing at a time, and end with a look at the disk to see that nothing
 * was written.
 */
#include "desktop/native/stats/card_image.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_process.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::card {
namespace {

namespace fs = std::filesystem;
using tamboa::testing::read_bytes;

const std::string png_tool = std::string(TAMBOA_TEST_DATA) + "/png_tool.py";

// Trailing newlines are cut so that the output can be used directly as Base64 or compared as "2400
// 1350". A non-zero exit code marks the test as failed but still returns what was printed.
std::string run_tool(std::vector<std::string> args) {
  args.insert(args.begin(), {"/usr/bin/python3", png_tool});
  tamboa::testing::ChildSpec spec;
  spec.argv = std::move(args);
  const auto got = tamboa::testing::run_child(spec);
  EXPECT_EQ(got.exit_code, 0) << got.err;
  std::string out = got.out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The 24-byte image of the Part's smallest case: the signature and 16 more
// bytes, in Base64 ("iVBORw0KGgo" is the signature's start).
const std::string tiny_png = "iVBORw0KGgoAAAAAAAAAAAAAAAAAAAAA";  // 32 characters, 24 bytes

class SaveCard : public tamboa::testing::TempHome {};

TEST_F(SaveCard, EachFormatIsSavedAtItsSizeAndAnOtherDecoderReadsIt) {
  struct Case {
    const char* format;
    int w, h;
    const char* file;
  };
  // Blanks around a format name are trimmed, and the file name is built from the trimmed form.
  const Case cases[] = {
      {"x", 2400, 1350, "tam-boa-x.png"},
      {" post\t", 2160, 2160, "tam-boa-post.png"},
      {"story", 2160, 3840, "tam-boa-story.png"},
      {"embed", 1200, 400, "tam-boa-embed.png"},
  };
  // A configuration folder that does not exist yet is made with its cards.
  const fs::path folder = config / "new";
  for (const Case& c : cases) {
    const std::string b64 = run_tool({"make", std::to_string(c.w), std::to_string(c.h)});
    const auto saved = save_card_png(folder, c.format, "data:image/png;base64," + b64);
    ASSERT_TRUE(saved) << c.format;
    EXPECT_EQ(*saved, folder / "cards" / c.file);
    EXPECT_EQ(run_tool({"check", saved->string()}), std::to_string(c.w) + " " + std::to_string(c.h));
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder / "cards")) names.push_back(entry.path().filename());
  // Directory iteration has no fixed order. The full list of names also shows that no temporary
  // file is left beside the four images.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"tam-boa-embed.png", "tam-boa-post.png", "tam-boa-story.png",
                                             "tam-boa-x.png"}));
}

TEST_F(SaveCard, LineBreaksAndThePrefixReadLikeTheBareText) {
  const std::string b64 = run_tool({"make", "300", "40"});
  std::string wrapped = "  data:image/png;base64,";
  // Cuts the text into lines of 76 characters, each ending in CR LF, the last one shorter; the
  // bytes saved must equal those of the unbroken text.
  for (std::size_t i = 0; i < b64.size(); i += 76) wrapped += b64.substr(i, 76) + "\r\n";
  ASSERT_TRUE(save_card_png(config, "x", b64));
  const std::string bare = read_bytes(config / "cards/tam-boa-x.png");
  ASSERT_TRUE(save_card_png(config, "post", wrapped));
  EXPECT_EQ(read_bytes(config / "cards/tam-boa-post.png"), bare);
  // A second save of a format replaces the first.
  ASSERT_TRUE(save_card_png(config, "x", tiny_png));
  // Exactly 24 bytes means that no tail of the larger image saved before is left behind.
  EXPECT_EQ(read_bytes(config / "cards/tam-boa-x.png").size(), 24u);
  EXPECT_EQ(read_bytes(config / "cards/tam-boa-x.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(SaveCard, EveryRefusalGivesTheOneKeyAndWritesNothing) {
  const std::string good = run_tool({"make", "30", "30"});
  struct Case {
    const char* what;
    std::string format;
    std::string text;
  };
  std::string equals_in_middle = tiny_png;
  // Index 9 is the second place of the third group (characters 8 to 11), where padding cannot
  // stand.
  equals_in_middle[9] = '=';
  // This text and the next keep the length of 32, so the misplaced padding is the only thing wrong
  // with them.
  std::string three_equals = tiny_png.substr(0, 28) + "A===";
  std::string after_equals = tiny_png.substr(0, 28) + "AA=A";
  std::string vertical_tab = tiny_png.substr(0, 16) + "\v" + tiny_png.substr(16);
  // The sizes step around the lower limit: 28 characters give 21 bytes, and 28 plus "AAA=" give
  // 23, one short of 24. At the top, 12,000,000 characters are accepted as text, but decode to
  // 9,000,000 bytes. That case starts with a valid signature, so the size alone decides.
  const Case cases[] = {
      {"Post", "Post", good},
      {"unknown format", "square", good},
      {"jpeg prefix", "x", "data:image/jpeg;base64," + good},
      {"prefix in other case", "x", "DATA:image/png;base64," + good},
      {"a blank inside the prefix", "x", "data:image/png; base64," + good},
      {"= in a middle group's second place", "x", equals_in_middle},
      {"three =", "x", three_equals},
      {"a letter after =", "x", after_equals},
      {"vertical tab kept", "x", vertical_tab},
      {"outside the alphabet", "x", tiny_png.substr(0, 31) + "-"},
      {"length not a multiple of 4", "x", tiny_png + "AA"},
      {"28 characters", "x", tiny_png.substr(0, 28)},
      {"23-byte image", "x", tiny_png.substr(0, 28) + "AAA="},
      {"not a PNG", "x", "/VBORw0KGgoAAAAAAAAAAAAAAAAAAAAA"},
      {"12,000,001 characters", "x", std::string(12'000'001, 'A')},
      {"12,000,000 characters decode to more than 8 MB", "x", tiny_png + std::string(12'000'000 - 32, 'A')},
  };
  for (const Case& c : cases) {
    const auto saved = save_card_png(config, c.format, c.text);
    EXPECT_FALSE(saved) << c.what;
    EXPECT_EQ(saved.error(), "err.cardSave") << c.what;
  }
  EXPECT_FALSE(fs::exists(config / "cards"));
  // A padded group may stand in the middle: each group is read by itself.
  const std::string middle_pad = tiny_png.substr(0, 12) + "QQ==" + tiny_png.substr(12);
  ASSERT_TRUE(save_card_png(config, "embed", middle_pad));
  // "QQ==" stands for one byte, hence 24 + 1. It is put after the ninth byte, which leaves the
  // 8-byte signature whole.
  EXPECT_EQ(read_bytes(config / "cards/tam-boa-embed.png").size(), 25u);
  // A refusal leaves the earlier image of its format as it was.
  EXPECT_FALSE(save_card_png(config, "embed", "data:image/jpeg;base64," + good));
  EXPECT_EQ(read_bytes(config / "cards/tam-boa-embed.png").size(), 25u);
}

TEST_F(SaveCard, AFolderThatCannotBeMadeFailsTheSave) {
  fs::create_directories(config);
  tamboa::testing::write_bytes(config / "cards", "a file where the folder goes");
  const auto saved = save_card_png(config, "x", tiny_png);
  EXPECT_FALSE(saved);
  EXPECT_EQ(saved.error(), "err.cardSave");
}

}  // namespace
}  // namespace tamboa::card
