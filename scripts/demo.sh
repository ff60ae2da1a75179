#!/usr/bin/env bash
# The demo without a display: the demo definition created as a shortcut on every computer of
# the built-in lab network, where the links landed, which computers failed and why, and the
# links taken away again. Works on a fresh data directory, so the lab copy it changes is its own.
# Called by `scripts/quillsend demo` with the build folder as its argument.
set -uo pipefail

BUILD="${1:?build folder}"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CLI="$BUILD/quillsend-cli"
WORK="$(mktemp -d -t quillsend-demo.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
# The demo keeps its settings and keys in its own folder, away from the user's.
export XDG_CONFIG_HOME="$WORK/config" QUILLSEND_SECRET_STORE=keyfile

step() { printf '\n\033[1m== %s\033[0m\n' "$*"; }
run() { printf '$ quillsend-cli %s\n' "$*"; "$CLI" --data-dir "$WORK/data" "$@"; }

step "The built-in lab network (lab/demo/README.md)"
awk -F'|' '/^\| `/ { gsub(/`/, ""); printf "%-12s %-10s %s\n", $2, $3, substr($6, 1, 90) }' \
  "$ROOT/lab/demo/README.md"

step "Scan the network with every inventory item"
run scan network --options all 2>/dev/null
run machines list | sed -n '/^    XP-SALES01/,/^    XP-SALES02/p' | head -20

step "Computers found by address, and the red (unreachable) ones"
run scan iprange 10.1.0.1 10.1.0.30 --provider "Microsoft Windows Network" --domain CORP --file "$WORK/range.nml" 2>/dev/null
run machines list --file "$WORK/range.nml"
run tools disconnected --ping

step "Queue some computers and analyse their connections"
run queue add XP-SALES01 XP-NOPING XP-NOSHARE XP-LOCKED WIN7-DEV64 --domain CORP
run queue analyze
run tools admin-rights XP-SALES01 WG-KIOSK

step "The demo shortcut definition"
run definitions add --kind normal --demo

step "Create it on every computer the network browse list shows"
run run create --definition "Notepad Link" --all --no-delay --threads 4 >"$WORK/create.txt"
echo "exit code $? (1: some computers failed)"

step "Where the links landed (read back with lnkinfo)"
LAB="$WORK/data/Lab/computers"
find "$LAB" -name '*.lnk' | sort | while read -r link; do
  rel="${link#"$LAB"/}"                       # PC/drives/C/path/Notepad.lnk
  computer="${rel%%/*}"; rest="${rel#*/drives/}"
  unc="\\\\$computer\\${rest%%/*}\$\\${rest#*/}"
  target="$(lnkinfo "$link" 2>/dev/null | sed -n 's/^\s*Environment variables location\s*: //p')"
  printf '%-62s -> %s\n' "${unc//\//\\}" "${target:-(unreadable)}"
done

step "Computers that failed, and why"
sed -n '/^Failed computers/,/^Variables/p' "$WORK/create.txt" | grep -v '^Variables' | cut -f3-4

step "Remove the links again"
run run remove --definition "Notepad Link" --all --no-delay --threads 4 >"$WORK/remove.txt"
echo "Links left in the lab: $(find "$LAB" -name '*.lnk' | wc -l)"
