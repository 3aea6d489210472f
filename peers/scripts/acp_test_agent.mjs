// A test agent for the agent client's tests, on the ACP SDK over stdio.
// ACP_SCENARIO picks its behaviour; every line the client sends is appended,
// as received, to the file named by ACP_LOG, so a test can check what was
// sent. Prompt texts may carry a JSON object with the turn's parameters.
import { spawn } from "node:child_process";
import fs from "node:fs";
import { Readable, Writable } from "node:stream";
import { agent, methods, ndJsonStream, RequestError } from "@agentclientprotocol/sdk";

// An argument --scenario=NAME wins over ACP_SCENARIO, so that agents started
// with the same environment can behave differently.
const scenarioArg = process.argv.slice(2).find((a) => a.startsWith("--scenario="));
const scenario = scenarioArg ? scenarioArg.slice("--scenario=".length) : process.env.ACP_SCENARIO || "stream";
const logPath = process.env.ACP_LOG || "";

function log(obj) {
  if (logPath) fs.appendFileSync(logPath, JSON.stringify(obj) + "\n");
}

// Raw output beside the SDK, for the scenarios that break the protocol.
// Standard output may be a non-blocking pipe: retry until all is written.
function raw(text) {
  let buf = Buffer.from(text);
  while (buf.length > 0) {
    try {
      buf = buf.subarray(fs.writeSync(1, buf));
    } catch (e) {
      if (e.code !== "EAGAIN") throw e;
    }
  }
}

if (scenario === "stderr") {
  fs.writeSync(2, "a".repeat(5904) + "b".repeat(4094) + "\n\n");
}
if (scenario === "sigterm") {
  process.on("SIGTERM", () => log({ note: "sigterm ignored" }));
}
if (scenario === "grandchild") {
  // A process that leaves our group and keeps our standard output open.
  const child = spawn("sleep", ["30"], { detached: true, stdio: ["ignore", "inherit", "inherit"] });
  log({ grandchild: child.pid });
  child.unref();
}

if (scenario.startsWith("exit-")) {
  // A helper left in our process group when we exit.
  const helper = spawn("sleep", ["30"], { stdio: "ignore" });
  log({ groupchild: helper.pid });
}

const sessions = new Map();
let cancelled = null;

function text(sessionId, t, kind = "agent_message_chunk") {
  return { sessionId, update: { sessionUpdate: kind, content: { type: "text", text: t } } };
}

function params(prompt) {
  const block = (prompt || []).find((b) => b.type === "text");
  try {
    return JSON.parse(block ? block.text : "{}");
  } catch {
    return { text: block ? block.text : "" };
  }
}

const app = agent({ name: "acp-test-agent" })
  .onRequest(methods.agent.initialize, ({ params: p }) => {
    const reply = {
      protocolVersion: scenario === "v2" ? 2 : 1,
      agentCapabilities: {},
      agentInfo: { name: "test-agent", version: "9.1" },
      authMethods: [],
    };
    if (scenario === "titled") reply.agentInfo.title = "Test Agent";
    if (scenario === "auth") {
      reply.authMethods = [
        { id: "login", name: "Log in", description: "Opens a browser" },
        { id: "oauth", name: "OAuth", type: "oauth2" },
        { id: "tui", name: "Terminal", type: "terminal", args: ["--login", "-v"] },
        {
          id: "key",
          name: "API key",
          type: "env_var",
          link: "file:///etc/passwd",
          vars: [{ name: "TEST_API_KEY" }],
        },
      ];
    }
    return reply;
  })
  .onRequest(methods.agent.authenticate, ({ params: p }) => {
    if (p.methodId !== "login") throw new RequestError(-32000, "Authentication required");
    sessions.set("signed-in", true);
    return {};
  })
  .onRequest(methods.agent.session.new, async ({ params: p, client }) => {
    if (scenario === "auth" && !sessions.get("signed-in")) {
      throw new RequestError(-32000, "Authentication required");
    }
    if (scenario === "silent-session") return new Promise(() => {});
    const reply = { sessionId: "sess-1" };
    if (scenario === "probe-read") {
      // Tries to read note.txt of its folder; the outcome comes back as the
      // name of its one model.
      let outcome;
      try {
        const got = await client.request(methods.client.fs.readTextFile, {
          sessionId: reply.sessionId, path: p.cwd + "/note.txt" });
        outcome = "read: " + got.content;
      } catch (e) {
        outcome = "refused " + e.code + ": " + e.message;
      }
      reply.configOptions = [
        { id: "brain", name: "Model", type: "select", category: "model", currentValue: "m",
          options: [{ value: "m", name: outcome }] },
      ];
    }
    if (scenario === "models") {
      reply.configOptions = [
        { id: "mode", name: "Mode", type: "select", category: "mode", currentValue: "ask",
          options: [{ value: "ask", name: "Ask" }] },
        { id: "brain", name: "Model", type: "select", category: "model", currentValue: "pro-l",
          options: [
            { group: "pro", name: "Pro", options: [
              { value: "pro-l", name: "Large", description: "The large one" },
              { value: "pro-pl", name: "Pro Large" } ] },
            { group: "free", name: "Free", options: [{ value: "free-s", name: "Small" }] },
          ] },
      ];
    }
    sessions.set(reply.sessionId, p.cwd);
    return reply;
  })
  .onRequest(methods.agent.session.setConfigOption, async ({ params: p, client }) => {
    // An update outside any prompt: the client passes it to nobody.
    await client.notify(methods.client.session.update, text(p.sessionId, "LATE"));
    return { configOptions: [] };
  })
  .onNotification(methods.agent.session.cancel, ({ params: p }) => {
    if (cancelled) cancelled(p.sessionId);
  })
  .onRequest(methods.agent.session.prompt, async ({ params: p, client }) => {
    const sid = p.sessionId;
    const args = params(p.prompt);
    const say = (t, kind, session = sid) =>
      client.notify(methods.client.session.update, text(session, t, kind));
    // Turn parameters that work in every scenario.
    if (args.wait) {
      // A thought (no reply text), then nothing until session/cancel.
      await say("waiting", "agent_thought_chunk");
      await new Promise((resolve) => { cancelled = resolve; });
      cancelled = null;
      return { stopReason: "cancelled" };
    }
    if (args.exitOnce) {
      // Exits without a word the first time (the marker file is missing).
      if (!fs.existsSync(args.exitOnce)) {
        fs.writeFileSync(args.exitOnce, "exited");
        process.exit(3);
      }
      await say("recovered");
      return { stopReason: "end_turn" };
    }
    if (args.exit) process.exit(3);
    if (args.exitText) {
      await say("some text");
      setTimeout(() => process.exit(3), 20);
      return new Promise(() => {});
    }
    if (args.fail) throw new RequestError(-32603, args.fail);
    if (args.tooLong) {
      // 17 MiB of reply text, more than a client takes.
      const piece = "y".repeat(1 << 20);
      for (let i = 0; i < 17; i++) await say(piece);
      return { stopReason: "end_turn" };
    }
    // Text for another session first; the scenario's turn follows.
    if (args.foreign) await say("FOREIGN ", "agent_message_chunk", args.foreign);
    switch (scenario) {
      case "stream":
      case "models":
      case "auth":
      case "titled":
      case "stderr": {
        await say("thinking", "agent_thought_chunk");
        await client.notify(methods.client.session.update, {
          sessionId: sid,
          update: { sessionUpdate: "tool_call", toolCallId: "t1", title: "Read a file", status: "pending" },
        });
        await client.notify(methods.client.session.update, {
          sessionId: sid,
          update: { sessionUpdate: "tool_call_update", toolCallId: "t1", status: "completed" },
        });
        await client.notify(methods.client.session.update, {
          sessionId: sid,
          update: { sessionUpdate: "available_commands_update", availableCommands: [] },
        });
        await client.notify(methods.client.session.update, {
          sessionId: sid,
          update: { sessionUpdate: "plan", entries: [] },
        });
        await say("Hello, ");
        if (args.argv) await say(JSON.stringify(process.argv.slice(2)));
        else await say(args.env ? String(process.env[args.env]) : args.text || "world");
        return { stopReason: "end_turn" };
      }
      case "reads": {
        // args.reads: [{path, line, limit}]; each outcome is one JSON line of text.
        for (const r of args.reads || []) {
          let out;
          try {
            const got = await client.request(methods.client.fs.readTextFile, { sessionId: sid, ...r });
            out = { ok: got.content };
          } catch (e) {
            out = { err: e.message, code: e.code };
          }
          await say(JSON.stringify(out) + "\n");
        }
        return { stopReason: "end_turn" };
      }
      case "refused": {
        const calls = [
          ["fs/write_text_file", { sessionId: sid, path: "/tmp/x", content: "x" }],
          ["terminal/create", { sessionId: sid, command: "ls" }],
          ["terminal/output", { sessionId: sid, terminalId: "t" }],
          ["terminal/release", { sessionId: sid, terminalId: "t" }],
          ["terminal/wait_for_exit", { sessionId: sid, terminalId: "t" }],
          ["terminal/kill", { sessionId: sid, terminalId: "t" }],
        ];
        for (const [method, body] of calls) {
          try {
            await client.request(method, body);
            await say(JSON.stringify({ method, ok: true }) + "\n");
          } catch (e) {
            await say(JSON.stringify({ method, code: e.code, message: e.message, data: e.data }) + "\n");
          }
        }
        return { stopReason: "end_turn" };
      }
      case "permission": {
        const reply = await client.request(methods.client.session.requestPermission, {
          sessionId: sid,
          toolCall: { toolCallId: "t9", title: "Edit README", kind: "edit",
                      locations: [{ path: "/r/README.md" }, { path: "/r/b.txt", line: 2 }] },
          options: args.options || [],
        });
        // The SDK does not check answers: check ours here.
        const o = reply && reply.outcome;
        let verdict = "BAD " + JSON.stringify(reply);
        if (o && o.outcome === "cancelled" && Object.keys(o).length === 1) verdict = "cancelled";
        if (o && o.outcome === "selected" && typeof o.optionId === "string") verdict = "selected " + o.optionId;
        await say(verdict);
        return { stopReason: "end_turn" };
      }
      case "cancel": {
        await say("partial ");
        const which = await new Promise((resolve) => { cancelled = resolve; });
        cancelled = null;
        await say("after-cancel");
        return { stopReason: which === sid ? "cancelled" : "end_turn" };
      }
      case "exit-text":
        await say("some text");
        setTimeout(() => process.exit(3), 20);
        return new Promise(() => {});
      case "exit-silent":
        process.exit(3);
      case "junk":
        await say("before junk");
        raw("this is not json\n");
        return new Promise(() => {});
      case "unknown-id":
        raw(JSON.stringify({ jsonrpc: "2.0", id: 999999, result: {} }) + "\n");
        return new Promise(() => {});
      case "long-line": {
        // 33 MiB without an end of line, then silence.
        const piece = "x".repeat(1 << 20);
        for (let i = 0; i < 33; i++) raw(piece);
        return new Promise(() => {});
      }
      case "big-reply": {
        const piece = "y".repeat(1 << 20);
        cancelled = () => log({ note: "cancel received" });
        for (let i = 0; i < 17; i++) await say(piece);
        return { stopReason: "end_turn" };
      }
      case "flood": {
        // args.chunks pieces of args.size bytes, as reply text or, with
        // args.kind, as another kind of chunk (agent_thought_chunk).
        const piece = "z".repeat(args.size || 100);
        for (let i = 0; i < (args.chunks || 1); i++) await say(piece, args.kind);
        return { stopReason: "end_turn" };
      }
      case "asks": {
        // Permission requests out of turn: args.count at once (every
        // outcome a line of text), one for args.session instead of ours,
        // one with text streamed while it is open, one after the turn
        // ended (its outcome written to args.out), or one the turn ends
        // without waiting for (its outcome written to args.endWhileAsking).
        const ask = (session) =>
          client.request(methods.client.session.requestPermission, {
            sessionId: session,
            toolCall: { toolCallId: "t1", title: "Run tests", kind: "execute" },
            options: [{ optionId: "a1", name: "Allow", kind: "allow_once" }],
          });
        const outcome = (promise) =>
          promise.then(
            (r) => (r.outcome.outcome === "selected" ? "selected " + r.outcome.optionId : r.outcome.outcome),
            (e) => "refused " + e.message,
          );
        if (args.count) {
          const all = await Promise.all(Array.from({ length: args.count }, () => outcome(ask(sid))));
          await say(all.join("\n"));
        } else if (args.session) {
          await say(await outcome(ask(args.session)));
        } else if (args.streamWhileAsking) {
          const asked = outcome(ask(sid));
          await say("while asking");
          await say(" / " + (await asked));
        } else if (args.endWhileAsking) {
          outcome(ask(sid)).then((o) => fs.writeFileSync(args.endWhileAsking, o));
          await say("done");
        } else if (args.out) {
          setTimeout(() => outcome(ask(sid)).then((o) => fs.writeFileSync(args.out, o)), 50);
          await say("done");
        }
        return { stopReason: "end_turn" };
      }
      case "canned": {
        // Writes the prompt's text, byte for byte, to ACP_PROMPT_OUT and
        // answers with the bytes of the file ACP_REPLY in pieces of
        // ACP_CHUNK bytes (all at once without it).
        const prompt = (p.prompt || []).filter((b) => b.type === "text").map((b) => b.text).join("");
        if (process.env.ACP_PROMPT_OUT) fs.writeFileSync(process.env.ACP_PROMPT_OUT, prompt);
        const reply = process.env.ACP_REPLY ? fs.readFileSync(process.env.ACP_REPLY, "utf8") : "";
        const size = Number(process.env.ACP_CHUNK) || reply.length || 1;
        for (let i = 0; i < reply.length; i += size) await say(reply.slice(i, i + size));
        return { stopReason: "end_turn" };
      }
      default:
        return { stopReason: "end_turn" };
    }
  });

// Log what the client sends, byte for byte, on its way to the SDK.
const input = Readable.toWeb(process.stdin).pipeThrough(
  new TransformStream({
    transform(chunk, ctl) {
      if (logPath) fs.appendFileSync(logPath, Buffer.from(chunk));
      ctl.enqueue(chunk);
    },
  }),
);
const conn = app.connect(ndJsonStream(Writable.toWeb(process.stdout), input));
await conn.closed;
