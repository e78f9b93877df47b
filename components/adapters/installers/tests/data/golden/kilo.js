// Tam Boa hook file: Tam Boa replaces or removes this file as a whole.
"use strict";
const { spawn } = require("node:child_process");
const hookExe = "/home/ann/.local/share/TamBoa/bin/tam-boa-hook";
const hookArg = "-e kilo";
function askDorvel(payload, eventName) {
  return new Promise((resolve) => {
    const args = hookArg ? String(hookArg).split(" ").filter(Boolean) : [];
    if (eventName && args[args.length - 1] !== eventName) args.push(String(eventName));
    let child;
    try {
      child = spawn(hookExe, args, { stdio: ["pipe", "pipe", "pipe"], windowsHide: true });
    } catch (error) {
      resolve(null);
      return;
    }
    let out = "";
    let settled = false;
    const finish = (value) => {
      if (settled) return;
      settled = true;
      resolve(value);
    };
    child.on("error", () => finish(null));
    if (child.stdout) {
      child.stdout.setEncoding("utf8");
      child.stdout.on("data", (chunk) => { out += chunk; });
    }
    child.on("close", (code) => {
      if (code !== 0) { finish(null); return; }
      const text = String(out || "").trim();
      if (!text) { finish(null); return; }
      try { finish(JSON.parse(text)); } catch (error) { finish(null); }
    });
    try {
      child.stdin.end(JSON.stringify(payload == null ? {} : payload));
    } catch (error) {
      finish(null);
    }
  });
}

async function answerPermission(client, ask, response, directory, message) {
  if (!client) return;
  try {
    if (client.permission && typeof client.permission.reply === "function") {
      const body = { requestID: ask.id, reply: response, directory: directory };
      if (message) body.message = message;
      await client.permission.reply(body);
    } else if (typeof client.postSessionIdPermissionsPermissionId === "function") {
      await client.postSessionIdPermissionsPermissionId({
        path: { id: ask.sessionID, permissionID: ask.id },
        query: { directory: directory },
        body: { response: response }
      });
    }
  } catch (error) {}
}
function permissionAsk(event) {
  const type = event.type || "";
  if (type !== "permission.asked" && type !== "permission.v2.asked") return null;
  const props = event.properties || {};
  const id = props.id || props.requestID;
  if (!id || !props.sessionID) return null;
  return { id: id, sessionID: props.sessionID, props: props };
}
module.exports = async function tamBoa(input) {
  return {
    event: async function (envelope) {
      const event = envelope && envelope.event;
      if (!event) return;
      const type = event.type || "";
      if (type === "session.created" || type === "chat.message" || type === "session.compacted" || type === "experimental.session.compacting" || type === "session.idle" || type === "session.status" || type === "tool.execute.before" || type === "tool.execute.after") {
        const props = event.properties || {};
        await askDorvel({
          hook_event_name: type,
          session_id: props.sessionID || props.sessionId || ""
        }, type);
        return;
      }
      const ask = permissionAsk(event);
      if (!ask || !input || !input.client) return;
      const reply = await askDorvel({
        requestID: ask.id,
        sessionID: ask.sessionID,
        permission: ask.props.permission,
        patterns: ask.props.patterns,
        directory: input.directory
      });
      if (!reply || reply.reply === "ask" || !reply.reply) return;
      if (reply.reply !== "once" && reply.reply !== "always" && reply.reply !== "reject") return;
      await answerPermission(input.client, ask, reply.reply, input.directory, reply.message);
    }
  };
};
