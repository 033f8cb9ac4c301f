#!/usr/bin/env bash
# Builds the installer and patchkit, makes a small demo client at version 1.03 and a patch
# installer for 1.04 and 1.05, installs the patch into the client (in a window when a display is
# there, on the console otherwise) and shows what changed. Starts from scratch every run: all it
# writes is under demo-out/.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
ensure_packages

build=${UPDATEPATCH_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target updatepatch patchkit -j "$(nproc 2>/dev/null || echo 2)"
patchkit=$build/bin/patchkit

out=$PWD/demo-out
rm -rf "$out"
mkdir -p "$out"
code=VesprDemoKey   # the package code: client and patch must agree on it
id=VSPR             # the product's ProgramId

step() { printf '\n== %s\n' "$*"; }

step "Demo trees for 1.03, 1.04 and 1.05 in $out/trees"
demo/make-trees.sh "$out/trees"

step "Client 1.03 in $out/client"
"$patchkit" client --tree "$out/trees/1.03" --layout demo/layout.txt --version 1.03 \
  --out "$out/client" --package-code "$code" --program-id "$id"

step "Patch installer 1.03 -> 1.04 -> 1.05: $out/patch-1.05"
"$patchkit" patch --installer "$build/bin/updatepatch" --base "$out/trees/1.03" \
  --base-version 1.03 --step "1.04=$out/trees/1.04" --step "1.05=$out/trees/1.05" \
  --layout demo/layout.txt --out "$out/patch-1.05" --package-code "$code" --program-id "$id"
"$patchkit" inspect-patch "$out/patch-1.05" | sed -n '1,/^lists/p'

"$patchkit" inspect "$out/client" --package-code "$code" >"$out/before.txt"
cp -r "$out/client" "$out/client-1.03"

# The installer finds the game directory in the registry; the demo brings its own.
cat >"$out/registry.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\SOFTWARE\\KORVANTE\\VESPR\\CH]
"InstallDir"="$out/client"
REG
export UPDATEPATCH_REGISTRY=$out/registry.reg

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  step "Running the installer: press Install in its window"
  "$out/patch-1.05" || echo "the installer ended with status $?"
else
  step "Running the installer on the console (no display)"
  "$out/patch-1.05" --console || echo "the installer ended with status $?"
fi

"$patchkit" inspect "$out/client" --package-code "$code" >"$out/after.txt"
step "What changed in the client (patchkit inspect, before and after)"
diff -u --label before --label after "$out/before.txt" "$out/after.txt" || true

step "Every difference to the client as it was (patchkit compare)"
"$patchkit" compare "$out/client-1.03" "$out/client" --package-code "$code" || true

step "The patched client against one built from the 1.05 tree"
"$patchkit" client --tree "$out/trees/1.05" --layout demo/layout.txt --version 1.05 \
  --out "$out/expected" --package-code "$code" --program-id "$id" >/dev/null
"$patchkit" compare "$out/client" "$out/expected" --package-code "$code"
