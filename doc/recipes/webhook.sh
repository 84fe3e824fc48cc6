#!/bin/sh
# Harvane hook: posts a line about each session to a Discord webhook (or
# any that takes {"content": ...}). Caller names go in as JSON text, and no
# mention in them pings anyone.
#   [hook]
#   command = ["/path/to/webhook.sh", "https://discord.com/api/webhooks/ID/TOKEN"]
set -eu
jq -c '{content: "\(.userName) (\(.location)) on node \(.node): \(.downloads) down, \(.uploads) up; \(.callers.today.calls) calls today",
        allowed_mentions: {parse: []}}' |
  curl -fsS --max-time 8 -H 'Content-Type: application/json' --data-binary @- "$1"
