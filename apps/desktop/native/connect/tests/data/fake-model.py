#!/usr/bin/python3
# A model endpoint on 127.0.0.1 that speaks just enough of the messages
# API (streamed or not) to ask for one shell command: the first request
# whose tools include Bash and that carries no tool result yet gets a
# Bash tool call running argv[3]; every other request gets a short text.
#   fake-model.py <port file> <request log> <command>
import json, sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

port_file, log_file, command = sys.argv[1], sys.argv[2], sys.argv[3]

def has_tool_result(body):
    for message in body.get("messages", []):
        content = message.get("content")
        if isinstance(content, list) and any(isinstance(c, dict) and c.get("type") == "tool_result" for c in content):
            return True
    return False

def wants_bash(body):
    return any(t.get("name") == "Bash" for t in body.get("tools", []) if isinstance(t, dict)) and not has_tool_result(body)

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, payload, content_type="application/json"):
        data = payload.encode() if isinstance(payload, str) else payload
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        with open(log_file, "a") as f:
            f.write("GET %s\n" % self.path)
        self.reply(404, json.dumps({"type": "error", "error": {"type": "not_found_error", "message": "none"}}))

    def do_HEAD(self):
        self.reply(200, b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length)
        try:
            body = json.loads(raw or b"{}")
        except ValueError:
            body = {}
        bash = self.path.startswith("/v1/messages") and "count_tokens" not in self.path and wants_bash(body)
        with open(log_file, "a") as f:
            f.write("POST %s stream=%s tools=%d bash=%s\n" % (self.path, body.get("stream"), len(body.get("tools", [])), bash))
        if "count_tokens" in self.path:
            self.reply(200, json.dumps({"input_tokens": 10}))
            return
        model = body.get("model", "claude-test")
        usage = {"input_tokens": 10, "output_tokens": 5}
        if bash:
            block = {"type": "tool_use", "id": "toolu_01", "name": "Bash", "input": {"command": command, "description": "Run it"}}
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
                                                   "content_block": {"type": "tool_use", "id": "toolu_01", "name": "Bash", "input": {}}}))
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

server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
