#!/usr/bin/env bash
# Writes the demo client's unpacked trees, one folder per version, into DIR/1.03, DIR/1.04 and
# DIR/1.05. The contents are generated text, partly repetitive so that deflating pays off.
set -euo pipefail
out=${1:?usage: make-trees.sh DIR}

# put FILE SEED LINES: LINES lines of pseudo-words drawn from SEED.
put() {
  mkdir -p "$(dirname "$1")"
  awk -v seed="$2" -v lines="$3" 'BEGIN {
    split("ember frost gale hollow iron jade kestrel lumen marrow north onyx pike", w, " ");
    x = seed;
    for (i = 1; i <= lines; i++) {
      line = sprintf("%05d", i);
      for (j = 0; j < 8; j++) { x = (x * 1103515245 + 12345) % 2147483648; line = line " " w[x % 12 + 1]; }
      print line;
    }
  }' >"$1"
}

v=$out/1.03
put "$v/data/gfx/tex/sky.dds" 1 4000
put "$v/data/gfx/tex/grass.dds" 2 2500
put "$v/data/gfx/tex/stone.dds" 3 1200
put "$v/data/gfx/models/hero.mdl" 4 800
put "$v/data/sound/theme.wav" 5 3000
put "$v/data/sound/click.wav" 6 40
put "$v/data/ui/界面文字.txt" 7 60
put "$v/data/ui/layout.xml" 8 100
put "$v/bin/launcher.cfg" 9 10
put "$v/说明.txt" 10 30
printf 'Demo client\n' >"$v/readme.txt"

cp -r "$v" "$out/1.04"
v=$out/1.04
put "$v/data/gfx/tex/sky.dds" 11 4100         # changed
rm "$v/data/gfx/tex/stone.dds"                 # removed
put "$v/data/gfx/tex/water.dds" 12 1500        # added
put "$v/data/sound/click.wav" 13 45            # changed, stored package
: >"$v/data/ui/empty.txt"                      # an empty entry
printf 'Demo client 1.04\n' >"$v/readme.txt"   # loose file changed
put "$v/news.txt" 14 20                        # loose file added

cp -r "$v" "$out/1.05"
v=$out/1.05
put "$v/data/ui/界面文字.txt" 15 70            # Chinese name changed
rm "$v/data/sound/theme.wav"                   # removed
put "$v/data/maps/castle.map" 16 900           # into the new maps package
put "$v/data/maps/forest.map" 17 700
put "$v/data/gfx/tex/water.dds" 18 1600        # added in 1.04, changed again
rm "$v/news.txt"                               # added in 1.04, removed again
printf 'Demo client 1.05\n' >"$v/readme.txt"
