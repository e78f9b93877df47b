// Tam Boa hook file: Tam Boa replaces or removes this file as a whole.
"use strict";
const { spawn } = require("node:child_process");
const hookExe = "/home/ann/.local/share/TamBoa/bin/tam-boa-hook";
const hookArg = "-e opencode";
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
const statusNames = {
  "session.created": true,
  "chat.message": true,
  "session.compacted": true,
  "experimental.session.compacting": true,
  "session.idle": true,
  "session.status": true,
  "tool.execute.before": true,
  "tool.execute.after": true
};
function statusPayload(event) {
  const name = event && (event.type || event.name);
  if (!name || !statusNames[name]) return null;
  const props = event.properties || event;
  return {
    hook_event_name: name,
    session_id: props.sessionID || props.sessionId || event.sessionID || event.sessionId || ""
  };
}
async function postStatus(event) {
  const payload = statusPayload(event);
  if (!payload) return;
  await askDorvel(payload, payload.hook_event_name);
}
module.exports = {
  id: "tam-boa",
  server: async function tamBoa(input) {
    return {
      event: async function (envelope) {
        const event = envelope && envelope.event;
        if (!event) return;
        const ask = permissionAsk(event);
        if (!ask) {
          await postStatus(event);
          return;
        }
        const reply = await askDorvel({
          sessionID: ask.sessionID,
          action: ask.props.permission || ask.props.type,
          resources: ask.props.patterns || ask.props.pattern,
          metadata: ask.props.metadata,
          source: "permission.asked"
        });
        if (!reply || (reply.effect !== "allow" && reply.effect !== "deny")) return;
        await answerPermission(input && input.client, ask, reply.effect === "allow" ? "once" : "reject",
          input && input.directory, reply.message);
      }
    };
  }
};
