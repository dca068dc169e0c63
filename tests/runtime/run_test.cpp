// The one run of every platform, on a fake platform: the order in which it
// installs and puts back the platform's layers, and its ends: the orderly
// end, the report of an error, and memory running out at each stage, the
// dialogue among them ("Out of memory", status 1, after the display is put
// back). The Windows build runs these under Wine as well.
#include "runtime/run.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "runtime/fakes.h"
#include "runtime/termination.h"

namespace veldanor {
namespace {

using testkit::ScriptedKeys;
using testkit::StringStream;

// The point at which the fake platform runs out of memory.
enum class Shortage { kNone, kGuards, kDisplay, kKeys, kDialogue };

// Keys that run out of memory at their n-th read, as a key source whose
// buffer cannot grow would.
class ShortKeys final : public KeySource {
 public:
  ShortKeys(ScriptedKeys& keys, int failing_read) : keys_(keys), failing_read_(failing_read) {}
  bool KeyWaiting() override { return keys_.KeyWaiting(); }
  std::optional<Key> ReadKey() override {
    if (++reads_ == failing_read_) throw std::bad_alloc();
    return keys_.ReadKey();
  }
  void DiscardKeys() override { keys_.DiscardKeys(); }

 private:
  ScriptedKeys& keys_;
  int failing_read_;
  int reads_ = 0;
};

// What the fake platform saw, with the bytes of standard output written by
// then at each step.
struct Seen {
  std::vector<std::string> steps;
  DecimalArithmetic arithmetic = DecimalArithmetic::kHardware;
  bool memory_failed_at_put_back = false;
};

class FakeGuards final : public PlatformGuards {
 public:
  FakeGuards(Seen& seen, StringStream& output, ScriptedKeys& keys, Shortage shortage)
      : seen_(seen),
        output_(output),
        keys_(keys, shortage == Shortage::kDialogue ? 3 : 0),
        shortage_(shortage) {
    Record("guards");
  }
  ~FakeGuards() override { Record("guards put back"); }
  void OpenDisplay(Console& console) override {
    if (shortage_ == Shortage::kDisplay) throw std::bad_alloc();
    testkit::SetTerminalSize(console, 80, 25);
    Record("display");
  }
  void MakeKeys(Console& console) override {
    if (shortage_ == Shortage::kKeys) throw std::bad_alloc();
    seen_.arithmetic = console.arithmetic;
    console.keys = &keys_;
    Record("keys");
  }
  void UseDisplay(Console& console, bool& memory_failed) override {
    console_ = &console;
    memory_failed_ = &memory_failed;
    console.display = &display_;
    Record("display in use");
  }
  void PutBackDisplay() override {
    seen_.memory_failed_at_put_back = *memory_failed_;
    console_->display = nullptr;
    Record("display put back");
  }

 private:
  void Record(const std::string& step) {
    seen_.steps.push_back(step + " [" + std::to_string(output_.text.size()) + "]");
  }
  Seen& seen_;
  StringStream& output_;
  ShortKeys keys_;
  Shortage shortage_;
  testkit::CountingDisplay display_;
  Console* console_ = nullptr;
  bool* memory_failed_ = nullptr;
};

class FakePlatform final : public Platform {
 public:
  FakePlatform(ScriptedKeys& keys, Shortage shortage) : keys_(keys), shortage_(shortage) {}
  OutputStream& StandardOutput() override { return output; }
  std::unique_ptr<PlatformGuards> InstallGuards(const StartUpEnvironment&) override {
    if (shortage_ == Shortage::kGuards) throw std::bad_alloc();
    return std::make_unique<FakeGuards>(seen, output, keys_, shortage_);
  }
  StringStream output;
  Seen seen;

 private:
  ScriptedKeys& keys_;
  Shortage shortage_;
};

class RunTest : public ::testing::Test {
 protected:
  testkit::NoExitPromptPause no_pause_;
  ScriptedKeys keys_;
};

TEST_F(RunTest, OrderlyEndPutsEverythingBackInReverse) {
  keys_.Type("5\r36\r27.5\r\r");
  FakePlatform platform(keys_, Shortage::kNone);
  EXPECT_EQ(veldanor::Run(platform, {}), kExitNormal);
  EXPECT_EQ(platform.seen.steps,
            (std::vector<std::string>{"guards [0]", "display [0]", "keys [0]", "display in use [0]",
                                      "display put back [0]", "guards put back [0]"}));
  EXPECT_FALSE(platform.seen.memory_failed_at_put_back);
}

TEST_F(RunTest, No87GivesTheConsoleTheSoftwareArithmetic) {
  for (bool no87 : {false, true}) {
    ScriptedKeys keys;
    keys.Type("1\r2\r3\r\r");
    FakePlatform platform(keys, Shortage::kNone);
    StartUpEnvironment environment;
    environment.no87 = no87;
    EXPECT_EQ(veldanor::Run(platform, environment), kExitNormal);
    EXPECT_EQ(platform.seen.arithmetic,
              no87 ? DecimalArithmetic::kSoftware : DecimalArithmetic::kHardware);
  }
}

// An error and the break end with status 1 and the exit prompt, which reads
// one key, while the display is in use.
TEST_F(RunTest, ErrorAndBreakEndWithTheirReportInsideTheDisplay) {
  for (const char* typed : {"1E38\r0\r0\r", "12\x03"}) {
    ScriptedKeys keys;
    keys.Type(typed).Pause().Type("k");
    FakePlatform platform(keys, Shortage::kNone);
    EXPECT_EQ(veldanor::Run(platform, {}), kExitFailed) << typed;
    EXPECT_EQ(keys.KeysLeft(), 0u) << typed;  // the prompt's key was read
    EXPECT_EQ(platform.seen.steps.back(), "guards put back [0]");
  }
}

// Memory that runs out, wherever it does, ends the run with the start-up
// failure form on standard output and status 1: in the dialogue once the
// display is put back, and always before the guards are.
TEST_F(RunTest, MemoryRunningOutEndsWithOutOfMemory) {
  const std::string kForm = "\r\nOut of memory\r\n";
  const struct {
    Shortage shortage;
    std::vector<std::string> steps;
  } cases[] = {
      {Shortage::kGuards, {}},
      {Shortage::kDisplay, {"guards [0]", "guards put back [17]"}},
      {Shortage::kKeys, {"guards [0]", "display [0]", "guards put back [17]"}},
      {Shortage::kDialogue,
       {"guards [0]", "display [0]", "keys [0]", "display in use [0]", "display put back [0]",
        "guards put back [17]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.shortage));
    ScriptedKeys keys;
    keys.Type("5\r36\r27.5\r\r");
    FakePlatform platform(keys, c.shortage);
    EXPECT_EQ(veldanor::Run(platform, {}), kExitFailed);
    EXPECT_EQ(platform.output.text, kForm);
    EXPECT_EQ(platform.output.flushed, kForm.size());
    EXPECT_EQ(platform.seen.steps, c.steps);
    EXPECT_EQ(platform.seen.memory_failed_at_put_back, c.shortage == Shortage::kDialogue);
  }
}

// A write that failed makes the orderly end a failure.
TEST_F(RunTest, FailedStandardOutputEndsWithStatusOne) {
  class FailingStream final : public OutputStream {
   public:
    void Write(std::string_view) override {}
    bool failed() const override { return true; }
  };
  class FailingPlatform final : public Platform {
   public:
    explicit FailingPlatform(ScriptedKeys& keys) : inner_(keys, Shortage::kNone) {}
    OutputStream& StandardOutput() override { return stream_; }
    std::unique_ptr<PlatformGuards> InstallGuards(const StartUpEnvironment& e) override {
      return inner_.InstallGuards(e);
    }

   private:
    FailingStream stream_;
    FakePlatform inner_;
  };
  keys_.Type("5\r36\r27.5\r\r");
  FailingPlatform platform(keys_);
  EXPECT_EQ(veldanor::Run(platform, {}), kExitFailed);
}

}  // namespace
}  // namespace veldanor
