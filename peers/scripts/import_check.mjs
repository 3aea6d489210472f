// Imports each package the peer tests use and prints its name: proves the
// packages resolve from this folder.
for (const name of ["@agentclientprotocol/sdk", "@modelcontextprotocol/sdk/client/index.js", "zod"]) {
  await import(name);
  console.log(name);
}
