#include "shell/batch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

BatchRequest parsed(std::initializer_list<const char*> args) {
  BatchRequest request;
  for (const char* arg : args) {
    std::string error;
    EXPECT_EQ(batch_option(arg, request, error), 1) << arg << ": " << error;
  }
  return request;
}

TEST(BatchOption, StoresTheOperationsInTheOrderGiven) {
  const BatchRequest request =
      parsed({"--diff=a.img,b.img", "--read=0x37F", "--write=1a=Ff",
              "--edid-set=year=2007,serial=4294967295", "--save=x y.img", "--dump"});
  ASSERT_EQ(request.steps.size(), 6u);
  EXPECT_EQ(request.steps[0].op, BatchOp::diff);
  EXPECT_EQ(request.steps[0].file, "a.img");
  EXPECT_EQ(request.steps[0].other_file, "b.img");
  EXPECT_EQ(request.steps[1].address, 0x37F);
  EXPECT_EQ(request.steps[2].address, 0x1A);
  EXPECT_EQ(request.steps[2].value, 0xFF);
  EXPECT_EQ(request.steps[3].year, 2007u);
  EXPECT_EQ(request.steps[3].serial, 0xFFFFFFFFu);
  EXPECT_FALSE(request.steps[3].week.has_value());
  EXPECT_EQ(request.steps[4].file, "x y.img");
  EXPECT_EQ(request.steps[4].option, "--save=x y.img");
  EXPECT_EQ(request.steps[5].op, BatchOp::dump);
  EXPECT_TRUE(request.needs_monitor());
  EXPECT_FALSE(parsed({"--diff=a,b"}).needs_monitor());
}

TEST(BatchOption, ModifiersAndTheirDefaults) {
  EXPECT_EQ(BatchRequest{}.retries, 2);
  const BatchRequest request = parsed(
      {"--pc-type=3", "--retries=0", "--all", "--no-verify", "--backup=b", "--json", "--quiet"});
  EXPECT_EQ(request.pc_type, PcType::com2);
  EXPECT_EQ(request.retries, 0);
  EXPECT_TRUE(request.all && request.no_verify && request.json && request.quiet);
  EXPECT_EQ(request.backup, "b");
  EXPECT_FALSE(request.active());
  EXPECT_EQ(request.modifiers.size(), 7u);
}

TEST(BatchOption, RefusesBadValuesAndLeavesOthersAlone) {
  for (const char* arg : {"--read",
                          "--read=",
                          "--read=380",
                          "--read=0x",
                          "--read=12345",
                          "--read=g",
                          "--write=1",
                          "--write=1=",
                          "--write=1=100",
                          "--write==1",
                          "--edid-set",
                          "--edid-set=",
                          "--edid-set=week=",
                          "--edid-set=week=-1",
                          "--edid-set=year=2246",
                          "--edid-set=serial=1x",
                          "--edid-set=serial=4294967296",
                          "--edid-set=week=1,",
                          "--edid-set=week=1,week=2",
                          "--edid-set=Week=1",
                          "--diff=a",
                          "--diff=a,",
                          "--diff=,b",
                          "--diff=a,b,c",
                          "--save",
                          "--save=",
                          "--info=json",
                          "--dump=1",
                          "--pc-type=0",
                          "--pc-type=4",
                          "--pc-type",
                          "--retries=1001",
                          "--retries=x",
                          "--all=yes",
                          "--backup="}) {
    BatchRequest request;
    std::string error;
    EXPECT_EQ(batch_option(arg, request, error), -1) << arg;
    EXPECT_FALSE(error.empty()) << arg;
    EXPECT_TRUE(request.steps.empty()) << arg;
  }
  for (const char* arg : {"--link=tty", "--saved=x", "--dumpall", "--help", "2"}) {
    BatchRequest request;
    std::string error;
    EXPECT_EQ(batch_option(arg, request, error), 0) << arg;
  }
}

TEST(BatchCheck, CombinationsThatCannotBe) {
  struct Case {
    std::initializer_list<const char*> args;
    BatchCommandLine line;
    const char* says;  // nullptr: fine
  };
  constexpr PcType COM1 = PcType::com1;
  const Case cases[] = {
      {{}, {}, nullptr},
      {{"--load=a", "--all", "--backup=b"}, {COM1}, nullptr},
      {{"--quiet"}, {}, "--quiet needs a batch operation"},
      {{"--dump", "--json"}, {COM1}, "--json applies to --info only"},
      {{"--dump", "--backup=b"}, {COM1}, "--backup applies to --load only"},
      {{"--dump", "--pc-type=2"}, {COM1}, nullptr},
      {{"--dump", "--pc-type=2"}, {PcType::pc9801}, "--pc-type=2 and PCTYPE 1 disagree"},
      {{"--dump"}, {COM1, true}, "--probe cannot be combined with batch operations"},
      {{"--dump"}, {COM1, false, true}, "--full-menu is for the menus"},
      {{"--load=dir/../a.img", "--backup=a.img"}, {COM1}, "--backup=a.img would overwrite"},
  };
  for (const Case& c : cases) {
    const BatchRequest request = parsed(c.args);
    const std::string error = batch_check(request, c.line);
    if (!c.says) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    }
  }
}

TEST(BatchPcType, TheOptionThenTheArgumentThenAdjpc) {
  struct Case {
    std::initializer_list<const char*> args;
    std::optional<PcType> argument;
    const char* adjpc;
    std::optional<PcType> expected;  // nothing: refused
  };
  using enum PcType;
  const Case cases[] = {
      {{"--pc-type=1"}, com2, "DOSV2", pc9801},  {{}, com2, "PC98", com2},
      {{}, std::nullopt, "PC98", pc9801},        {{}, std::nullopt, "DOSV", com1},
      {{}, std::nullopt, "DOSV1", com1},         {{}, std::nullopt, "DOSV2", com2},
      {{}, std::nullopt, "pc98", std::nullopt},  {{}, std::nullopt, "", std::nullopt},
      {{}, std::nullopt, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.adjpc) {
      setenv("ADJPC", c.adjpc, 1);
    } else {
      unsetenv("ADJPC");
    }
    std::string error;
    const auto type = batch_pc_type(parsed(c.args), c.argument, error);
    if (!c.expected) {
      EXPECT_FALSE(type.has_value()) << (c.adjpc ? c.adjpc : "(none)");
      EXPECT_FALSE(error.empty());
    } else {
      EXPECT_EQ(type, c.expected) << (c.adjpc ? c.adjpc : "(none)");
    }
  }
  unsetenv("ADJPC");
}

std::string drawn(std::FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
  return text;
}

TEST(BatchProgress, ABarWithPercentageRedrawnInPlaceAndEndedWithALineEnd) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  batch_progress_to(stream);
  {
    BatchProgress progress("save", 896);
    for (int done = 1; done <= 896; ++done) progress.update(done);
  }
  batch_progress_to(nullptr);
  const std::string text = drawn(stream);
  std::fclose(stream);
  EXPECT_EQ(text.rfind("\rsave      [................................]   0%  0:", 0), 0u) << text;
  EXPECT_NE(text.find("\rsave      [################................]  50%  0:"),
            std::string::npos);
  const size_t last = text.rfind('\r');
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(text.substr(last, 54), "\rsave      [################################] 100%  0:");
  EXPECT_EQ(text.back(), '\n');
  // One redraw per percent (and per second of the clock), not one per byte.
  size_t redraws = 0;
  for (char c : text) redraws += c == '\r';
  EXPECT_GE(redraws, 101u);
  EXPECT_LT(redraws, 200u);
}

TEST(BatchProgress, NothingIsDrawnWithoutAStream) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  batch_progress_to(nullptr);
  {
    BatchProgress progress("load", 10);
    progress.update(10);
  }
  EXPECT_EQ(drawn(stream), "");
  std::fclose(stream);
}

}  // namespace
