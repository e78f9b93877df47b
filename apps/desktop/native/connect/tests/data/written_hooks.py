#!/usr/bin/python3
# Reads the hook files written below HOME (the first argument) and prints,
# one JSON line per agent, what that agent starts for one of its
# notification events: {"agent", "event", "argv"}. JSON, TOML and YAML
# commands run through /bin/sh -c, an exec or args entry runs its program
# with its arguments, a Cline script runs as the file itself, and the
# OpenCode plugin runs the program and arguments it embeds.
import json, os, re, sys, tomllib, yaml

home = sys.argv[1]

def read(path):
    with open(os.path.join(home, path)) as f:
        return f.read()

def entry_argv(entry):
    if "exec" in entry:
        return [entry["exec"]] + list(entry.get("args", []))
    if isinstance(entry.get("args"), list):
        return [entry["command"]] + entry["args"]
    return ["/bin/sh", "-c", entry.get("bash") or entry["command"]]

def json_entry(path, event):
    first = json.loads(read(path))["hooks"][event][0]
    return entry_argv(first["hooks"][0] if "hooks" in first else first)

def kimi():
    rows = tomllib.loads(read(".kimi-code/config.toml"))["hooks"]
    return ["/bin/sh", "-c", next(r["command"] for r in rows if r["event"] == "Notification")]

def hermes():
    return ["/bin/sh", "-c", yaml.safe_load(read(".hermes/config.yaml"))["hooks"]["on_session_end"][0]["command"]]

def opencode():
    plugin = read(".config/opencode/plugins/tam-boa.js")
    exe = json.loads(re.search(r"^const hookExe = (.*);$", plugin, re.M).group(1))
    arg = json.loads(re.search(r"^const hookArg = (.*);$", plugin, re.M).group(1))
    return [exe] + arg.split() + ["session.created"]

rows = [
    ("claude", "Notification", lambda: json_entry(".claude/settings.json", "Notification")),
    ("codex", "SessionStart", lambda: json_entry(".codex/hooks.json", "SessionStart")),
    ("copilot", "sessionStart", lambda: json_entry(".copilot/hooks/tam-boa.json", "sessionStart")),
    ("kimi", "Notification", kimi),
    ("hermes", "on_session_end", hermes),
    ("cline", "TaskStart", lambda: [os.path.join(home, "Documents/Cline/Hooks/TaskStart")]),
    ("opencode", "session.created", opencode),
]
for agent, event, argv in rows:
    print(json.dumps({"agent": agent, "event": event, "argv": argv()}))
