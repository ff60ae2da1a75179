#!/usr/bin/env bash
# The .deb as a user gets it: unpacked into a throw-away root (dpkg-deb -x, no root needed),
# then both programs run from there. Checks that the package holds what it promises, that the
# programs find their demo lab relative to themselves (../share/quillsend), and that they write
# nothing beside themselves: data and settings go to the XDG folders of a throw-away home.
#   package-test.sh DEB_FOLDER
set -euo pipefail

deb_dir="$1"
deb="$(ls -t "$deb_dir"/quillsend_*.deb 2>/dev/null | head -n 1)"
[ -n "$deb" ] || { echo "no quillsend_*.deb in $deb_dir" >&2; exit 1; }

work="$(mktemp -d -t quillsend-package.XXXXXX)"
gui_pid=""
cleanup() {
  if [ -n "$gui_pid" ]; then kill "$gui_pid" 2>/dev/null || true; wait "$gui_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
passes=0
check() {  # check DESCRIPTION COMMAND...: one line per check, counted
  local what="$1"; shift
  if "$@" >"$work/check.out" 2>&1; then
    passes=$((passes + 1)); echo "ok: $what"
  else
    failures=$((failures + 1)); echo "FAILED: $what"; sed 's/^/    /' "$work/check.out" | head -n 20
  fi
}

root="$work/root"
dpkg-deb -x "$deb" "$root"
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
mkdir -p "$HOME"
unset LD_LIBRARY_PATH
cli="$root/usr/bin/quillsend-cli"
lab="$root/usr/share/quillsend/lab/demo"
data="$XDG_DATA_HOME/Quillsend"

# What the package holds.
for file in usr/bin/quillsend-cli usr/bin/quillsend usr/share/quillsend/lab/demo/lab.json \
  usr/share/man/man1/quillsend-cli.1.gz usr/share/man/man1/quillsend.1.gz \
  usr/share/bash-completion/completions/quillsend-cli usr/share/zsh/vendor-completions/_quillsend-cli \
  usr/share/applications/org.quillsend.Quillsend.desktop usr/share/metainfo/org.quillsend.Quillsend.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/quillsend.svg usr/share/icons/hicolor/48x48/apps/quillsend.png \
  usr/share/icons/hicolor/128x128/apps/quillsend.png usr/share/icons/hicolor/256x256/apps/quillsend.png; do
  check "the package holds $file" test -s "$root/$file"
done
check "the programs need no library of ours (every library is found without LD_LIBRARY_PATH)" \
  bash -c "! ldd '$cli' '$root/usr/bin/quillsend' | grep -q 'not found'"
check "the programs carry no debug information" bash -c "! readelf -S '$cli' | grep -q debug_info"

# The files the desktop and the shells read.
if command -v desktop-file-validate >/dev/null; then
  check "the desktop entry is valid" desktop-file-validate "$root/usr/share/applications/org.quillsend.Quillsend.desktop"
fi
if command -v appstreamcli >/dev/null; then
  check "the AppStream metadata is valid" appstreamcli validate --no-net \
    "$root/usr/share/metainfo/org.quillsend.Quillsend.metainfo.xml"
fi
for page in quillsend-cli quillsend; do
  check "the manual page of $page renders without warnings" \
    bash -c "zcat '$root/usr/share/man/man1/$page.1.gz' | groff -man -ww -z 2>&1 | { ! grep .; }"
done
check "the bash completion is valid" bash -n "$root/usr/share/bash-completion/completions/quillsend-cli"
check "the bash completion completes a command" bash -c "
  source '$root/usr/share/bash-completion/completions/quillsend-cli'
  COMP_WORDS=(quillsend-cli machines ren); COMP_CWORD=2; _quillsend_cli
  [ \"\${COMPREPLY[*]}\" = rename ]"
if command -v zsh >/dev/null; then
  check "the zsh completion is valid" zsh -n "$root/usr/share/zsh/vendor-completions/_quillsend-cli"
fi

# The command line, from the unpacked root. A marker in the packaged demo lab shows that the
# copy the program makes came from there, not from a source tree on this machine.
find "$root/usr/bin" | sort >"$work/bin-before"
touch "$lab/packaged-lab-marker"
check "quillsend-cli --help" bash -c "'$cli' --help | grep -q 'machines'"
check "quillsend-cli --version" bash -c "'$cli' --version | grep -q '^quillsend-cli '"
check "quillsend-cli lab check on the packaged demo lab" bash -c "'$cli' lab check '$lab' | grep -q 'no problems'"
check "quillsend-cli lab reset copies the packaged demo lab into the user's data folder" \
  bash -c "'$cli' lab reset && test -f '$data/Lab/packaged-lab-marker'"
check "quillsend-cli machines add writes the enumerate file into the user's data folder" \
  bash -c "'$cli' machines add PC01 --domain WORK && test -f '$data/Machines.nml'"

# The desktop program, offscreen: it opens the demo lab's copy before its window, so the copy
# appearing (made anew: the one above is removed) and the program still running a moment later
# say it started. It has no option to quit by itself, so it is ended here.
rm -rf "$data/Lab"
QT_QPA_PLATFORM=offscreen "$root/usr/bin/quillsend" >"$work/gui.out" 2>&1 &
gui_pid=$!
for _ in $(seq 1 60); do
  [ -f "$data/Lab/packaged-lab-marker" ] && break
  kill -0 "$gui_pid" 2>/dev/null || break
  sleep 0.5
done
check "quillsend starts offscreen on the packaged demo lab" test -f "$data/Lab/packaged-lab-marker"
sleep 2
check "quillsend is still running two seconds after its start" kill -0 "$gui_pid"
kill "$gui_pid" 2>/dev/null || true
wait "$gui_pid" 2>/dev/null || true
gui_pid=""
[ -s "$work/gui.out" ] && sed 's/^/    quillsend: /' "$work/gui.out" | head -n 10

rm -f "$lab/packaged-lab-marker"
find "$root/usr/bin" | sort >"$work/bin-after"
check "nothing was written beside the programs" diff "$work/bin-before" "$work/bin-after"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
