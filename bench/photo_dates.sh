#!/usr/bin/env bash
# The whole `quillory preview --json` command over a folder of copies of the real photos that
# Debian packages install (every JPEG file under /usr/share and every PNG file with an Exif
# data, then every SAMPLE-th other PNG file; ONLY=jpeg or ONLY=png keeps one of the two), under names a user chose ("Trip report 17.jpg"),
# so each is dated from its content where it has a date. Two builds alternate in each round;
# prints the median wall and processor time of each and whether both printed the same plan
# (the same new names, so the same dates) byte for byte.
#
#   bench/photo_dates.sh QUILLORY OTHER [RUNS] [SAMPLE]
#
# Needs python3 and exiftool (Debian package libimage-exiftool-perl) to pick
# the PNG files with Exif data.
set -euo pipefail
A=$(realpath "${1:?usage: bench/photo_dates.sh QUILLORY OTHER [RUNS] [SAMPLE]}")
B=$(realpath "${2:?usage: bench/photo_dates.sh QUILLORY OTHER [RUNS] [SAMPLE]}")
RUNS=${3:-9}
SAMPLE=${4:-12}
export LC_ALL=C.UTF-8
WORK=$(mktemp -d /tmp/quillory-bench-photos-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

find /usr/share -type f \( -iname '*.jpg' -o -iname '*.jpeg' \) 2>/dev/null | sort >"$WORK/jpeg"
find /usr/share -type f -iname '*.png' 2>/dev/null | sort >"$WORK/png"
tr '\n' '\0' <"$WORK/png" | xargs -0 exiftool -q -q -p '$Directory/$FileName' -if '$EXIF:all' \
  2>/dev/null | sort >"$WORK/png-exif" || true
comm -23 "$WORK/png" "$WORK/png-exif" | awk -v k="$SAMPLE" 'NR % k == 0' >"$WORK/png-other"
case ${ONLY:-} in
  jpeg) : >"$WORK/png-exif"; : >"$WORK/png-other" ;;
  png) : >"$WORK/jpeg" ;;
esac
cat "$WORK/jpeg" "$WORK/png-exif" "$WORK/png-other" >"$WORK/sources"

sleep 2.1  # the copies are made strictly after the folder
mkdir "$WORK/photos"
i=0
while IFS= read -r src; do
  ext=${src##*.}
  cp "$src" "$WORK/photos/Trip report $i.${ext,,}"
  i=$((i + 1))
done <"$WORK/sources"
since=$(($(stat -c %W "$WORK/photos") - 1))
mkdir "$WORK/data"
printf '{"folders": ["%s"], "minAgeHours": 0}\n' "$WORK/photos" >"$WORK/data/settings.json"
printf '{"seen": [], "lastRun": "%s"}\n' "$(date -u -d "@$((since + 259200))" +%Y-%m-%dT%H:%M:%SZ)" \
  >"$WORK/data/state.json"
echo "$(wc -l <"$WORK/jpeg") JPEG, $(wc -l <"$WORK/png-exif") PNG with Exif data and" \
  "$(wc -l <"$WORK/png-other") other PNG files, $(du -sh --apparent-size "$WORK/photos" | cut -f1);" \
  "load $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

cp "$WORK/data/state.json" "$WORK/state.json"
run() {  # BINARY OUT
  cp "$WORK/state.json" "$WORK/data/state.json"
  QUILLORY_DATA="$WORK/data" "$1" preview --json >"$2" || true
}
run "$A" "$WORK/a.json"
run "$B" "$WORK/b.json"
if cmp -s "$WORK/a.json" "$WORK/b.json"; then echo "same plan from both: $(grep -o '"newName"' "$WORK/a.json" | wc -l) rows"
else echo "THE PLANS DIFFER"; diff <(tr '{' '\n' <"$WORK/a.json") <(tr '{' '\n' <"$WORK/b.json") | head -20; fi
echo "dated from their content (a new name not of today): $(grep -o '"newName": *"[0-9-]*' "$WORK/a.json" | grep -vc "$(date +%F)" || true)"

python3 - "$A" "$B" "$RUNS" "$WORK" <<'PY'
import os, shutil, statistics, subprocess, sys, time
a, b, runs, work = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
env = dict(os.environ, QUILLORY_DATA=work + "/data")
wall, cpu = {"A": [], "B": []}, {"A": [], "B": []}
for _ in range(runs):
    for name, binary in (("A", a), ("B", b)):
        shutil.copy(work + "/state.json", work + "/data/state.json")
        start = time.perf_counter()
        p = subprocess.Popen([binary, "preview", "--json"], env=env, stdout=subprocess.DEVNULL)
        _, _, usage = os.wait4(p.pid, 0)
        wall[name].append((time.perf_counter() - start) * 1000)
        cpu[name].append((usage.ru_utime + usage.ru_stime) * 1000)
print(f"{'':6} {'median wall':>12} {'processor':>12}   ({runs} interleaved rounds)")
for name in "AB":
    print(f"{name:6} {statistics.median(wall[name]):9.1f} ms {statistics.median(cpu[name]):9.1f} ms")
print(f"B / A: wall {statistics.median(wall['B']) / statistics.median(wall['A']):.3f}, "
      f"processor {statistics.median(cpu['B']) / statistics.median(cpu['A']):.3f}")
PY
