#!/usr/bin/env python3
"""A relay service for the relay connection's tests: one websocket
listener over TLS on 127.0.0.1 (python3-websockets).

  relay_peer.py FOLDER SCRIPT

FOLDER holds leaf.pem/leaf.key, the service's certificate. SCRIPT is JSON:
  {"handshake": MODE, "steps": [STEP, ...]}
MODE (default "ok"):
  ok                 a proper 101 reply
  bad-accept         a 101 reply whose Sec-WebSocket-Accept is wrong
  status-NNN         status NNN instead of the upgrade
  frame-with-reply   a 101 reply with the text frame REPLY_FRAME in the same write
Each connection runs the steps in order, then waits for the client to go:
  {"text": T}                       a text message
  {"big": N}                        a text message of N bytes
  {"binary": T}                     a binary message
  {"ping": T}                       a ping with payload T; its pong is reported
  {"partial": T, "split": K, "pause": S}
                                    T as one text frame: its first K bytes,
                                    S seconds of nothing (pings go
                                    unanswered), then the rest
  {"sleep": S}
  {"close": true}                   a close frame
Standard output, one JSON object a line: {"port": N} first, then
{"request": [line, ...]} for each upgrade request, {"ping": T} for each ping
the client sends, {"pong": T} for each pong to a ping of ours, and
{"closed": true} when a connection ended. The peer ends by itself once the
process that started it is gone.
"""
import asyncio
import http
import json
import os
import ssl
import sys

from websockets.legacy.server import WebSocketServerProtocol, serve

FOLDER = sys.argv[1]
SCRIPT = json.loads(sys.argv[2])
MODE = SCRIPT.get("handshake", "ok")
REPLY_FRAME = '{"agent":"claude","event":"WithReply","at":5}'


def report(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


def text_frame(text):
    data = text.encode()
    n = len(data)
    if n < 126:
        head = bytes([0x81, n])
    elif n < 65536:
        head = bytes([0x81, 126]) + n.to_bytes(2, "big")
    else:
        head = bytes([0x81, 127]) + n.to_bytes(8, "big")
    return head + data


class Peer(WebSocketServerProtocol):
    mid_frame = False  # a frame of ours is half written: nothing may go between

    async def process_request(self, path, headers):
        lines = ["GET %s HTTP/1.1" % path] + ["%s: %s" % kv for kv in headers.raw_items()]
        report({"request": lines})
        if MODE.startswith("status-"):
            return (http.HTTPStatus(int(MODE[len("status-"):])), [], b"")
        return None

    def write_http_response(self, status, headers, body=None):
        if MODE == "bad-accept" and "Sec-WebSocket-Accept" in headers:
            del headers["Sec-WebSocket-Accept"]
            headers["Sec-WebSocket-Accept"] = "AAAAAAAAAAAAAAAAAAAAAAAAAAA="
        super().write_http_response(status, headers, body)
        if MODE == "frame-with-reply" and status == 101:
            self.transport.write(text_frame(REPLY_FRAME))

    async def pong(self, data=b""):
        report({"ping": bytes(data).decode(errors="replace")})
        if not self.mid_frame:
            await super().pong(data)


async def run_steps(ws, path):
    try:
        for step in SCRIPT.get("steps", []):
            if "text" in step:
                await ws.send(step["text"])
            elif "big" in step:
                await ws.send("a" * step["big"])
            elif "binary" in step:
                await ws.send(step["binary"].encode())
            elif "ping" in step:
                waiter = await ws.ping(step["ping"].encode())
                await asyncio.wait_for(waiter, 20)
                report({"pong": step["ping"]})
            elif "partial" in step:
                frame = text_frame(step["partial"])
                k = step["split"]
                ws.mid_frame = True
                ws.transport.write(frame[:k])
                await asyncio.sleep(step["pause"])
                ws.transport.write(frame[k:])
                ws.mid_frame = False
            elif "sleep" in step:
                await asyncio.sleep(step["sleep"])
            elif "close" in step:
                await ws.close()
        await ws.wait_closed()
    except Exception:
        pass
    report({"closed": True})


async def watch_parent(parent):
    while os.getppid() == parent:
        await asyncio.sleep(0.2)
    os._exit(0)


async def main():
    parent = os.getppid()
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(FOLDER, "leaf.pem"), os.path.join(FOLDER, "leaf.key"))
    server = await serve(run_steps, "127.0.0.1", 0, ssl=ctx, create_protocol=Peer, ping_interval=None,
                         max_size=None, compression=None, close_timeout=2)
    report({"port": server.sockets[0].getsockname()[1]})
    await watch_parent(parent)


asyncio.run(main())
