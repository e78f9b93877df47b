// Tam Boa hook file: Tam Boa replaces or removes this file as a whole.
import { spawn } from "node:child_process";
const hookExe = "/home/ann/.local/share/TamBoa/bin/tam-boa-hook";
const hookArg = "-e amp";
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

export default function tamBoa(amp) {
  const threadId = (event) => event && event.thread && event.thread.id;
  const post = async (payload) => {
    await askDorvel(payload, payload.hook_event_name);
  };
  if (!amp || typeof amp.on !== "function") return;
  amp.on("agent.start", (event) => post({
    hook_event_name: "UserPromptSubmit",
    session_id: threadId(event)
  }));
  amp.on("tool.call", async (event) => {
    await askDorvel({
      hook_event_name: "tool.call",
      session_id: threadId(event),
      tool_name: event && event.tool,
      tool_input: event && event.input,
      tool_use_id: event && event.toolUseID
    }, "tool.call");
    return {};
  });
  amp.on("tool.result", (event) => post({
    hook_event_name: "PostToolUse",
    session_id: threadId(event),
    tool_name: event && event.tool
  }));
  amp.on("agent.end", (event) => post({
    hook_event_name: "Stop",
    session_id: threadId(event)
  }));
}
