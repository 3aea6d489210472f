/*
 * Runs a Handler in memory: CallTool wraps a tool name and its arguments as JSON-RPC text through
 * Call and Rpc, Post turns that text into an HTTP request, Serve hands it to the handler, and the
 * reply body is unpacked into a ToolReply. A test that needs a refused request or a raw reply
 * enters at Post and Serve instead. StubSource stands at the other end, answering the handler's
 * Source calls from callbacks that the test assigns.
 */
#pragma once

// Test-only: a handler with a known token, requests built in one line, and
// a source whose operations the test fills in, for the tests of screening,
// envelopes and output shaping (Git itself is tested over real repositories).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "apperr/error.h"
#include "mcp/handler.h"
#include "mcp/source.h"

namespace larkspire::mcp {

// As long as the text RandomHex(32) gives. A handler under test has to be built with this same
// value, because Post puts it in the Authorization field.
inline const std::string kTestToken(64, 'a');

using Headers = std::vector<std::pair<std::string, std::string>>;

// A well-formed POST: loopback host, JSON, the test token.
inline HttpRequest Post(std::string body, Headers extra = {}) {
  HttpRequest r;
  r.Method = "POST";
  r.Headers = {{"Host", "127.0.0.1:4111"},
               {"Content-Type", "application/json"},
               {"Authorization", "Bearer " + kTestToken}};
  // Names are compared exactly, case included: "Host" replaces the default, while "host" is added
  // beside it, which gives a request with two host fields. A name given twice in extra ends with
  // its last value, since the second entry finds the first one already in r.Headers.
  for (auto& [k, v] : extra) {
    bool replaced = false;
    for (auto& h : r.Headers) {
      if (h.first == k) {
        h.second = v;
        replaced = true;
      }
    }
    if (!replaced) r.Headers.emplace_back(k, v);
  }
  // The value "<drop>" removes a field, so {{"Authorization", "<drop>"}} gives a request without a
  // token. This has to follow the merge, which is what puts the marker in place of the default
  // value.
  std::erase_if(r.Headers, [](const auto& h) { return h.second == "<drop>"; });
  r.ReadBody = BodyFrom(std::move(body));
  return r;
}

inline HttpResponse Serve(Handler& h, const HttpRequest& r) {
  HttpResponse w;
  h.ServeHTTP(w, r);
  return w;
}

// The JSON-RPC request text of method with params (raw JSON) and id (raw).
inline std::string Rpc(const std::string& method, const std::string& params = "",
                       const std::string& id = "1") {
  // Nothing is escaped here, so method must need no escaping, and id keeps its JSON type: 1 is
  // sent as a number, "\"x\"" as a string. Rpc("ping") gives
  // {"jsonrpc":"2.0","id":1,"method":"ping"}, with params left out rather than sent empty.
  std::string out = R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":")" + method + "\"";
  if (!params.empty()) out += ",\"params\":" + params;
  return out + "}";
}

inline std::string Call(const std::string& tool, const std::string& args) {
  // args is pasted in as raw JSON, so a tool without arguments needs "{}"; an empty string would
  // leave "arguments" without a value and the request unparsable.
  return Rpc("tools/call", R"({"name":")" + tool + R"(","arguments":)" + args + "}");
}

// The result of one tool call: its text and whether it failed.
struct ToolReply {
  std::string text;
  bool isError = false;
  // Throws when text is not JSON, as with a plain error message, so check isError first.
  nlohmann::json json() const { return nlohmann::json::parse(text); }
  // Keeps the members in the order they were sent, for tests of output order; json() sorts them by
  // name.
  nlohmann::ordered_json ordered() const { return nlohmann::ordered_json::parse(text); }
};

// For calls that must produce a result, including a tool's own failure, which arrives with status
// 200 and isError set. A JSON-RPC error has no result: it fails the test here.
inline ToolReply CallTool(Handler& h, const std::string& tool, const std::string& args) {
  HttpResponse w = Serve(h, Post(Call(tool, args)));
  EXPECT_EQ(w.Status, 200) << w.Body;
  auto reply = nlohmann::json::parse(w.Body);
  EXPECT_TRUE(reply.contains("result")) << w.Body;
  // EXPECT_TRUE does not leave the function, so this return keeps the lines below from reading a
  // missing member. The empty reply has isError false, so that flag alone does not prove success.
  if (!reply.contains("result")) return {};
  const auto& result = reply["result"];
  EXPECT_EQ(result["content"].size(), 1u);
  return ToolReply{result["content"][0]["text"].get<std::string>(), result["isError"].get<bool>()};
}

// A source whose operations the test sets; unset ones fail.
struct StubSource final : Source {
  // For the operations whose arguments are not passed on to the test.
  template <class T>
  using Fn = std::function<base::Result<T>()>;
  // Operations that return a Result wrap this in base::Fail; Fetch and Stage return it as it is.
  static base::Err unset() { return apperr::New("internal", "stub", "not set"); }

  std::function<base::Result<std::vector<model::BlameLine>>(std::string_view rev)> blame;
  std::string readPath;  // the path the last ReadFile was given
  Fn<std::vector<model::Branch>> branches;
  Fn<model::CommitDetail> commit;
  std::function<base::Result<model::Diff>(const model::DiffRequest&)> diff;
  Fn<std::string> diffRefs;
  std::function<base::Result<model::HistoryPage>(const model::HistoryRequest&)> log;
  std::function<base::Result<model::FilePreview>(int64_t line)> read;
  std::function<base::Result<model::FileSearchResult>(const model::FileSearchRequest&)> search;
  std::function<base::Result<model::Worktree>(const base::Context&)> status;
  Fn<std::vector<model::Tag>> tags;
  std::function<base::Err(std::string_view path, bool unstage)> stage;
  std::function<base::Err(std::string_view remote)> fetch;
  Fn<std::vector<model::Remote>> remotes;
  std::function<base::Err()> open;  // unset: every repository is open

  base::Result<std::vector<model::BlameLine>> Blame(const base::Context&, std::string_view,
                                                    std::string_view rev,
                                                    std::string_view) override {
    return blame ? blame(rev) : base::Fail(unset());
  }
  base::Result<std::vector<model::Branch>> Branches(const base::Context&,
                                                    std::string_view) override {
    return branches ? branches() : base::Fail(unset());
  }
  base::Result<model::CommitDetail> CommitDetail(const base::Context&, std::string_view,
                                                 std::string_view) override {
    return commit ? commit() : base::Fail(unset());
  }
  base::Result<model::Diff> Diff(const base::Context&, const model::DiffRequest& req) override {
    return diff ? diff(req) : base::Fail(unset());
  }
  base::Result<std::string> DiffRefs(const base::Context&, std::string_view, std::string_view,
                                     std::string_view) override {
    return diffRefs ? diffRefs() : base::Fail(unset());
  }
  base::Err Fetch(const base::Context&, std::string_view, std::string_view remote) override {
    return fetch ? fetch(remote) : unset();
  }
  base::Result<model::HistoryPage> Log(const base::Context&,
                                       const model::HistoryRequest& req) override {
    return log ? log(req) : base::Fail(unset());
  }
  base::Result<model::FilePreview> ReadFile(const base::Context&, std::string_view,
                                            std::string_view path, int64_t line) override {
    // Recorded before the callback is looked at, so a test can check the path even when read is
    // unset. It is copied because the view need not outlive the call.
    readPath = std::string(path);
    return read ? read(line) : base::Fail(unset());
  }
  base::Result<std::vector<model::Remote>> Remotes(const base::Context&,
                                                   std::string_view) override {
    return remotes ? remotes() : base::Fail(unset());
  }
  base::Result<model::FileSearchResult> SearchFiles(const base::Context&,
                                                    const model::FileSearchRequest& req) override {
    return search ? search(req) : base::Fail(unset());
  }
  base::Err Stage(const base::Context&, std::string_view, std::string_view path,
                  bool unstage) override {
    return stage ? stage(path, unstage) : unset();
  }
  base::Result<std::vector<model::Stash>> Stashes(const base::Context&, std::string_view) override {
    // There is no callback for stashes, so this fails in every test.
    return base::Fail(unset());
  }
  base::Result<model::Worktree> Status(const base::Context& ctx, std::string_view) override {
    // The only callback that receives the context, which lets a test watch the cancellation or
    // deadline of a call.
    return status ? status(ctx) : base::Fail(unset());
  }
  base::Result<std::vector<model::Tag>> Tags(const base::Context&, std::string_view) override {
    return tags ? tags() : base::Fail(unset());
  }
  base::Err RequireOpen(const base::Context&, std::string_view) override {
    // Unlike the other operations, an unset callback means success here: an empty Err is no error.
    return open ? open() : base::Err();
  }
};

}  // namespace larkspire::mcp
