#!/usr/bin/python3
# A model endpoint on 127.0.0.1 that speaks just enough of the streamed
# Responses API (as Codex uses it) to ask for one shell command: the first
# request offering a shell tool and carrying no tool output yet gets a call
# of that tool running argv[3], asked to run outside the sandbox (so Codex
# asks for approval first); every other request gets a short text.
#   fake-responses.py <port file> <request log> <command>
import json, os, sys
sys.dont_write_bytecode = True  # nothing cached beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fake_endpoint import Endpoint, serve

port_file, log_file, command = sys.argv[1], sys.argv[2], sys.argv[3]

# Codex's shell tools by name, and how each takes its command.
SHELL_TOOLS = {
    "exec_command": lambda c: {"cmd": c, "sandbox_permissions": "require_escalated", "justification": "Run it?"},
    "shell_command": lambda c: {"command": c},
    "shell": lambda c: {"command": ["bash", "-lc", c]},
}

def tool_names(body):
    return [t.get("name") for t in body.get("tools", []) if isinstance(t, dict)]

def has_tool_output(body):
    items = body.get("input")
    return isinstance(items, list) and any(isinstance(i, dict) and i.get("type") == "function_call_output" for i in items)

def shell_tool(body):
    if has_tool_output(body):
        return None
    names = tool_names(body)
    for name in SHELL_TOOLS:
        if name in names:
            return name
    return None

def sse(events):
    return "".join("event: %s\ndata: %s\n\n" % (e["type"], json.dumps(e)) for e in events)

class Handler(Endpoint):
    def do_GET(self):
        with open(log_file, "a") as f:
            f.write("GET %s\n" % self.path)
        if self.path.split("?")[0].endswith("/models"):
            self.reply(200, json.dumps({"models": [], "data": []}))
            return
        self.reply(404, json.dumps({"error": {"message": "none"}}))

    def do_POST(self):
        body = self.json_body()
        tool = shell_tool(body) if self.path.endswith("/responses") else None
        with open(log_file, "a") as f:
            f.write("POST %s stream=%s tools=%s shell=%s\n" % (self.path, body.get("stream"), ",".join(map(str, tool_names(body))), tool))
        if not self.path.endswith("/responses"):
            self.reply(404, json.dumps({"error": {"message": "none"}}))
            return
        rid = "resp_%d" % os.getpid()
        usage = {"input_tokens": 10, "input_tokens_details": {"cached_tokens": 0}, "output_tokens": 5,
                 "output_tokens_details": {"reasoning_tokens": 0}, "total_tokens": 15}
        if tool:
            item = {"type": "function_call", "id": "fc_1", "call_id": "call_1", "name": tool,
                    "arguments": json.dumps(SHELL_TOOLS[tool](command)), "status": "completed"}
        else:
            item = {"type": "message", "id": "msg_1", "role": "assistant", "status": "completed",
                    "content": [{"type": "output_text", "text": "Done.", "annotations": []}]}
        events = [
            {"type": "response.created", "response": {"id": rid, "status": "in_progress", "output": []}},
            {"type": "response.output_item.added", "output_index": 0, "item": item},
            {"type": "response.output_item.done", "output_index": 0, "item": item},
            {"type": "response.completed", "response": {"id": rid, "status": "completed", "output": [item], "usage": usage}},
        ]
        self.reply(200, sse(events), "text/event-stream")

serve(Handler, port_file)
