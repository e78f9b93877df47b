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
      if (type !== "permission.asked" && type !== "permission.v2.asked") return;
      const props = event.properties || {};
      const requestID = props.id || props.requestID;
      if (!requestID || !input || !input.client || !input.client.permission) return;
      const reply = await askDorvel({
        requestID: requestID,
        sessionID: props.sessionID,
        permission: props.permission,
        patterns: props.patterns,
        directory: input.directory
      });
      if (!reply || reply.reply === "ask" || !reply.reply) return;
      if (reply.reply !== "once" && reply.reply !== "always" && reply.reply !== "reject") return;
      const body = {
        requestID: requestID,
        directory: input.directory,
        reply: reply.reply,
        interactive: true
      };
      if (reply.message) body.message = reply.message;
      try {
        await input.client.permission.reply(body);
      } catch (error) {}
    }
  };
};
