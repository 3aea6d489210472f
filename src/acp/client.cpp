#include "acp/client.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <tuple>
#include <utility>

#include "acp/conn.h"
#include "acp/wire.h"
#include "base/file.h"
#include "base/path.h"
#include "base/process.h"
#include "base/rooted.h"
#include "base/spawn.h"
#include "base/strings.h"

namespace larkspire::acp {
namespace {

constexpr size_t kTail = 4096;
constexpr size_t kMaxRead = size_t{2} << 20;
constexpr auto kCloseWait = std::chrono::seconds(2);
// Permission requests of one turn that may wait at once, the one with the
// user included: more are refused.
constexpr size_t kMaxPendingPermissions = 4;

bool blank(std::string_view s) {
  return base::TrimSpace(s).empty();
}

const base::Err ErrOutside = base::New("path is outside the repository");
const base::Err ErrOutOfScope = base::New("path is outside the current request scope");

std::optional<int64_t> optInt(const Json& params, const char* key) {
  if (!params.is_object()) return std::nullopt;
  auto it = params.find(key);
  if (it == params.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t{INT64_MAX}) return INT64_MAX;
  return it->get<int64_t>();
}

// Whether any element of the relative path is ".git" in any letter case: the
// repository's own data (its config may hold credentials) is never read.
bool insideGit(std::string_view rel) {
  for (const auto& elem : base::SplitPath(rel)) {
    if (base::ToLower(elem) == ".git") return true;
  }
  return false;
}

// path below root as a relative path, or none when it is not below it.
std::optional<std::string> relativeTo(const std::string& root, const std::string& path) {
  if (path == root) return std::string(".");
  std::string prefix = root == "/" ? root : root + "/";
  if (!path.starts_with(prefix)) return std::nullopt;
  return path.substr(prefix.size());
}

}  // namespace

struct Client::PendingPermission {
  Json id;
  PermissionRequest request;
  uint64_t turn = 0;
};

struct ClientHandler {
  static std::optional<Reply> request(Client& c, const Json& id, const std::string& method,
                                      const Json& params) {
    if (method == "fs/read_text_file") return readTextFile(c, params);
    if (method == "session/request_permission") return requestPermission(c, id, params);
    if (method == "session/update") {
      // An update sent as a request is taken alike and answered with success.
      notification(c, method, params);
      return Reply::Ok(nullptr);
    }
    // Writing files and running terminals are not offered, nor anything else.
    return Reply::Fail(-32601, "Method not found", Json{{"method", method}});
  }

  // An update reaches the running prompt only when it names that prompt's
  // session: another session's text is not part of this reply.
  static void notification(Client& c, const std::string& method, const Json& params) {
    if (method != "session/update" || !params.is_object()) return;
    auto it = params.find("update");
    if (it == params.end()) return;
    const std::string session = wire::text(params, "sessionId");
    std::shared_ptr<const Client::UpdateFunc> fn;
    {
      std::lock_guard lock(c.mu_);
      if (c.turnSession_.empty() || session != c.turnSession_) return;
      fn = c.update_;
    }
    if (!fn) return;
    if (auto u = wire::update(*it)) (*fn)(*u);
  }

  static Reply refuse(const base::Err& why) { return Reply::Fail(-32602, why.what()); }

  static Reply readTextFile(Client& c, const Json& params) {
    std::string path = wire::text(params, "path");
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) {
      return refuse(ErrOutside);
    }
    std::string abs = base::CleanPath(path);
    auto resolved = base::EvalSymlinks(abs);
    std::string real = resolved ? *resolved : abs;
    auto rel = relativeTo(c.root_, real);
    if (!rel || insideGit(*rel)) return refuse(ErrOutside);
    if (!c.readAllowed(*rel)) {
      c.logger_.Debug("acp fs read denied", "scope", "prompt");
      return refuse(ErrOutOfScope);
    }
    // The path checked above has no links left in it: opened without following
    // any, a folder the agent swaps for a link after the check is refused
    // rather than followed to a file that was never checked.
    auto root = base::Root::Open(c.root_, {.Links = base::RootLinks::Never});
    if (!root) return Reply::Fail(-32603, "cannot read file");
    // Opened without blocking and only when it is a regular file: a FIFO or
    // a device would hold this thread.
    auto fd = root->OpenRegular(*rel);
    if (!fd) return Reply::Fail(-32603, "cannot read file");
    auto data = base::ReadUpTo(fd->get(), kMaxRead + 1, real);
    if (!data) return Reply::Fail(-32603, "cannot read file");
    if (data->size() > kMaxRead) return Reply::Fail(-32603, "file is too large");
    std::string content = sliceLines(*data, optInt(params, "line"), optInt(params, "limit"));
    return Reply::Ok(Json{{"content", std::move(content)}});
  }

  static Reply cancelledOutcome() {
    return Reply::Ok(Json{{"outcome", Json{{"outcome", "cancelled"}}}});
  }

  // Takes a permission request: refused outside the running prompt and its
  // session and beyond kMaxPendingPermissions waiting; otherwise queued for
  // the asking thread, and answered from there.
  static std::optional<Reply> requestPermission(Client& c, const Json& id, const Json& params) {
    const std::string session = wire::text(params, "sessionId");
    uint64_t turn = 0;
    const char* refused = nullptr;
    {
      std::lock_guard lock(c.mu_);
      if (c.turnSession_.empty()) {
        refused = "no prompt is running";
      } else if (session != c.turnSession_) {
        refused = "the request names another session";
      }
      turn = c.turn_;
    }
    if (refused) {
      c.logger_.Warn("acp permission request refused", "reason", refused);
      return Reply::Fail(-32602, std::string("permission request refused: ") + refused);
    }
    auto pending = std::make_unique<Client::PendingPermission>();
    pending->id = id;
    pending->request = wire::permissionRequest(params);
    pending->turn = turn;
    {
      std::lock_guard lock(c.permMu_);
      if (c.permStop_) return cancelledOutcome();
      if (c.permQueue_.size() + (c.permAsking_ ? 1 : 0) >= kMaxPendingPermissions) {
        c.logger_.Warn("acp permission request refused", "reason", "too many waiting");
        return Reply::Fail(-32602, "permission request refused: too many are waiting");
      }
      c.permQueue_.push_back(std::move(pending));
      if (!c.permAsker_.joinable()) c.permAsker_ = std::thread([&c] { c.askPermissions(); });
    }
    c.permCv_.notify_one();
    return std::nullopt;
  }

  // Whether turn is still the running prompt's.
  static bool current(Client& c, uint64_t turn) {
    std::lock_guard lock(c.mu_);
    return c.turn_ == turn && !c.turnSession_.empty();
  }

  // The answer to one request: the callback's choice (it may block while
  // the user is asked), else the first reject option, else cancelled; a
  // request whose turn ended before or while it was asked is cancelled.
  static Reply answer(Client& c, const Client::PendingPermission& p) {
    Client::PermissionFunc fn;
    base::Context turn = base::Context::Background();
    {
      std::lock_guard lock(c.mu_);
      if (c.turn_ != p.turn || c.turnSession_.empty()) return cancelledOutcome();
      fn = c.perm_;
      turn = c.turnCtx_;
    }
    std::string chosen = fn ? fn(turn, p.request) : std::string();
    if (!current(c, p.turn)) return cancelledOutcome();
    if (chosen.empty()) chosen = wire::firstReject(p.request.Options);
    if (chosen.empty()) return cancelledOutcome();
    return Reply::Ok(Json{{"outcome", Json{{"outcome", "selected"}, {"optionId", chosen}}}});
  }
};

void Client::askPermissions() {
  while (true) {
    std::unique_ptr<PendingPermission> p;
    {
      std::unique_lock lock(permMu_);
      permCv_.wait(lock, [&] { return permStop_ || !permQueue_.empty(); });
      if (permStop_) return;
      p = std::move(permQueue_.front());
      permQueue_.pop_front();
      permAsking_ = true;
    }
    Reply reply = ClientHandler::answer(*this, *p);
    {
      std::lock_guard lock(permMu_);
      permAsking_ = false;
    }
    conn_->Respond(p->id, reply);
  }
}

void Client::endPermissionTurn() {
  std::deque<std::unique_ptr<PendingPermission>> waiting;
  {
    std::lock_guard lock(permMu_);
    waiting.swap(permQueue_);
  }
  for (const auto& p : waiting) conn_->Respond(p->id, ClientHandler::cancelledOutcome());
}

Client::Client(Profile profile, std::string root, logging::SLogger logger)
    : profile_(std::move(profile)), root_(std::move(root)), logger_(std::move(logger)) {}

base::Result<std::shared_ptr<Client>> Client::Start(const base::Context& ctx,
                                                    const Profile& profile,
                                                    logging::SLogger logger) {
  if (blank(profile.Command)) return base::Fail(base::New("agent command is empty"));
  if (blank(profile.Cwd)) return base::Fail(base::New("agent cwd is empty"));
  std::string abs = TRY(base::AbsPath(profile.Cwd));
  auto resolved = base::EvalSymlinks(abs);
  std::string root = resolved ? *resolved : abs;

  auto program = base::LookPath(profile.Command);
  if (!program) return base::Fail(base::Wrap(program.error(), "start agent"));
  base::Pipe in = TRY(base::MakePipe());
  base::Pipe out = TRY(base::MakePipe());
  base::Pipe err = TRY(base::MakePipe());
  base::Pipe wake = TRY(base::MakePipe());

  base::ProcessSpec spec;
  spec.Path = *program;
  spec.Args.push_back(profile.Command);
  spec.Args.insert(spec.Args.end(), profile.Args.begin(), profile.Args.end());
  spec.Env = wire::mergeEnv(base::Environ(), profile.Env, logger);
  spec.Dir = root;

  std::shared_ptr<Client> c(new Client(profile, root, logger));
  {
    base::SpawnSetup setup(base::Isolation::Group);
    setup.Dup(in.read.get(), 0);
    setup.Dup(out.write.get(), 1);
    setup.Dup(err.write.get(), 2);
    if (auto e = setup.Spawn(spec, c->pid_)) return base::Fail(base::Wrap(e, "start agent"));
  }
  in.read.reset();
  out.write.reset();
  err.write.reset();

  Client* self = c.get();
  Connection::Handlers h;
  h.Request = [self](const Json& id, const std::string& method, const Json& params) {
    return ClientHandler::request(*self, id, method, params);
  };
  h.Notification = [self](const std::string& method, const Json& params) {
    ClientHandler::notification(*self, method, params);
  };
  h.Stderr = [self](std::string_view chunk) {
    std::lock_guard lock(self->tailMu_);
    self->tail_.append(chunk);
    if (self->tail_.size() > kTail) self->tail_.erase(0, self->tail_.size() - kTail);
  };
  h.Broken = [self](const base::Err& why) {
    self->logger_.Warn("acp protocol error", "err", why);
    self->killProcess();
  };
  c->conn_ = std::make_unique<Connection>(std::move(in.write), std::move(out.read),
                                          std::move(err.read), std::move(wake), std::move(h));
  c->exitWaiter_ = std::thread([self] { self->waitExit(); });

  std::weak_ptr<Client> weak = c;
  c->ctxWatch_ = ctx.OnDone([weak] {
    if (auto client = weak.lock()) client->Close();
  });
  return c;
}

Client::~Client() {
  ctxWatch_.Release();
  Close();
  {
    std::lock_guard lock(permMu_);
    permStop_ = true;
  }
  permCv_.notify_all();
  // An open question to the user holds the asking thread until answered.
  if (permAsker_.joinable()) {
    if (permAsker_.get_id() == std::this_thread::get_id()) {
      permAsker_.detach();
    } else {
      permAsker_.join();
    }
  }
  if (conn_) conn_->Stop();
  if (exitWaiter_.joinable()) {
    if (exitWaiter_.get_id() == std::this_thread::get_id()) {
      exitWaiter_.detach();
    } else {
      exitWaiter_.join();
    }
  }
}

void Client::waitExit() {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
  {
    // The child is a zombie until reaped here, so its group id cannot have
    // been reused by the time a kill is sent under this lock. What the agent
    // left running in its group goes with it now: once the agent is reaped,
    // its group id could name somebody else's group.
    std::lock_guard lock(exitMu_);
    ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    exited_ = true;
  }
  exitCv_.notify_all();
  conn_->ChildExited();
}

void Client::killProcess() {
  std::lock_guard lock(exitMu_);
  if (reaped_ || pid_ <= 0) return;
  if (::kill(-pid_, SIGKILL) != 0) ::kill(pid_, SIGKILL);
}

void Client::Close() {
  if (closed_.exchange(true) || pid_ <= 0) return;
  std::string session;
  {
    std::lock_guard lock(mu_);
    session = session_;
  }
  if (!session.empty()) Cancel(session);
  if (conn_) conn_->CloseInput();
  killProcess();
  std::unique_lock lock(exitMu_);
  exitCv_.wait_for(lock, kCloseWait, [&] { return exited_.load(); });
}

std::string Client::StderrTail() const {
  std::lock_guard lock(tailMu_);
  return std::string(base::TrimSpace(tail_));
}

void Client::SetPermissionHandler(PermissionFunc handler) {
  std::lock_guard lock(mu_);
  perm_ = std::move(handler);
}

void Client::SetReadRestriction(const std::vector<std::string>& paths) {
  std::set<std::string> set;
  for (const auto& p : paths) {
    std::string clean = base::CleanPath(base::TrimSpace(p));
    if (base::TrimSpace(p).empty() || clean == "." || clean == ".." || clean.starts_with("../")) {
      continue;
    }
    set.insert(std::move(clean));
  }
  std::unique_lock lock(readMu_);
  readRestricted_ = true;
  readPaths_ = std::move(set);
}

void Client::AllowRepoReads() {
  std::unique_lock lock(readMu_);
  readRestricted_ = false;
  readPaths_.clear();
}

bool Client::readAllowed(const std::string& rel) const {
  std::shared_lock lock(readMu_);
  if (!readRestricted_) return true;
  return readPaths_.contains(base::CleanPath(rel));
}

base::Result<AgentInfo> Client::Initialize(const base::Context& ctx) {
  Json params = {
      {"protocolVersion", 1},
      {"clientCapabilities", {{"fs", {{"readTextFile", true}}}}},
      {"clientInfo",
       {{"name", "larkspire"},
        {"title", "Larkspire"},
        {"version", profile_.Version.empty() ? std::string("0.0.0") : profile_.Version}}},
  };
  Json reply = TRY(conn_->Call(ctx, "initialize", std::move(params)));
  auto v = reply.is_object() ? reply.find("protocolVersion") : reply.end();
  if (!reply.is_object() || v == reply.end() || !v->is_number_integer() || v->get<int64_t>() != 1) {
    return base::Fail(ErrUnsupportedProtocol);
  }
  return wire::agentInfo(reply);
}

base::Err Client::Authenticate(const base::Context& ctx, std::string_view methodID) {
  if (blank(methodID)) return base::New("auth method is empty");
  auto reply = conn_->Call(ctx, "authenticate", Json{{"methodId", std::string(methodID)}});
  if (!reply) return IsAuthRequired(reply.error()) ? ErrAuthRequired : reply.error();
  return nullptr;
}

base::Result<Session> Client::NewSession(const base::Context& ctx) {
  Json params = {{"cwd", root_}, {"mcpServers", Json::array()}};
  Json reply = TRY(conn_->Call(ctx, "session/new", std::move(params)));
  Session s;
  s.ID = wire::text(reply, "sessionId");
  if (s.ID.empty()) return base::Fail(base::New("agent returned an empty session id"));
  {
    std::lock_guard lock(mu_);
    session_ = s.ID;
  }
  if (reply.contains("configOptions"))
    wire::sessionModels(reply["configOptions"], s.Models, s.Model);
  return s;
}

base::Err Client::SetModel(const base::Context& ctx, const std::string& sessionID,
                           const ModelOption& model) {
  Json params = {{"sessionId", sessionID}, {"configId", model.ConfigID}, {"value", model.Value}};
  auto reply = conn_->Call(ctx, "session/set_config_option", std::move(params));
  return reply ? nullptr : reply.error();
}

Client::PromptResult Client::Prompt(const base::Context& ctx, const std::string& sessionID,
                                    const std::string& text, UpdateFunc onUpdate) {
  struct Accumulator {
    std::mutex mu;
    std::string text;
    size_t taken = 0;  // message and thought text together
    bool overflow = false;
  };
  auto acc = std::make_shared<Accumulator>();
  auto [promptCtx, cancel] = base::WithCancel(ctx);
  {
    std::lock_guard lock(mu_);
    update_ = std::make_shared<const UpdateFunc>(
        [this, acc, onUpdate, cancel, sessionID](const Update& u) {
          bool over = false;
          {
            std::lock_guard guard(acc->mu);
            if (acc->overflow) return;
            // Thoughts count too: they reach the window as much as the reply.
            if (acc->taken + u.Text.size() > kMaxReply) {
              acc->overflow = over = true;
            } else {
              acc->taken += u.Text.size();
              if (u.Kind == "message") acc->text += u.Text;
            }
          }
          if (over) {
            // A reply this long is not an answer we can use: stop the agent's turn.
            Cancel(sessionID);
            cancel();
            return;
          }
          if (onUpdate) onUpdate(u);
        });
    ++turn_;
    turnSession_ = sessionID;
    std::tie(turnCtx_, endTurn_) = base::WithCancel(base::Context::Background());
  }
  Json params = {{"sessionId", sessionID},
                 {"prompt", Json::array({Json{{"type", "text"}, {"text", text}}})}};
  auto reply = conn_->Call(promptCtx, "session/prompt", std::move(params));
  base::CancelFunc endTurn;
  {
    std::lock_guard lock(mu_);
    update_ = nullptr;
    ++turn_;
    turnSession_.clear();
    endTurn = std::exchange(endTurn_, nullptr);
  }
  // The question being asked is withdrawn, the waiting ones are cancelled.
  if (endTurn) endTurn();
  endPermissionTurn();
  cancel();
  PromptResult out;
  bool overflow;
  {
    std::lock_guard lock(acc->mu);
    overflow = acc->overflow;
    // The beginning of a reply cut off is no answer: nothing of it is kept.
    if (!overflow) out.Text = std::move(acc->text);
    acc->text = {};
  }
  if (overflow) {
    out.Err = ErrReplyTooLong;
  } else if (!reply) {
    out.Err = reply.error();
  } else {
    out.StopReason = wire::text(*reply, "stopReason");
    if (out.StopReason == "cancelled") out.Err = ErrPromptCancelled;
  }
  return out;
}

void Client::Cancel(const std::string& sessionID) {
  if (sessionID.empty() || !conn_) return;
  conn_->Notify("session/cancel", Json{{"sessionId", sessionID}});
}

}  // namespace larkspire::acp
