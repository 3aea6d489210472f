// The running agents of the AI service: the pooled conversation every feature
// prompts through, and the short-lived agents of a probe or a sign-in.

#include <algorithm>
#include <utility>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "platform/paths.h"
#include "service/ai/ai.h"
#include "service/core/digest.h"

namespace larkspire::service {
namespace {

// The separator may itself be a NUL, as in conversationKey: a string_view is appended by its
// length and does not end there.
std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

model::AgentAuthMethod toModel(const acp::AuthMethod& m) {
  return {.ID = m.ID,
          .Name = m.Name,
          .Description = m.Description,
          .Type = m.Type,
          .Link = m.Link,
          .Args = m.Args,
          .Env = m.Env};
}

std::vector<model::AgentAuthMethod> authMethods(const acp::AgentInfo& info) {
  std::vector<model::AgentAuthMethod> out;
  out.reserve(info.AuthMethods.size());
  for (const auto& m : info.AuthMethods) out.push_back(toModel(m));
  return out;
}

std::vector<model::AgentModel> models(const acp::Session& s) {
  std::vector<model::AgentModel> out;
  out.reserve(s.Models.size());
  for (const auto& m : s.Models) {
    out.push_back(
        {.ConfigID = m.ConfigID, .Value = m.Value, .Name = m.Name, .Description = m.Description});
  }
  return out;
}

// Ends a short-lived agent and its context on every way out.
class ownAgent {
 public:
  ownAgent(std::shared_ptr<acp::Client> client, base::CancelFunc cancel)
      : client_(std::move(client)), cancel_(std::move(cancel)) {}
  // The client is closed while its context is still live, and only then is the context cancelled.
  // The cancel also runs when there is no client.
  ~ownAgent() {
    if (client_) client_->Close();
    cancel_();
  }
  // A copy would close the same agent and cancel its context a second time.
  ownAgent(const ownAgent&) = delete;
  ownAgent& operator=(const ownAgent&) = delete;

 private:
  std::shared_ptr<acp::Client> client_;
  base::CancelFunc cancel_;
};

}  // namespace

acp::Profile clientProfile(const AgentLaunch& launch) {
  return {.Command = launch.Command,
          .Args = launch.Args,
          .Env = launch.Env,
          .Cwd = launch.Cwd,
          .Version = launch.Version};
}

// Builds the key that decides whether a prompt may go on in the pooled conversation: command,
// arguments, folder, model and environment must all agree. Arguments are joined with a NUL, which
// no process argument can contain, so "a b" and the pair "a", "b" give different keys. The
// environment goes in as a digest only, which keeps its values out of the key.
std::string conversationKey(const acp::Profile& p, std::string_view model) {
  // The length is spelled out because the literal starts with a NUL and would otherwise count as
  // empty.
  static constexpr std::string_view kSep("\x00\x01", 2);
  auto digest = Sha256Hex(joined(p.Env, std::string_view("\0", 1)));
  std::string key = p.Command;
  key += kSep;
  key += joined(p.Args, std::string_view("\0", 1));
  key += kSep;
  key += p.Cwd;
  key += kSep;
  key += base::TrimSpace(model);
  key += kSep;
  // Without a digest the entries cannot be compared safely: a key that
  // matches nothing starts a fresh agent rather than reuse one with other
  // secrets.
  key += digest ? *digest : std::string("no digest");
  return key;
}

// Picks the error code by the first test that matches, so the order of the branches is part of the
// result. The context must be the one the call ran under and must not have been cancelled for
// cleanup yet, or a plain failure would be reported as a cancel.
base::Err mapACPError(const base::Context& ctx, std::string op, const base::Err& err) {
  if (!err) return nullptr;
  // The code for a failure that none of the tests below recognises; runPrompt may retry such a
  // prompt.
  apperr::Code code = apperr::codes::AIProtocol;
  const base::Err ctxErr = ctx.Err();
  if (base::Is(err, acp::ErrUnsupportedProtocol)) {
    code = apperr::codes::AIProtocol;
  } else if (base::Is(ctxErr, base::DeadlineExceeded)) {
    // The time limit ended the turn, however the agent answered its cancel.
    code = apperr::codes::AITimeout;
  } else if (base::Is(err, acp::ErrPromptCancelled)) {
    code = apperr::codes::Cancelled;
  } else if (base::Is(err, base::Canceled) || base::Is(ctxErr, base::Canceled)) {
    code = apperr::codes::Cancelled;
  } else if (base::Is(err, base::DeadlineExceeded) || base::Is(ctxErr, base::DeadlineExceeded)) {
    // A deadline of the context itself was already handled above, so what arrives here is one
    // reported by the error alone.
    code = apperr::codes::AITimeout;
  } else if (acp::IsAuthRequired(err)) {
    code = apperr::codes::AIAuth;
  } else if (base::ToLower(err->what()).find("auth") != std::string::npos) {
    // Last resort for agents that report a sign-in problem only in words: "Unauthorized" matches,
    // in any letter case. Such an error is not retried by runPrompt.
    code = apperr::codes::AIAuth;
  }
  // The cause stays inside the new error, and runPrompt relies on that when it looks for
  // ErrReplyTooLong.
  return apperr::Wrap(std::move(code), std::move(op), err);
}

// An empty string stands for a folder that is not known, so the result is never empty: without a
// home folder TMPDIR is used, and without both "/tmp".
std::string agentRunFolder(std::string_view home, std::string_view tmpdir) {
  if (!home.empty()) return std::string(home);
  if (!tmpdir.empty()) return std::string(tmpdir);
  return "/tmp";
}

// Can be called again without effect. It does not wait for promptMu_, which a running prompt holds
// until its end, so closing the service can cut that prompt short.
void AI::Close() {
  std::shared_ptr<Conversation> taken;
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    // Taken out under the lock but closed after it is released, so that ending an agent does not
    // hold up others who need mu_.
    taken = std::move(conv_);
  }
  lifeCancel_();
  if (taken) taken->client->Close();
}

// Locks mu_ itself, so it must not be called with mu_ held. The answer can be out of date at once,
// which is why acquire looks at closed_ again under the lock.
bool AI::stopped() const {
  std::lock_guard lock(mu_);
  return closed_;
}

void AI::dropConversation(const std::shared_ptr<Conversation>& conv) {
  std::shared_ptr<Conversation> taken;
  {
    std::lock_guard lock(mu_);
    // A caller that names its conversation drops only that one. If another has replaced it in the
    // meantime, the newer one stays open; without a name, whichever is pooled goes.
    if (conv && conv != conv_) return;
    taken = std::move(conv_);
  }
  if (taken) taken->client->Close();
}

// Runs one prompt at a time and tries a second time only when the agent failed before it sent any
// text, for a reason that a fresh agent might cure.
AI::PromptRun AI::runPrompt(const base::Context& ctx, std::string_view folder,
                            const std::string& prompt,
                            const std::optional<std::vector<std::string>>& readPaths,
                            const AIEventFunc& onEvent) {
  if (command().empty()) {
    return {{}, apperr::New(apperr::codes::AIUnconfigured, "ai.run", "no ACP agent configured")};
  }
  const acp::Profile p = clientProfile(profile(folder));
  // Held over both attempts, because the pooled client has one session and one set of read rules
  // that two prompts would otherwise change under each other. mu_ is only taken inside it, never
  // the other way round.
  std::lock_guard prompting(promptMu_);
  // The service may have been closed while this call waited for its turn.
  if (stopped()) return {{}, apperr::Wrap(apperr::codes::Cancelled, "ai.run", base::Canceled)};

  PromptRun first = promptOnce(ctx, p, prompt, readPaths, onEvent);
  // Text that arrived is never thrown away for a retry, and a reply too long
  // to take would only be too long again.
  if (!first.Err || ctx.Done() || !base::TrimSpace(first.Text).empty() ||
      base::Is(first.Err, acp::ErrReplyTooLong)) {
    return first;
  }
  const apperr::Code code = apperr::CodeOf(first.Err);
  // A new agent would not help with a missing setup or sign-in, and a cancel or time limit must
  // stand. The code is needed for the limit because promptOnce puts it on a context of its own, so
  // ctx itself may show nothing.
  if (code == apperr::codes::AIUnconfigured || code == apperr::codes::AIAuth ||
      code == apperr::codes::Cancelled || code == apperr::codes::AITimeout) {
    return first;
  }
  // The agent failed before saying anything: once more on a fresh one.
  dropConversation();
  // The second attempt gets a full time limit of its own, within whatever ctx allows, and its
  // result is final.
  return promptOnce(ctx, p, prompt, readPaths, onEvent);
}

AI::PromptRun AI::promptOnce(const base::Context& ctx, const acp::Profile& p,
                             const std::string& prompt,
                             const std::optional<std::vector<std::string>>& readPaths,
                             const AIEventFunc& onEvent) {
  auto conv = acquire(ctx, p);
  if (!conv) return {{}, conv.error()};
  const auto& client = (*conv)->client;
  // Set for every prompt, since a reused client still has the rule of the one before. No list at
  // all opens the repository for reading, while an empty list is still a restriction.
  if (readPaths) {
    client->SetReadRestriction(*readPaths);
  } else {
    client->AllowRepoReads();
  }
  // The limit starts only now, so the time spent starting an agent in acquire does not count
  // against the answer.
  auto [promptCtx, cancel] = base::WithTimeout(ctx, limits().Prompt);
  // Holds onEvent by reference, which is enough because the adapter is used only for the Prompt
  // call below. An empty onEvent simply drops the updates.
  std::function<void(const acp::Update&)> adapter = [&onEvent](const acp::Update& u) {
    if (onEvent) onEvent({.Kind = u.Kind, .Text = u.Text, .Title = u.Title, .Status = u.Status});
  };
  acp::Client::PromptResult result = promptWithCancel(promptCtx, **conv, prompt, adapter);
  // Mapped while the turn's context still tells a time limit from a cancel.
  base::Err err = mapACPError(promptCtx, "ai.prompt", result.Err);
  cancel();
  // Only an agent that has died is dropped. After a cancelled turn, or an error it survived, the
  // conversation stays pooled for the next prompt.
  if (result.Err && !base::Is(result.Err, acp::ErrPromptCancelled) &&
      !base::Is(result.Err, base::Canceled) && !client->Alive()) {
    dropConversation(*conv);
  }
  if (!result.Err) return {std::move(result.Text), nullptr};
  // Text received before the failure is returned with the error; runPrompt uses it to decide
  // against a retry.
  return {std::move(result.Text), std::move(err)};
}

acp::Client::PromptResult AI::promptWithCancel(
    const base::Context& ctx, const Conversation& conv, const std::string& prompt,
    const std::function<void(const acp::Update&)>& adapter) {
  // When the context ends first, the agent is told to stop working; the
  // registration ends with the prompt.
  base::Registration watch =
      ctx.OnDone([client = conv.client, session = conv.sessionID] { client->Cancel(session); });
  // The watch is registered before this call, so a cancel during any part of the turn reaches the
  // agent.
  acp::Client::PromptResult result = conv.client->Prompt(ctx, conv.sessionID, prompt, adapter);
  // Released as soon as the turn is over: the session is used again, and a late cancel would
  // otherwise hit the next prompt.
  watch.Release();
  return result;
}

// Returns the pooled conversation if its key still fits, and otherwise replaces it with a new
// agent. Callers come through runPrompt and hold promptMu_, so two starts cannot overlap.
base::Result<std::shared_ptr<AI::Conversation>> AI::acquire(const base::Context& ctx,
                                                            const acp::Profile& p) {
  const std::string model = activeModel();
  std::string key = conversationKey(p, model);
  {
    std::lock_guard lock(mu_);
    if (closed_) {
      return base::Fail(apperr::Wrap(apperr::codes::Cancelled, "ai.start", base::Canceled));
    }
    if (conv_ && conv_->key == key) return conv_;
  }
  // The old agent is closed before the new one starts, so there are not two pooled agents side by
  // side even for a moment.
  dropConversation();

  // The agent lives under the service, not under this request.
  auto started = acp::Client::Start(life_, p, logger_);
  if (!started) {
    return base::Fail(apperr::Wrap(apperr::codes::AIProtocol, "ai.start", started.error()));
  }
  std::shared_ptr<acp::Client> client = *started;
  // Installed before the first request to the agent, so that no question from it can arrive
  // without a handler.
  if (PermissionFunc permission = permissionHandler()) {
    client->SetPermissionHandler(
        [permission](const base::Context& turn, const acp::PermissionRequest& req) {
          return permission(turn, req);
        });
  }
  if (auto info = client->Initialize(ctx); !info) {
    // Until conv_ is set, Close and dropConversation cannot see this client, so each failing path
    // here has to close it itself.
    client->Close();
    return base::Fail(mapACPError(ctx, "ai.initialize", info.error()));
  }
  auto session = client->NewSession(ctx);
  if (!session) {
    client->Close();
    return base::Fail(mapACPError(ctx, "ai.session", session.error()));
  }
  // Choosing the model is best effort: it may be given by value or by display name, and if it is
  // not offered or cannot be set, the conversation goes on with the agent's own choice after a
  // warning.
  if (!model.empty()) {
    auto choice = std::find_if(
        session->Models.begin(), session->Models.end(),
        [&](const acp::ModelOption& m) { return m.Value == model || m.Name == model; });
    if (choice == session->Models.end()) {
      logger_.Warn("ai model not offered", "model", model, "models",
                   static_cast<int64_t>(session->Models.size()));
    } else if (base::Err err = client->SetModel(ctx, session->ID, *choice)) {
      logger_.Warn("ai model not applied", "model", model, "error", err);
    }
  }

  auto conv = std::make_shared<Conversation>(
      Conversation{.client = client, .sessionID = session->ID, .key = std::move(key)});
  {
    std::unique_lock lock(mu_);
    // Checked again because the service may have closed during the start, when there was nothing
    // in conv_ for Close to take. Without this, an agent would be pooled after the service has
    // ended.
    if (closed_) {
      lock.unlock();
      client->Close();
      return base::Fail(apperr::Wrap(apperr::codes::Cancelled, "ai.start", base::Canceled));
    }
    conv_ = conv;
  }
  logger_.Info("ai session ready", "agent", base::BaseName(p.Command), "models",
               static_cast<int64_t>(session->Models.size()));
  return conv;
}

// Starts an agent outside the pool, under the caller's context and so its time limit. The caller
// owns the result and hands it to ownAgent to have it closed.
base::Result<std::shared_ptr<acp::Client>> AI::startOwnAgent(const base::Context& ctx,
                                                             std::string_view command,
                                                             const std::vector<std::string>& args) {
  auto home = platform::HomeDir();
  // The variable may be unset, which gives a null pointer; it is turned into an empty string below
  // before it reaches agentRunFolder.
  const char* tmpdir = ::getenv("TMPDIR");
  // The application's environment only: no profile secrets.
  acp::Profile p{.Command = std::string(command),
                 .Args = args,
                 .Env = {},
                 .Cwd = agentRunFolder(home ? *home : std::string(), tmpdir ? tmpdir : ""),
                 .Version = version_};
  auto started = acp::Client::Start(ctx, p, logger_);
  if (!started) return started;
  // The agent runs in the home folder for no files of ours: it may read none.
  (*started)->SetReadRestriction({});
  return started;
}

// Asks a separate agent what it offers and leaves the pooled conversation alone. One time limit
// covers the start, the handshake and the session together.
base::Result<model::AgentProbe> AI::Probe(const base::Context& ctx, std::string_view command,
                                          const std::vector<std::string>& args) {
  const std::string cmd = std::string(base::TrimSpace(command));
  if (cmd.empty()) {
    return base::Fail(
        apperr::New(apperr::codes::AIUnconfigured, "ai.probe", "no ACP agent command"));
  }
  auto [probeCtx, cancel] = base::WithTimeout(ctx, limits().Probe);
  auto started = startOwnAgent(probeCtx, cmd, args);
  if (!started) {
    // There is no ownAgent yet to end the context, so this early return does it by hand.
    cancel();
    return base::Fail(apperr::Wrap(apperr::codes::AIProtocol, "ai.probe.start", started.error()));
  }
  std::shared_ptr<acp::Client> client = *started;
  // From here on every return closes the agent and cancels the context, in that order.
  ownAgent own(client, cancel);

  auto info = client->Initialize(probeCtx);
  if (!info) return base::Fail(mapACPError(probeCtx, "ai.probe.initialize", info.error()));
  model::AgentProbe out{.Name = info->Name,
                        .Title = info->Title,
                        .Version = info->Version,
                        .Models = {},
                        .Current = {},
                        .Auth = authMethods(*info),
                        .NeedsAuth = false};
  auto session = client->NewSession(probeCtx);
  if (!session) {
    // An agent that wants a sign-in first is a valid answer and not a failure: the probe returns
    // its sign-in methods with NeedsAuth set and no models.
    if (!acp::IsAuthRequired(session.error())) {
      return base::Fail(mapACPError(probeCtx, "ai.probe.session", session.error()));
    }
    out.NeedsAuth = true;
    logger_.Info("ai agent needs authentication", "agent", out.Name, "auth",
                 static_cast<int64_t>(out.Auth.size()));
    return out;
  }
  out.Models = models(*session);
  out.Current = session->Model;
  logger_.Info("ai agent probed", "agent", out.Name, "models",
               static_cast<int64_t>(out.Models.size()), "auth",
               static_cast<int64_t>(out.Auth.size()));
  return out;
}

// Signs in through a short-lived agent. The method must be one that this agent lists after its
// handshake, so an unknown ID is refused here and never sent.
base::Err AI::Authenticate(const base::Context& ctx, std::string_view command,
                           const std::vector<std::string>& args, std::string_view methodID) {
  const std::string cmd = std::string(base::TrimSpace(command)),
                    method = std::string(base::TrimSpace(methodID));
  if (cmd.empty() || method.empty()) {
    return apperr::New(apperr::codes::AIAuth, "ai.authenticate", "missing agent or auth method");
  }
  // The agent may open a browser or wait for the user meanwhile.
  auto [authCtx, cancel] = base::WithTimeout(ctx, limits().Authenticate);
  auto started = startOwnAgent(authCtx, cmd, args);
  if (!started) {
    cancel();
    return apperr::Wrap(apperr::codes::AIProtocol, "ai.authenticate.start", started.error());
  }
  std::shared_ptr<acp::Client> client = *started;
  ownAgent own(client, cancel);

  auto info = client->Initialize(authCtx);
  if (!info) return mapACPError(authCtx, "ai.authenticate.initialize", info.error());
  const bool advertised = std::any_of(info->AuthMethods.begin(), info->AuthMethods.end(),
                                      [&](const acp::AuthMethod& m) { return m.ID == method; });
  if (!advertised) {
    return apperr::New(apperr::codes::AIAuth, "ai.authenticate",
                       "the agent did not advertise this method");
  }
  if (base::Err err = client->Authenticate(authCtx, method)) {
    return mapACPError(authCtx, "ai.authenticate", err);
  }
  // The next prompt starts an agent that sees the new sign-in.
  dropConversation();
  logger_.Info("ai authenticated", "agent", info->Name, "method", method);
  return nullptr;
}

}  // namespace larkspire::service
