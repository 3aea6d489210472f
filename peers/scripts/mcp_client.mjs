// The official MCP client against our automation server. Prints one JSON
// line with what it saw, for the test to check.
//
//   node mcp_client.mjs session <url> <token> <repoId> <path> [true|false]
//     connects, lists the tools, calls git_status and index.stage <path>,
//     then, when given, answers that approval through the tool at once
//   node mcp_client.mjs resolve <url> <token> <approvalId> <true|false> <tool|method>
//     answers an approval through the tool or the JSON-RPC method
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { CallToolResultSchema } from "@modelcontextprotocol/sdk/types.js";

const [mode, url, token, ...rest] = process.argv.slice(2);
const exchanges = [];

// Records the method and status of every HTTP exchange.
async function recordingFetch(input, init) {
  const response = await fetch(input, init);
  let rpc = "";
  if (init?.body) {
    try {
      rpc = JSON.parse(init.body).method ?? "";
    } catch {
      rpc = "?";
    }
  }
  exchanges.push({ http: init?.method ?? "GET", rpc, status: response.status });
  return response;
}

const transport = new StreamableHTTPClientTransport(new URL(url), {
  requestInit: { headers: { Authorization: `Bearer ${token}` } },
  fetch: recordingFetch,
});
const client = new Client({ name: "larkspire-test", version: "1.0.0" });

function toolText(result) {
  return { isError: result.isError ?? false, text: result.content?.[0]?.text ?? "" };
}

const out = {};
try {
  await client.connect(transport);
  out.server = client.getServerVersion();
  out.instructions = client.getInstructions();
  if (mode === "session") {
    const [repoId, path, approve] = rest;
    const listed = await client.listTools();
    out.tools = listed.tools.map((t) => t.name);
    out.status = toolText(await client.callTool({ name: "git_status", arguments: { repoId } }));
    out.stage = toolText(await client.callTool({ name: "index.stage", arguments: { repoId, path } }));
    if (approve !== undefined && !out.stage.isError) {
      const approvalId = JSON.parse(out.stage.text).approvalId;
      const args = { approvalId, approve: approve === "true" };
      out.resolved = toolText(await client.callTool({ name: "approval.resolve", arguments: args }));
    }
  } else if (mode === "resolve") {
    const [approvalId, approve, how] = rest;
    const args = { approvalId, approve: approve === "true" };
    out.resolved =
      how === "tool"
        ? toolText(await client.callTool({ name: "approval.resolve", arguments: args }))
        : toolText(await client.request({ method: "approval.resolve", params: args }, CallToolResultSchema));
  }
  // Lets the GET for the event stream finish before closing.
  await new Promise((resolve) => setImmediate(resolve));
  await client.close();
} catch (err) {
  out.error = String(err?.message ?? err);
}
out.exchanges = exchanges;
console.log(JSON.stringify(out));
