# Helpers of the side-by-side benchmarks of lumetra's report (sourced, not
# run): a private store whose document root is a folder, one measured run
# (wall time, peak memory, the rows counted and digested through a pipe, so
# a large report never reaches the disk), and what the machine was doing.
# The caller sets $reg (corvane-reg) and $work (a scratch folder).

# A store of its own with `docs` as the document root.
configure() {
  local docs=$1
  export CORVANE_REGISTRY=$work/registry.db
  rm -f "$CORVANE_REGISTRY"
  local key='HKLM\SOFTWARE\Tobrin\WebServer\CurrentVersion'
  "$reg" add "$key" /v "TCP Port" /t REG_DWORD /d 80 >/dev/null
  "$reg" add "$key\DocMap" /v / /d "$docs/" >/dev/null
  "$reg" add "$key\DirIndex" /v IndexDoc /d index.html >/dev/null
  for t in .html=text/html .css=text/css .js=application/javascript .png=image/png .gif=image/gif \
           .jpg=image/jpeg .svg=image/svg+xml .txt=text/plain; do
    "$reg" add "$key\TypeMap" /v "${t%%=*}" /d "${t#*=}" >/dev/null
  done
  "$reg" add 'HKLM\SOFTWARE\Quennell\Lumetra\CurrentVersion' >/dev/null
}

# Runs the command under time -v into LOG and prints its exit status. Its
# output is only counted and digested: LOG.lines holds the number of rows,
# LOG.digest a digest of all of them (two runs printed the same report when
# their digests agree).
measure() {
  local log=$1
  shift
  # The rows go to a file first: a reader on a pipe that is slow to start
  # would hold a short run up and count in its time.
  /usr/bin/time -v -o "$log" "$@" 2>"$log.err" >"$log.rows"
  local status=$?
  python3 -c '
import hashlib, sys
digest, rows = hashlib.sha256(), 0
for row in open(sys.argv[1] + ".rows", "rb"):
    rows += 1
    digest.update(row)
open(sys.argv[1] + ".lines", "w").write("%d\n" % rows)
open(sys.argv[1] + ".digest", "w").write(digest.hexdigest() + "\n")' "$log"
  rm -f "$log.rows"
  echo "$status"
}
seconds() { awk -F': ' '/Elapsed/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s}' "$1"; }
peak() { awk -F': ' '/Maximum resident/ {print $2}' "$1"; }

# The median wall time and the largest peak of the runs LOG1, LOG2, ...
median_seconds() { local f; for f in "$@"; do seconds "$f"; done | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
largest_peak() { local f; for f in "$@"; do peak "$f"; done | sort -n | tail -1; }

# Whether this lumetra knows --jobs (checks ahead of the walk on worker threads).
# The help is read whole first: a reader that stops at the first match would
# end lumetra by SIGPIPE, and pipefail would then say no.
has_jobs() {
  local help
  help=$("$1" --help 2>&1)
  [[ $help == *--jobs* ]]
}

# The processors and the load averages now, for the figures' context.
machine_load() { echo "machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"; }

# One ratio against its goal: "TEXT 0.084 (goal at most 0.100): goal met".
ratio() {
  awk -v t="$1" -v n="$2" -v d="$3" -v l="$4" 'BEGIN {
    if (d <= 0) { printf "%s: not measured\n", t; exit }
    printf "%s %.3f (goal at most %.3f): %s\n", t, n / d, l, (n / d <= l ? "goal met" : "goal MISSED") }'
}
