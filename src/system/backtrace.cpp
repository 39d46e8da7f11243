#include "system/backtrace.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <unwind.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "system/environment.h"

namespace vantel::system {
namespace {

constexpr int MAX_FRAMES = 128;

bool backtraces_enabled_for_this_run() {
  // A function-local static: read once, at the first capture, and thread-safe to initialise.
  static const bool enabled = [] {
    const std::optional<std::string> error_setting = environment_variable(ERROR_BACKTRACE_SETTING);
    const std::optional<std::string> general_setting = environment_variable(BACKTRACE_SETTING);
    return backtraces_enabled(error_setting, general_setting);
  }();
  return enabled;
}

// backtrace_symbols gives "module(mangled+0x1f) [0x55d0c0]"; the mangled name becomes readable.
std::string readable_frame(std::string_view symbol) {
  auto open = symbol.find('(');
  auto plus = symbol.find('+', open);
  auto close = symbol.find(')', open);
  if (open == std::string_view::npos || plus == std::string_view::npos ||
      close == std::string_view::npos || plus > close || plus == open + 1) {
    return std::string(symbol);
  }
  std::string mangled(symbol.substr(open + 1, plus - open - 1));
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  std::string frame = name;
  frame += symbol.substr(plus, close - plus);
  frame += "\n             at ";
  frame += symbol.substr(0, open);
  frame += symbol.substr(close + 1);
  return frame;
}

struct FrameCollector {
  void** frames;
  int capacity;
  int count;
};

_Unwind_Reason_Code collect_frame(_Unwind_Context* context, void* state) {
  auto& collector = *static_cast<FrameCollector*>(state);
  if (collector.count == collector.capacity) return _URC_END_OF_STACK;
  collector.frames[collector.count++] = reinterpret_cast<void*>(_Unwind_GetIP(context));
  return _URC_NO_REASON;
}

}  // namespace

bool backtraces_enabled(std::optional<std::string_view> error_setting,
                        std::optional<std::string_view> general_setting) {
  auto deciding = error_setting ? error_setting : general_setting;
  return deciding && *deciding != "0";
}

// Not inlined, so that its own frame is always the first one and can be skipped.
[[gnu::noinline]] std::string stack_trace_text(int skip_frames) {
  // The unwinder directly rather than backtrace(), which the sanitizers wrap in a frame of their
  // own that would shift the frames to skip.
  void* frames[MAX_FRAMES];
  FrameCollector collector{frames, MAX_FRAMES, 0};
  _Unwind_Backtrace(collect_frame, &collector);
  int count = collector.count;
  int first = 1 + skip_frames;
  if (count <= first) return {};
  std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
  if (!symbols) return {};
  std::string text;
  for (int i = first; i < count; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%4d: ", i - first);
    text += number;
    text += readable_frame(symbols.get()[i]);
    text += '\n';
  }
  return text;
}

[[gnu::noinline]] std::optional<std::string> capture_backtrace() {
  if (!backtraces_enabled_for_this_run()) return std::nullopt;
  return stack_trace_text(1);
}

}  // namespace vantel::system
