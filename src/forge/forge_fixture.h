#pragma once

// What the forge tests share: the loopback server that stands in for a forge,
// clients pointed at it, the reply files of the forges' documentation, and,
// for GitHub, the recorded replies of @octokit/fixtures and the published
// description of its API, against which every GitHub request is checked.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "forge/client.h"
#include "testing/http_server.h"
#include "testing/node_peers.h"

namespace larkspire::forge::testsupport {

using Json = nlohmann::ordered_json;

inline Json readJSONFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return Json();
  }
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

// The reply of one of our documentation reply files under testdata/.
inline Json docReply(const std::string& name) {
  return readJSONFile(std::string(LARKSPIRE_FORGE_TESTDATA) + "/" + name)["reply"];
}

inline testing::CannedReply canned(int status, std::string body,
                                   std::string contentType = "application/json",
                                   std::vector<std::pair<std::string, std::string>> headers = {}) {
  testing::CannedReply r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  r.headers = std::move(headers);
  return r;
}

inline testing::CannedReply jsonReply(const Json& body, int status = 200) {
  testing::CannedReply r;
  r.status = status;
  r.body = body.dump();
  return r;
}

// One recorded exchange of @octokit/fixtures.
struct OctokitRecord {
  int status = 0;
  Json response;
  std::vector<std::pair<std::string, std::string>> headers;
};

inline OctokitRecord octokitRecord(const std::string& scenario, const std::string& method,
                                   const std::string& path) {
  const std::string file =
      testing::nodePeers().path("node_modules/@octokit/fixtures/scenarios/api.github.com/" +
                                scenario + "/normalized-fixture.json");
  for (const auto& e : readJSONFile(file)) {
    if (e["method"] == method && e["path"] == path) {
      OctokitRecord r;
      r.status = e["status"].get<int>();
      r.response = e["response"];
      if (e.contains("headers")) {
        for (const auto& [k, v] : e["headers"].items()) {
          if (v.is_string()) r.headers.emplace_back(k, v.get<std::string>());
        }
      }
      return r;
    }
  }
  ADD_FAILURE() << "no recording " << method << " " << path << " in " << scenario;
  return {};
}

inline testing::CannedReply cannedOf(const OctokitRecord& r) {
  testing::CannedReply c;
  c.status = r.status;
  if (!(r.response.is_string() && r.response.get<std::string>().empty())) {
    c.body = r.response.dump();
  }
  for (const auto& [k, v] : r.headers) {
    if (k == "content-length" || k == "connection" || k == "content-type") continue;
    c.headers.emplace_back(k, v);
  }
  return c;
}

// The published description of the GitHub REST API: which operation a
// request is, and whether it sends only what that operation declares.
class GitHubDescription {
 public:
  // Read into plain maps: the description has thousands of keys per object.
  using Doc = nlohmann::json;

  static const GitHubDescription& Get() {
    static const GitHubDescription d(testing::nodePeers().path("openapi/api.github.com.json"));
    return d;
  }

  bool loaded() const { return doc_.is_object(); }

  // "" when the request matches an operation and sends only declared query
  // names, body members and enum values; else what is wrong.
  std::string Check(const testing::RecordedRequest& req) const {
    try {
      return check(req);
    } catch (const std::exception& e) {
      return req.target + ": " + e.what();
    }
  }

  // The example reply of an operation for a status.
  Json Example(const std::string& method, const std::string& pathTemplate,
               const std::string& status) const {
    const Doc& op = doc_["paths"][pathTemplate][lower(method)];
    const Doc& content = resolve(op["responses"][status])["content"]["application/json"];
    const Doc& example = resolve(content["examples"].begin().value());
    return Json::parse(example["value"].dump());
  }

 private:
  explicit GitHubDescription(const std::string& file) {
    std::ifstream in(file);
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    doc_ = Doc::parse(text.str(), nullptr, false);
  }

  std::string check(const testing::RecordedRequest& req) const {
    const Doc* op = operation(req.method, req.path());
    if (!op) return req.method + " " + req.path() + ": no such operation";
    std::map<std::string, const Doc*> query;
    if (op->contains("parameters")) {
      for (const auto& p : (*op)["parameters"]) {
        const Doc& param = resolve(p);
        if (param.contains("in") && param["in"] == "query") {
          query[param["name"].get<std::string>()] = &param;
        }
      }
    }
    std::stringstream q(req.query());
    std::string pair;
    while (std::getline(q, pair, '&')) {
      if (pair.empty()) continue;
      const std::size_t eq = pair.find('=');
      const std::string name = pair.substr(0, eq);
      const std::string value = eq == std::string::npos ? "" : pair.substr(eq + 1);
      const auto hit = query.find(name);
      if (hit == query.end()) return req.target + ": undeclared query " + name;
      if (!hit->second->contains("schema")) continue;
      const Doc& schema = resolve((*hit->second)["schema"]);
      if (schema.contains("enum") && !inEnum(schema["enum"], Doc(value))) {
        return req.target + ": " + name + "=" + value + " is not one of its values";
      }
    }
    if (req.body.empty()) return "";
    if (!op->contains("requestBody")) return req.target + ": a body where none is declared";
    const Doc& schema =
        resolve(resolve((*op)["requestBody"])["content"]["application/json"]["schema"]);
    const Doc body = Doc::parse(req.body, nullptr, false);
    if (!body.is_object()) return req.target + ": body is no JSON object";
    for (const auto& [key, value] : body.items()) {
      if (!schema.contains("properties") || !schema["properties"].contains(key)) {
        return req.target + ": undeclared body member " + key;
      }
      const Doc& prop = resolve(schema["properties"][key]);
      if (prop.contains("enum") && !inEnum(prop["enum"], value)) {
        return req.target + ": body member " + key + " has a value not among its values";
      }
    }
    if (schema.contains("required")) {
      for (const auto& name : schema["required"]) {
        if (!body.contains(name.get<std::string>())) {
          return req.target + ": required body member " + name.get<std::string>() + " missing";
        }
      }
    }
    return "";
  }

  static std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }

  static bool inEnum(const Doc& values, const Doc& v) {
    for (const auto& e : values) {
      if (e == v) return true;
    }
    return false;
  }

  const Doc& resolve(const Doc& j) const {
    if (!j.is_object() || !j.contains("$ref")) return j;
    const std::string ref = j["$ref"].get<std::string>();
    return doc_.at(Doc::json_pointer(ref.substr(1)));
  }

  // The operation of a method on a concrete path: the template with the
  // most literal segments wins.
  const Doc* operation(const std::string& method, const std::string& path) const {
    const auto split = [](const std::string& s) {
      std::vector<std::string> parts;
      std::stringstream in(s);
      std::string part;
      while (std::getline(in, part, '/')) parts.push_back(part);
      return parts;
    };
    const auto want = split(path);
    const Doc* best = nullptr;
    int bestLiterals = -1;
    for (const auto& [tmpl, item] : doc_["paths"].items()) {
      const auto parts = split(tmpl);
      // A trailing "{ref}" is a Git reference path, "heads/" or "tags/" and
      // a name of one segment or more.
      const bool refTail = !parts.empty() && parts.back() == "{ref}" &&
                           want.size() > parts.size() &&
                           (want[parts.size() - 1] == "heads" || want[parts.size() - 1] == "tags");
      if (parts.size() != want.size() && !refTail) continue;
      int literals = 0;
      bool ok = true;
      for (std::size_t i = 0; i < parts.size() && ok; ++i) {
        if (parts[i].starts_with('{')) {
          ok = !want[i].empty();
        } else {
          ok = parts[i] == want[i];
          ++literals;
        }
      }
      if (!ok || !item.contains(lower(method))) continue;
      if (literals > bestLiterals) {
        best = &item[lower(method)];
        bestLiterals = literals;
      }
    }
    return best;
  }

  Doc doc_;
};

// A forge on the loopback server and a client of it.
struct FakeForge {
  testing::HTTPServer server;
  std::string token = "tok-s3cr3t-value";

  Client client(const Provider& provider) const { return clientWith(provider, token); }
  Client clientWith(const Provider& provider, const std::string& withToken) const {
    return NewClient(provider, "forge.example", server.url(), withToken, nullptr, "");
  }

  // Checks every request against the GitHub description.
  void checkGitHub() {
    server.SetCheck(
        [](const testing::RecordedRequest& r) { return GitHubDescription::Get().Check(r); });
  }
};

inline Remote remoteOf(const Provider& provider, std::string owner = "octo org",
                       std::string repo = "hello") {
  Remote r;
  r.Host = "forge.example";
  r.Provider = provider;
  r.Owner = std::move(owner);
  r.Repo = std::move(repo);
  return r;
}

}  // namespace larkspire::forge::testsupport

// Skips without node, fails without the installed description.
#define LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION()                               \
  do {                                                                       \
    LARKSPIRE_REQUIRE_NODE_PEERS();                                          \
    if (!::larkspire::forge::testsupport::GitHubDescription::Get().loaded()) \
      FAIL() << "the GitHub API description is missing: run make peers";     \
  } while (0)
