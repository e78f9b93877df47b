#!/usr/bin/env python3
"""A small HTTPS server for the account client's tests, on 127.0.0.1.

  tls_test_server.py FOLDER

FOLDER holds leaf.pem/leaf.key (the service's certificate) and
other.pem/other.key (a certificate for another name). Listeners:
  tls12   the service certificate, TLS 1.2 only
  tls13   the service certificate, TLS 1.3 only
  other   the certificate for another name
  mute    takes the TCP connection and never says anything
Their ports go to standard output as one JSON line; the server ends on
SIGTERM, or by itself once the process that started it is gone.

What a request gets depends on the last segment of its path:
  echo         a counted reply whose body is the request's exact bytes
  version      a counted reply naming the TLS version
  raw          the request body, sent as the whole reply, then close_notify
  raw-abrupt   the same, then the socket closes without close_notify
  raw-hold     the request body, then nothing until the client goes
and, for the updater's tests, ahead of those:
  a name held in FOLDER/served   that file as a counted reply
  trickle-N                      a counted reply of N bytes, one byte every 50 ms
  huge-N                         announces N bytes, then sends nothing
  pieces-A-B-...                 announces A+B+... bytes, then sends A, B, ...
                                 bytes 100 ms apart
and, ahead of all of those, a segment "status-NNN" anywhere in the path: status
NNN with an empty body, the request body kept in FOLDER/last-body; with a
segment "says-WORD" as well, WORD is the reply's body.
"""
import json
import os
import socket
import ssl
import sys
import threading
import time


def listener():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(64)
    return s


def context(folder, name, minimum=None, maximum=None):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key"))
    if minimum:
        ctx.minimum_version = minimum
    if maximum:
        ctx.maximum_version = maximum
    return ctx


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = conn.recv(65536)
        if not piece:
            return None
        data += piece
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(body) < length:
        piece = conn.recv(65536)
        if not piece:
            return None
        body += piece
    return head, body, head + b"\r\n\r\n" + body


def wait_for_close(conn):
    try:
        while conn.recv(4096):
            pass
    except OSError:
        pass


def answer(conn, folder):
    request = read_request(conn)
    if request is None:
        return
    head, body, raw = request
    path = head.split(b"\r\n")[0].split(b" ")[1].split(b"?")[0]
    what = path.rsplit(b"/", 1)[-1].decode()
    statuses = [s[len(b"status-"):] for s in path.split(b"/") if s.startswith(b"status-")]
    says = [s[len(b"says-"):] for s in path.split(b"/") if s.startswith(b"says-")]
    served = os.path.join(folder, "served", what)
    if not statuses and what and os.path.isfile(served):
        with open(served, "rb") as f:
            data = f.read()
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(data) + data)
        wait_for_close(conn)
        return
    if what.startswith("trickle-"):
        size = int(what[len("trickle-"):])
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % size)
        for _ in range(size):
            conn.sendall(b"x")
            time.sleep(0.05)
        return
    if what.startswith("pieces-"):
        sizes = [int(n) for n in what[len("pieces-"):].split("-")]
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % sum(sizes))
        for size in sizes:
            time.sleep(0.1)
            conn.sendall(b"p" * size)
        wait_for_close(conn)
        return
    if what.startswith("huge-"):
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %s\r\n\r\n" % what[len("huge-"):].encode())
        wait_for_close(conn)
        return
    if statuses:
        with open(os.path.join(folder, "last-body"), "wb") as kept:
            kept.write(body)
        said = says[0] if says else b""
        conn.sendall(b"HTTP/1.1 %s Status\r\nContent-Length: %d\r\n\r\n" % (statuses[0], len(said)) + said)
    elif what == "echo":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(raw) + raw)
    elif what == "version":
        version = conn.version().encode()
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(version) + version)
    elif what == "raw":
        conn.sendall(body)
        try:
            conn.unwrap()
        except (OSError, ValueError):
            pass
        return
    elif what == "raw-abrupt":
        conn.sendall(body)
    elif what == "raw-hold":
        conn.sendall(body)
        wait_for_close(conn)
    else:
        conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")


def serve_tls(sock, ctx, folder):
    while True:
        plain, _ = sock.accept()
        threading.Thread(target=one_tls, args=(plain, ctx, folder), daemon=True).start()


def one_tls(plain, ctx, folder):
    try:
        with ctx.wrap_socket(plain, server_side=True) as conn:
            answer(conn, folder)
    except (OSError, ssl.SSLError):
        pass
    finally:
        plain.close()


def serve_mute(sock):
    held = []
    while True:
        conn, _ = sock.accept()
        held.append(conn)  # kept open, never read


def main():
    parent = os.getppid()
    folder = sys.argv[1]
    roles = {
        "tls12": context(folder, "leaf", maximum=ssl.TLSVersion.TLSv1_2),
        "tls13": context(folder, "leaf", minimum=ssl.TLSVersion.TLSv1_3),
        "other": context(folder, "other"),
    }
    ports = {}
    for role, ctx in roles.items():
        sock = listener()
        ports[role] = sock.getsockname()[1]
        threading.Thread(target=serve_tls, args=(sock, ctx, folder), daemon=True).start()
    mute = listener()
    ports["mute"] = mute.getsockname()[1]
    threading.Thread(target=serve_mute, args=(mute,), daemon=True).start()
    print(json.dumps(ports), flush=True)
    while os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)


if __name__ == "__main__":
    main()
