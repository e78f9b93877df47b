#!/usr/bin/python3
# A model endpoint on 127.0.0.1 that speaks just enough of the messages
# API (streamed or not) to ask for one shell command: the first request
# whose tools include the shell tool (Bash unless argv[4] names another)
# and that carries no tool result yet gets a call of it running argv[3],
# with the further input members of argv[5] (JSON); every other request
# gets a short text.
#   fake-model.py <port file> <request log> <command> [<tool> [<input JSON>]]
import json, os, sys
sys.dont_write_bytecode = True  # nothing cached beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fake_endpoint import Endpoint, serve

port_file, log_file, command = sys.argv[1], sys.argv[2], sys.argv[3]
shell_tool = sys.argv[4] if len(sys.argv) > 4 else "Bash"
further_input = json.loads(sys.argv[5]) if len(sys.argv) > 5 else {"description": "Run it"}

def has_tool_result(body):
    for message in body.get("messages", []):
        content = message.get("content")
        if isinstance(content, list) and any(isinstance(c, dict) and c.get("type") == "tool_result" for c in content):
            return True
    return False

def wants_bash(body):
    return any(t.get("name") == shell_tool for t in body.get("tools", []) if isinstance(t, dict)) and not has_tool_result(body)

class Handler(Endpoint):
    def do_GET(self):
        with open(log_file, "a") as f:
            f.write("GET %s\n" % self.path)
        self.reply(404, json.dumps({"type": "error", "error": {"type": "not_found_error", "message": "none"}}))

    def do_HEAD(self):
        self.reply(200, b"")

    def do_POST(self):
        body = self.json_body()
        bash = self.path.startswith("/v1/messages") and "count_tokens" not in self.path and wants_bash(body)
        with open(log_file, "a") as f:
            f.write("POST %s stream=%s tools=%d bash=%s\n" % (self.path, body.get("stream"), len(body.get("tools", [])), bash))
        if "count_tokens" in self.path:
            self.reply(200, json.dumps({"input_tokens": 10}))
            return
        model = body.get("model", "claude-test")
        usage = {"input_tokens": 10, "output_tokens": 5}
        if bash:
            block = {"type": "tool_use", "id": "toolu_01", "name": shell_tool, "input": dict(further_input, command=command)}
            stop = "tool_use"
        else:
            block = {"type": "text", "text": "Done."}
            stop = "end_turn"
        if not body.get("stream"):
            self.reply(200, json.dumps({"id": "msg_01", "type": "message", "role": "assistant", "model": model,
                                        "content": [block], "stop_reason": stop, "stop_sequence": None, "usage": usage}))
            return
        events = [("message_start", {"type": "message_start", "message": {"id": "msg_01", "type": "message", "role": "assistant",
                                                                          "model": model, "content": [], "stop_reason": None,
                                                                          "stop_sequence": None, "usage": usage}})]
        if bash:
            events.append(("content_block_start", {"type": "content_block_start", "index": 0,
                                                   "content_block": {"type": "tool_use", "id": "toolu_01", "name": shell_tool, "input": {}}}))
            events.append(("content_block_delta", {"type": "content_block_delta", "index": 0,
                                                   "delta": {"type": "input_json_delta", "partial_json": json.dumps(block["input"])}}))
        else:
            events.append(("content_block_start", {"type": "content_block_start", "index": 0, "content_block": {"type": "text", "text": ""}}))
            events.append(("content_block_delta", {"type": "content_block_delta", "index": 0, "delta": {"type": "text_delta", "text": "Done."}}))
        events.append(("content_block_stop", {"type": "content_block_stop", "index": 0}))
        events.append(("message_delta", {"type": "message_delta", "delta": {"stop_reason": stop, "stop_sequence": None},
                                         "usage": {"output_tokens": 5}}))
        events.append(("message_stop", {"type": "message_stop"}))
        data = "".join("event: %s\ndata: %s\n\n" % (name, json.dumps(payload)) for name, payload in events)
        self.reply(200, data, "text/event-stream")

serve(Handler, port_file)
