// Tam Boa hook file: Tam Boa replaces or removes this file as a whole.
import { spawn } from "node:child_process";
const hookExe = "/home/ann/.local/share/TamBoa/bin/tam-boa-hook";
const hookArg = "-e pi";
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

export default function tamBoa(pi) {
  const sessionOf = (ctx) => {
    const manager = ctx && ctx.sessionManager;
    if (manager && typeof manager.getSessionId === "function") {
      const id = manager.getSessionId();
      if (id) return String(id);
    }
    if (manager && manager.sessionId) return String(manager.sessionId);
    return "";
  };
  const post = async (name, event, ctx) => {
    await askDorvel({
      hook_event_name: name,
      session_id: sessionOf(ctx),
      cwd: event && event.cwd,
      tool_name: event && (event.toolName || event.name),
      tool_input: event && (event.input || event.args)
    }, name);
  };
  if (!pi || typeof pi.on !== "function") return;
  pi.on("before_agent_start", (event, ctx) => post("UserPromptSubmit", event, ctx));
  pi.on("tool_call", (event, ctx) => post("PreToolUse", event, ctx));
  pi.on("tool_result", (event, ctx) => post("PostToolUse", event, ctx));
  pi.on("agent_end", (event, ctx) => post("Stop", event, ctx));
  pi.on("session_shutdown", (event, ctx) => post("SessionEnd", event, ctx));
}
