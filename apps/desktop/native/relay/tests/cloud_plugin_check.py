# Reads a cloud plugin archive with Python's own ZIP reader and prints, as
# one JSON object, what a test compares: each entry's name, method, CRC
# check and bytes.
import json
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1]) as archive:
    bad = archive.testzip()
    entries = []
    for info in archive.infolist():
        entries.append({
            "name": info.filename,
            "stored": info.compress_type == zipfile.ZIP_STORED,
            "time": list(info.date_time),
            "text": archive.read(info).decode("utf-8"),
        })
print(json.dumps({"bad": bad, "entries": entries}))
