#!/bin/sh
# Harvane hook: appends each session, one JSON object a line, to FILE.
# Harvane ends the object with its line end; nodes append in turn.
#   [hook]
#   command = ["/path/to/jsonl.sh", "/var/log/harvane/sessions.jsonl"]
set -eu
cat >> "$1"
