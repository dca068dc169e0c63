// A key source that plays a script: keys, pauses (the typist stops: the
// next KeyWaiting is false) and an end (redirected input runs out). The keys
// before the next pause are the ones already typed: DiscardKeys throws those
// away, and the keys after the pause come as typed later.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string_view>

#include "console/ports.h"

namespace veldanor::testkit {

class ScriptedKeys : public KeySource {
 public:
  ScriptedKeys& Type(std::string_view text) {
    for (char c : text) steps_.push_back(Step{Key{static_cast<std::uint8_t>(c), 0}});
    return *this;
  }
  ScriptedKeys& Press(Key key) {
    steps_.push_back(Step{key});
    return *this;
  }
  ScriptedKeys& Extended(std::uint8_t scan) { return Press(Key{0, scan}); }
  ScriptedKeys& Pause() {
    steps_.push_back(Step{std::nullopt});
    return *this;
  }
  ScriptedKeys& Enter() { return Type("\r"); }

  // Characters, with extended keys named in angle brackets: "ab<Home>X".
  ScriptedKeys& Keys(std::string_view notation) {
    struct Named {
      std::string_view name;
      std::uint8_t scan;
    };
    static constexpr Named kNames[] = {
        {"Home", 71},      {"Up", 72},         {"PgUp", 73},     {"Left", 75}, {"Right", 77},
        {"End", 79},       {"Down", 80},       {"PgDn", 81},     {"Ins", 82},  {"Del", 83},
        {"CtrlLeft", 115}, {"CtrlRight", 116}, {"CtrlEnd", 117}, {"F1", 59},   {"AltEsc", 1},
    };
    while (!notation.empty()) {
      const std::size_t close = notation.find('>');
      if (notation.front() == '<' && close != std::string_view::npos) {
        const std::string_view name = notation.substr(1, close - 1);
        bool found = false;
        for (const Named& named : kNames) {
          if (named.name == name) {
            Extended(named.scan);
            found = true;
          }
        }
        if (!found) std::abort();  // a mistyped key name in a test
        notation.remove_prefix(close + 1);
      } else {
        Type(notation.substr(0, 1));
        notation.remove_prefix(1);
      }
    }
    return *this;
  }

  bool KeyWaiting() override {
    if (!steps_.empty() && !steps_.front().key) {
      steps_.pop_front();
      return false;
    }
    return !steps_.empty();
  }
  std::optional<Key> ReadKey() override {
    ++reads;
    while (!steps_.empty() && !steps_.front().key) steps_.pop_front();
    if (steps_.empty()) return std::nullopt;
    const Key key = *steps_.front().key;
    steps_.pop_front();
    ++keys_read;
    return key;
  }
  void DiscardKeys() override {
    while (!steps_.empty() && steps_.front().key) {
      steps_.pop_front();
      ++discarded;
    }
  }

  // The keys of the script not yet read nor discarded.
  std::size_t KeysLeft() const {
    std::size_t left = 0;
    for (const Step& step : steps_) left += step.key ? 1 : 0;
    return left;
  }

  int reads = 0;      // calls of ReadKey, the one at the end of the input among them
  int keys_read = 0;  // keys that ReadKey gave
  int discarded = 0;  // keys that DiscardKeys threw away

 private:
  struct Step {
    std::optional<Key> key;  // std::nullopt: a pause
  };
  std::deque<Step> steps_;
};

}  // namespace veldanor::testkit
