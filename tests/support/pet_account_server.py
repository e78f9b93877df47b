#!/usr/bin/env python3
"""A stand-in for the account service's pet routes, over TLS on 127.0.0.1.

  pet_account_server.py FOLDER

FOLDER holds leaf.pem/leaf.key (see tls_test_server.py). One listener; its
port goes to standard output as {"pet": PORT}. Every request is appended
to FOLDER/requests.jsonl as {"method","path","body","authorization"}.

The first path segment picks what the server does:
  /live.../...     an account of its own for each such segment: GET /pet
                   answers the stored pet, PUT /pet stores the body's
                   species and name and answers the same shape;
                   FOLDER/live-extra.json (an object), when present, is
                   merged into every answer
                   POST /pet/events, PUT /pet/equipped and
                   PUT /pet/unlocks/ID answer the same; the last two keep
                   what they were sent under "equipped" and "unlocks"
  /canned-NAME/... sends FOLDER/canned-NAME as the whole reply, then
                   close_notify
  /hold-NAME/...   a live account that holds each reply until
                   FOLDER/release-NAME exists (5 s at most), then writes
                   FOLDER/replied-NAME
"""
import json
import os
import ssl
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tls_test_server import context, listener, read_request  # noqa: E402

accounts = {}
lock = threading.Lock()


def answer_live(mode, method, rest, body, folder):
    known = rest in ("/pet", "/pet/events", "/pet/equipped") or rest.startswith("/pet/unlocks/")
    if not known:
        return 404, {"code": "not_found"}
    with lock:
        state = accounts.setdefault(mode, {"species": None, "name": None, "equipped": {}, "unlocks": {}})
        sent = json.loads(body or b"{}")
        if method == "PUT" and rest == "/pet":
            state["species"] = sent.get("species")
            state["name"] = sent.get("name")
        if method == "PUT" and rest == "/pet/equipped":
            state["equipped"].update(sent)
        if method == "PUT" and rest.startswith("/pet/unlocks/"):
            state["unlocks"][rest[len("/pet/unlocks/"):]] = sent.get("enabled")
        if state["species"] is None:
            reply = {"bond": {"points": 0}}
        else:
            reply = {"pet": {"species": state["species"], "name": state["name"], "chosenAt": 1700000000},
                     "sources": {"days": 3, "foodKg": 1, "answers": 4}}
        if state["equipped"]:
            reply["equipped"] = dict(state["equipped"])
        if state["unlocks"]:
            reply["unlocks"] = dict(state["unlocks"])
    extra = os.path.join(folder, "live-extra.json")
    if os.path.exists(extra):
        with open(extra) as f:
            reply.update(json.load(f))
    return 200, reply


def answer(conn, folder):
    request = read_request(conn)
    if request is None:
        return
    head, body, _ = request
    line = head.split(b"\r\n")[0].split(b" ")
    method, path = line[0].decode(), line[1].decode()
    auth = ""
    for h in head.split(b"\r\n")[1:]:
        name, _, value = h.partition(b":")
        if name.strip().lower() == b"authorization":
            auth = value.strip().decode()
    with lock:
        with open(os.path.join(folder, "requests.jsonl"), "a") as log:
            log.write(json.dumps({"method": method, "path": path, "body": body.decode(), "authorization": auth}) + "\n")
    mode, _, rest = path[1:].partition("/")
    rest = "/" + rest
    if mode.startswith("canned-"):
        with open(os.path.join(folder, mode), "rb") as f:
            conn.sendall(f.read())
        try:
            conn.unwrap()
        except (OSError, ValueError):
            pass
        return
    status, reply = answer_live(mode, method, rest, body, folder)
    held = mode.startswith("hold-")
    if held:
        release = os.path.join(folder, "release-" + mode[len("hold-"):])
        until = time.monotonic() + 5
        while not os.path.exists(release) and time.monotonic() < until:
            time.sleep(0.02)
    data = json.dumps(reply).encode()
    conn.sendall(b"HTTP/1.1 %d X\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n"
                 % (status, len(data)) + data)
    if held:
        with open(os.path.join(folder, "replied-" + mode[len("hold-"):]), "w"):
            pass


def serve(sock, ctx, folder):
    while True:
        plain, _ = sock.accept()
        threading.Thread(target=one, args=(plain, ctx, folder), daemon=True).start()


def one(plain, ctx, folder):
    try:
        with ctx.wrap_socket(plain, server_side=True) as conn:
            answer(conn, folder)
    except (OSError, ssl.SSLError, ValueError):
        pass
    finally:
        plain.close()


def main():
    parent = os.getppid()
    folder = sys.argv[1]
    sock = listener()
    threading.Thread(target=serve, args=(sock, context(folder, "leaf"), folder), daemon=True).start()
    print(json.dumps({"pet": sock.getsockname()[1]}), flush=True)
    while os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)


if __name__ == "__main__":
    main()
