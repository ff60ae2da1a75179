#!/usr/bin/env bash
# A tour of what Quillsend does today, run against the built-in lab network.
# Called by `scripts/quillsend demo` with the build folder as its argument.
set -uo pipefail

BUILD="${1:?build folder}"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CLI="$BUILD/quillsend-cli"
WORK="$(mktemp -d -t quillsend-demo.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT

step() { printf '\n\033[1m== %s\033[0m\n' "$*"; }
run() { printf '$ quillsend-cli %s\n' "$*"; "$CLI" --data-dir "$WORK/data" "$@"; }
has_command() { "$CLI" --help | grep -Eq "^ +$1( |$)"; }

step "Version"
run --version

if has_command lab; then
  step "The built-in lab network"
  [ -f "$ROOT/lab/demo/README.md" ] && sed -n '1,40p' "$ROOT/lab/demo/README.md"
  run lab check "$ROOT/lab/demo"
fi

if has_command variables; then
  step "Path variables of lab computers, as a Fetch Variables run shows them"
  # A logged-on XP user, Vista, an XP computer where nobody is logged on (the last user's
  # hive is loaded and unloaded again), and one whose registry refuses the connection.
  for machine in XP-SALES01 VISTA-HR XP-SALES02 XP-LOCKED; do
    run variables "$machine"
  done
fi

if has_command link; then
  step "A shell link written by Quillsend, read back by an independent reader"
  run link write --out "$WORK/Notepad.lnk" --target '%windir%\notepad.exe' \
      --description "Notepad for everyone" --show Maximized
  command -v lnkinfo >/dev/null && lnkinfo "$WORK/Notepad.lnk"
fi

if has_command table; then
  step "Shortcut definitions in the CSV table format"
  cat > "$WORK/filecopy.json" <<'JSON'
{"fields":[{"name":"ShortCutName","type":"String","size":200},
           {"name":"SourceLinkFileName","type":"String","size":200},
           {"name":"ShellSpecialFolder","type":"String","size":100}],
 "rows":[{"ShortCutName":"Tools","SourceLinkFileName":"C:\\Links\\Tools.lnk","ShellSpecialFolder":"rsfDeskTop"}]}
JSON
  run table build "$WORK/filecopy.json" "$WORK/ShortCut_FileCopy.dat" --csv
  cat "$WORK/ShortCut_FileCopy.dat"
  run table dump "$WORK/ShortCut_FileCopy.dat"
fi
