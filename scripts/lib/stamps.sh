# Sourced by the build: runs a step only when its inputs changed, and puts
# repository files into the application folder without copying them every time.

STAMPS="$ROOT/build/stamps"

# One hash over the path and contents of every file under the inputs (build
# output and installed packages left out); inputs that do not exist are skipped.
inputs_hash() {
  local existing=() input
  for input in "$@"; do [ -e "$input" ] && existing+=("$input"); done
  find "${existing[@]}" \( -name node_modules -o -name dist \) -prune -o -type f -print0 |
    LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum | cut -d' ' -f1
}

# step NAME OUTPUT INPUT... -- COMMAND...
# Runs COMMAND unless OUTPUT exists and the inputs are those of its last success.
step() {
  local name="$1" output="$2" inputs=() hash
  shift 2
  while [ "$1" != "--" ]; do inputs+=("$1"); shift; done
  shift
  hash="$(inputs_hash "${inputs[@]}")"
  if [ -e "$output" ] && [ "$(cat "$STAMPS/$name" 2>/dev/null)" = "$hash" ]; then
    echo "build: $name unchanged"
    return 0
  fi
  rm -f "$STAMPS/$name"
  "$@"
  mkdir -p "$STAMPS"
  echo "$hash" >"$STAMPS/$name"
}

# place SOURCE TARGET: the file or folder SOURCE at TARGET as real files, hard
# links where the file system allows (the Codex CLI alone is 430 MB), a copy
# elsewhere. Skipped while SOURCE's files keep their names, sizes and times.
place() {
  local source="$1" target="$2" name signature
  name="place-$(echo "$target" | sha256sum | cut -c1-16)"
  signature="$(find "$source" -type f -printf '%P %s %T@\n' | LC_ALL=C sort | sha256sum | cut -d' ' -f1)"
  if [ -e "$target" ] && [ ! -L "$target" ] && [ "$(cat "$STAMPS/$name" 2>/dev/null)" = "$signature" ]; then
    return 0
  fi
  rm -rf "$target"
  mkdir -p "$(dirname "$target")"
  if ! cp -al "$source" "$target" 2>/dev/null; then
    rm -rf "$target"
    cp -a "$source" "$target"
  fi
  mkdir -p "$STAMPS"
  echo "$signature" >"$STAMPS/$name"
}
