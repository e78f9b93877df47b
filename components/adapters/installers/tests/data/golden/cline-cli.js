// Tam Boa hook file: Tam Boa replaces or removes this file as a whole.
import { spawn } from "node:child_process";
const hookExe = "/home/ann/.local/share/TamBoa/bin/tam-boa-hook";
const hookArg = "-e cline";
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

export default {
  name: "tam-boa",
  manifest: { capabilities: ["hooks"] },
  hooks: {
    async beforeRun() {
      await askDorvel({ hookName: "UserPromptSubmit" }, "UserPromptSubmit");
    },
    async beforeTool(ctx) {
      const toolCall = ctx && ctx.toolCall;
      const reply = await askDorvel({
        hookName: "PreToolUse",
        toolName: toolCall && toolCall.toolName,
        input: ctx && ctx.input
      }, "PreToolUse");
      if (reply && reply.cancel === true) {
        return { skip: true, reason: reply.errorMessage || "Denied in Tam Boa." };
      }
      if (reply && reply.cancel === false && reply.allowed === true) {
        return { policy: { autoApprove: true } };
      }
      return undefined;
    },
    async afterTool(ctx) {
      const toolCall = ctx && ctx.toolCall;
      await askDorvel({
        hookName: "PostToolUse",
        toolName: toolCall && toolCall.toolName,
        input: ctx && ctx.input
      }, "PostToolUse");
    },
    async afterRun() {
      await askDorvel({ hookName: "TaskComplete" }, "TaskComplete");
    }
  }
};
