#!/usr/bin/python3
# A model endpoint on 127.0.0.1 that speaks just enough of the OpenAI chat
# completions API (streamed or not) to ask for one shell command: the first
# request whose tools include a shell tool (OpenCode's and Kilo's bash,
# Cline's run_commands) and that carries no tool result yet gets a call of
# that tool running argv[3]; every other request gets a short text.
#   fake-chat-model.py <port file> <request log> <command>
import json, os, sys
sys.dont_write_bytecode = True  # nothing cached beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fake_endpoint import Endpoint, serve

port_file, log_file, command = sys.argv[1], sys.argv[2], sys.argv[3]

# The shell tools by name, with the arguments each takes.
shell_tools = {
    "bash": lambda: {"command": command, "description": "Run it"},
    "run_commands": lambda: {"commands": [command]},
}

def tool_names(body):
    for t in body.get("tools") or []:
        if isinstance(t, dict):
            yield (t.get("function") or {}).get("name") or t.get("name")

def shell_tool(body):
    if any(m.get("role") == "tool" for m in body.get("messages", []) if isinstance(m, dict)):
        return None
    return next((name for name in tool_names(body) if name in shell_tools), None)

class Handler(Endpoint):

    def do_GET(self):
        with open(log_file, "a") as f:
            f.write("GET %s\n" % self.path)
        if self.path.endswith("/models"):
            self.reply(200, json.dumps({"object": "list", "data": [{"id": "fake-model", "object": "model", "owned_by": "test"}]}))
            return
        self.reply(404, json.dumps({"error": {"message": "none"}}))

    def do_POST(self):
        body = self.json_body()
        tool = shell_tool(body) if self.path.endswith("/chat/completions") else None
        with open(log_file, "a") as f:
            f.write("POST %s stream=%s tools=%d shell=%s\n" % (self.path, body.get("stream"), len(body.get("tools") or []), tool))
        model = body.get("model", "fake-model")
        usage = {"prompt_tokens": 10, "completion_tokens": 5, "total_tokens": 15}
        if tool:
            call = {"id": "call_01", "type": "function", "function": {"name": tool, "arguments": json.dumps(shell_tools[tool]())}}
            message, finish = {"role": "assistant", "content": None, "tool_calls": [call]}, "tool_calls"
        else:
            message, finish = {"role": "assistant", "content": "Done."}, "stop"
        if not body.get("stream"):
            self.reply(200, json.dumps({"id": "chatcmpl-01", "object": "chat.completion", "created": 1, "model": model,
                                        "choices": [{"index": 0, "message": message, "finish_reason": finish}], "usage": usage}))
            return
        delta = dict(message)
        if tool:
            delta["tool_calls"] = [dict(call, index=0)]
        chunks = [{"choices": [{"index": 0, "delta": delta, "finish_reason": None}]},
                  {"choices": [{"index": 0, "delta": {}, "finish_reason": finish}]},
                  {"choices": [], "usage": usage}]
        data = "".join("data: %s\n\n" % json.dumps(dict(c, id="chatcmpl-01", object="chat.completion.chunk", created=1, model=model))
                       for c in chunks) + "data: [DONE]\n\n"
        self.reply(200, data, "text/event-stream")

serve(Handler, port_file)
