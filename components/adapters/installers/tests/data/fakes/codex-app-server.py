#!/usr/bin/python3
# Stands in for `codex app-server`: JSON lines on standard input and
# output. It lists the hooks of $CODEX_HOME/hooks.json with a key and a
# hash per entry, trusted when config.toml records that hash under
# [hooks.state."<key>"]. $CODEX_HOME/fake.json steers it:
#   mode: "answer" (default), "silent", "string-id", "error"
#   records: a list of {key, command} listed instead of the file's entries
#   duplicate: list the first entry twice with the same key
import hashlib, json, os, sys, tomllib

home = os.environ.get("CODEX_HOME", "")
with open(os.path.join(home, "runs"), "a") as f:
    f.write("%d\n" % os.getpid())
try:
    with open(os.path.join(home, "fake.json")) as f:
        fake = json.load(f)
except FileNotFoundError:
    fake = {}
mode = fake.get("mode", "answer")

def trusted_hashes():
    try:
        with open(os.path.join(home, "config.toml"), "rb") as f:
            state = tomllib.load(f).get("hooks", {}).get("state", {})
    except FileNotFoundError:
        return {}
    return {k: v.get("trusted_hash") for k, v in state.items()}

def records():
    if "records" in fake:
        items = [(r["key"], r["command"]) for r in fake["records"]]
    else:
        with open(os.path.join(home, "hooks.json")) as f:
            hooks = json.load(f).get("hooks", {})
        items = []
        for event, groups in hooks.items():
            for g, group in enumerate(groups):
                for h, entry in enumerate(group.get("hooks", [])):
                    items.append(("%s:%d:%d" % (event, g, h), entry.get("command", "")))
    if fake.get("duplicate") and items:
        items.insert(1, (items[0][0], items[0][1] + " again"))
    trust = trusted_hashes()
    out = []
    for key, command in items:
        digest = hashlib.sha256(command.encode()).hexdigest()[:16]
        out.append({"key": key, "currentHash": digest, "command": command, "enabled": True,
                    "trustStatus": "trusted" if trust.get(key) == digest else "untrusted"})
    return out

def send(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()

for line in sys.stdin:
    msg = json.loads(line)
    if mode == "silent":
        continue
    if msg.get("method") == "initialize":
        send({"method": "log", "params": {"text": "starting"}})
        send({"id": "1" if mode == "string-id" else 1, "result": {"userAgent": "fake"}})
    elif msg.get("method") == "hooks/list":
        if mode == "error":
            send({"id": 2, "error": {"code": -1, "message": "no"}})
        else:
            send({"method": "note", "params": {}})
            send({"id": 2, "result": {"data": [{"cwd": msg["params"]["cwds"][0], "hooks": records()}]}})
