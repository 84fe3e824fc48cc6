#!/bin/sh
# Harvane hook: publishes each session, as Harvane gives it, to an MQTT
# broker under harvane/BOARD/session.
#   [hook]
#   command = ["/path/to/mqtt.sh", "BOARD", "HOST", "PORT"]
set -eu
exec mosquitto_pub -h "${2:-localhost}" -p "${3:-1883}" -q 1 -t "harvane/$1/session" -s
