// A test agent for diff explanations, on the ACP SDK over stdio: each turn
// writes the prompt's text to the file named by ACP_PROMPT_OUT, then asks the
// client to read every absolute path of ACP_READS (one per line) and answers
// one JSON line per path: {"path","ok"} with the content, or {"path","err"}.
import fs from "node:fs";
import { Readable, Writable } from "node:stream";
import { agent, methods, ndJsonStream } from "@agentclientprotocol/sdk";

const app = agent({ name: "ai-explain-agent" })
  .onRequest(methods.agent.initialize, () => ({
    protocolVersion: 1,
    agentCapabilities: {},
    agentInfo: { name: "explain-agent", version: "1.0" },
    authMethods: [],
  }))
  .onRequest(methods.agent.session.new, () => ({ sessionId: "explain-1" }))
  .onRequest(methods.agent.session.prompt, async ({ params: p, client }) => {
    const sid = p.sessionId;
    const prompt = (p.prompt || []).filter((b) => b.type === "text").map((b) => b.text).join("");
    if (process.env.ACP_PROMPT_OUT) fs.writeFileSync(process.env.ACP_PROMPT_OUT, prompt);
    const paths = (process.env.ACP_READS || "").split("\n").filter((s) => s !== "");
    for (const path of paths) {
      let out;
      try {
        const got = await client.request(methods.client.fs.readTextFile, { sessionId: sid, path });
        out = { path, ok: got.content };
      } catch (e) {
        out = { path, err: e.message };
      }
      await client.notify(methods.client.session.update, {
        sessionId: sid,
        update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text: JSON.stringify(out) + "\n" } },
      });
    }
    return { stopReason: "end_turn" };
  });

const conn = app.connect(ndJsonStream(Writable.toWeb(process.stdout), Readable.toWeb(process.stdin)));
await conn.closed;
