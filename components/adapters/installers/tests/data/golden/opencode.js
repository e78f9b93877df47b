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
  async setup(ctx) {
    ctx.permission.hook("evaluate", async (event) => {
      if (!event || event.effect === "deny") return;
      const reply = await askDorvel({
        sessionID: event.sessionID,
        agent: event.agent,
        action: event.action,
        resources: event.resources,
        metadata: event.metadata,
        source: event.source,
        effect: event.effect
      });
      if (!reply || (reply.effect !== "allow" && reply.effect !== "deny")) return;
      event.effect = reply.effect;
      if (reply.effect === "deny" && reply.message) event.message = reply.message;
    });
    const bus = ctx && (ctx.events || (ctx.client && ctx.client.event));
    if (bus && typeof bus.on === "function") {
      bus.on("event", (event) => postStatus(event));
    }
  },
  event: async (event) => postStatus(event)
};
