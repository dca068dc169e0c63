// A key source that plays a script: keys, pauses (the typist stops: the
// next KeyWaiting is false) and an end (redirected input runs out).
#pragma once

#include <deque>
#include <optional>
#include <string_view>

#include "platform/interfaces.h"

namespace veldanor::testing {

class ScriptedKeys : public platform::KeySource {
 public:
  ScriptedKeys& Type(std::string_view text) {
    for (char c : text) steps_.push_back(Step{platform::Key{static_cast<std::uint8_t>(c), 0}, false});
    return *this;
  }
  ScriptedKeys& Press(platform::Key key) {
    steps_.push_back(Step{key, false});
    return *this;
  }
  ScriptedKeys& Extended(std::uint8_t scan) { return Press(platform::Key{0, scan}); }
  ScriptedKeys& Pause() {
    steps_.push_back(Step{{}, true});
    return *this;
  }
  ScriptedKeys& Enter() { return Type("\r"); }

  bool KeyWaiting() override {
    if (!steps_.empty() && steps_.front().pause) {
      steps_.pop_front();
      return false;
    }
    return !steps_.empty();
  }
  std::optional<platform::Key> ReadKey() override {
    while (!steps_.empty() && steps_.front().pause) steps_.pop_front();
    if (steps_.empty()) return std::nullopt;
    const platform::Key key = steps_.front().key;
    steps_.pop_front();
    ++keys_read;
    return key;
  }
  void DiscardKeys() override { steps_.clear(); }

  int keys_read = 0;

 private:
  struct Step {
    platform::Key key;
    bool pause;
  };
  std::deque<Step> steps_;
};

}  // namespace veldanor::testing
