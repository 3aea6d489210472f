#include "git/hook_trace.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <utility>

#include "base/fd.h"
#include "base/file.h"
#include "base/json.h"

namespace larkspire::git {
namespace {

// Git's own events in a long hook run stay small; a hook that runs git many
// times adds theirs, which are read past but never kept.
constexpr size_t kMaxTraceBytes = 8 << 20;

std::string stringField(const base::json::Json& e, const char* key) {
  auto it = e.find(key);
  return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A private file in the temporary folder, removed when this goes.
class traceFile {
 public:
  traceFile() {
    const char* dir = ::getenv("TMPDIR");
    std::string name = std::string(dir && *dir == '/' ? dir : "/tmp") + "/larkspire-trace-XXXXXX";
    fd_.reset(::mkostemp(name.data(), O_CLOEXEC));
    if (fd_.valid()) path_ = std::move(name);
  }
  ~traceFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  traceFile(const traceFile&) = delete;
  traceFile& operator=(const traceFile&) = delete;

  const std::string& path() const { return path_; }
  // The events, and whether they were read to their end.
  std::pair<std::string, bool> read() const {
    auto text = base::ReadUpTo(fd_.get(), kMaxTraceBytes + 1, path_);
    if (!text) return {std::string(), false};
    const bool whole = text->size() <= kMaxTraceBytes;
    text->resize(std::min(text->size(), kMaxTraceBytes));
    return {std::move(*text), whole};
  }

 private:
  base::UniqueFd fd_;
  std::string path_;
};

}  // namespace

std::string FailedHook(std::string_view events, bool whole) {
  std::string top;                       // the traced command's session id
  std::map<int64_t, std::string> hooks;  // child id → hook name, until it exits
  std::string failed;
  while (!events.empty() && failed.empty()) {
    const size_t end = std::min(events.find('\n'), events.size());
    const std::string_view line = events.substr(0, end);
    events.remove_prefix(std::min(end + 1, events.size()));
    auto parsed = base::json::Parse(line);
    if (!parsed || !parsed->is_object()) continue;
    const base::json::Json& e = *parsed;
    const std::string sid = stringField(e, "sid");
    if (top.empty()) top = sid;
    if (sid != top) continue;
    const std::string event = stringField(e, "event");
    auto id = e.find("child_id");
    if (id == e.end() || !id->is_number_integer()) continue;
    if (event == "child_start" && stringField(e, "child_class") == "hook") {
      hooks[id->get<int64_t>()] = stringField(e, "hook_name");
    } else if (event == "child_exit") {
      auto hook = hooks.find(id->get<int64_t>());
      if (hook == hooks.end()) continue;
      auto code = e.find("code");
      if (code == e.end() || !code->is_number_integer() || code->get<int64_t>() != 0) {
        failed = hook->second;
      }
      hooks.erase(hook);
    }
  }
  // A hook that never reported its end was cut short with its command; in a
  // trace read only in part its end may lie beyond.
  if (whole && failed.empty() && !hooks.empty()) failed = hooks.begin()->second;
  return failed;
}

Result RunStdinTracingHooks(const Runner& runner, const base::Context& ctx, std::string_view input,
                            const std::vector<std::string>& args) {
  traceFile trace;
  if (trace.path().empty()) return runner.RunStdin(ctx, input, args);
  Runner traced = runner;
  traced.Env.push_back("GIT_TRACE2_EVENT=" + trace.path());
  Result result = traced.RunStdin(ctx, input, args);
  if (!result.Err) return result;
  const auto [events, whole] = trace.read();
  if (std::string hook = FailedHook(events, whole); !hook.empty()) {
    result.Err = std::make_shared<const HookFailure>(std::move(hook), result.Err);
  }
  return result;
}

}  // namespace larkspire::git
