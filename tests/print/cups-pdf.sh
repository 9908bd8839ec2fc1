#!/usr/bin/env bash
# The printer side on a real CUPS printer: starts a private cupsd (its own ServerRoot, spool
# and socket in a fresh temporary folder), adds a cups-pdf queue with a name of its own whose
# PDFs go to that folder, runs the real-printer test of tests_print against it through
# CUPS_SERVER, then ends that cupsd by its pid and removes everything it made.
#
# Usage: cups-pdf.sh <tests_print executable>
# Needs root (cups-pdf runs as root; its per-queue setting lives in /etc/cups) and the
# packages cups and printer-driver-cups-pdf (scripts/setup). Anything missing fails: this
# test is never skipped.
set -euo pipefail

tests_print="${1:?usage: cups-pdf.sh <tests_print executable>}"

fail() { echo "cups-pdf.sh: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "must run as root (cups-pdf is a root backend)"
[ -x "$tests_print" ] || fail "no test program at $tests_print"
for tool in /usr/sbin/cupsd /usr/sbin/lpadmin /usr/lib/cups/backend/cups-pdf pdfinfo pdftotext pdftocairo; do
  command -v "$tool" >/dev/null || [ -x "$tool" ] || fail "$tool is missing: run scripts/setup"
done
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
[ -r "$ppd" ] || fail "$ppd is missing: run scripts/setup"

# Everything of this run is named after one fresh folder, so that runs at the same time
# (the sanitized and the optimised suites, or ctest in parallel) never meet.
work="$(mktemp -d /tmp/qv-cups.XXXXXX)"
chmod 755 "$work"
queue="qvpdf_$(basename "$work" | tr -c 'A-Za-z0-9\n' '_')"
instance_conf="/etc/cups/cups-pdf-${queue}.conf"
cupsd_pid=""

cleanup() {
  local rc=$?
  if [ -n "$cupsd_pid" ] && kill -0 "$cupsd_pid" 2>/dev/null; then
    kill -TERM "$cupsd_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$cupsd_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$cupsd_pid" 2>/dev/null || true
    wait "$cupsd_pid" 2>/dev/null || true
  fi
  if [ $rc -ne 0 ] && [ -f "$work/log/error_log" ]; then
    echo "---- cupsd error_log (last lines) ----" >&2
    tail -n 40 "$work/log/error_log" >&2 || true
  fi
  rm -f "$instance_conf"
  rm -rf "$work"
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/etc/ppd" "$work/spool/tmp" "$work/cache" "$work/state" "$work/log" "$work/out" "$work/cups-pdf-spool"
chmod 755 "$work/out" "$work/log"
socket="$work/cups.sock"

cat > "$work/etc/cups-files.conf" <<EOF
ServerRoot $work/etc
RequestRoot $work/spool
TempDir $work/spool/tmp
CacheDir $work/cache
StateDir $work/state
AccessLog $work/log/access_log
ErrorLog $work/log/error_log
PageLog $work/log/page_log
Printcap $work/printcap
User lp
Group lp
SystemGroup root
EOF

cat > "$work/etc/cupsd.conf" <<EOF
LogLevel info
Listen $socket
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
EOF

# cups-pdf reads the setting of its instance (the device URI's path) from /etc/cups.
cat > "$instance_conf" <<EOF
Out $work/out
Spool $work/cups-pdf-spool
AnonDirName $work/out
Log $work/log
Grp root
Label 0
EOF

/usr/sbin/cupsd -f -c "$work/etc/cupsd.conf" -s "$work/etc/cups-files.conf" &
cupsd_pid=$!

export CUPS_SERVER="$socket"
for _ in $(seq 100); do
  [ -S "$socket" ] && lpstat -r >/dev/null 2>&1 && break
  kill -0 "$cupsd_pid" 2>/dev/null || fail "cupsd ended at start"
  sleep 0.1
done
lpstat -r >/dev/null 2>&1 || fail "cupsd did not answer on $socket"

# pdftocairo turns the job into PostScript with fonts that keep their text, so that the
# queue's PDF can be searched for the pages' words.
lpadmin -p "$queue" -E -v "cups-pdf:/$queue" -P "$ppd" -o pdftops-renderer-default=pdftocairo 2> >(grep -v "deprecated" >&2 || true)
lpstat -p "$queue" >/dev/null || fail "queue $queue was not added"

out="$work/test.out"
set +e
QT_QPA_PLATFORM=offscreen QV_CUPS_PDF_QUEUE="$queue" QV_CUPS_PDF_OUT="$work/out" \
  QUORVANTELLE_CONFIG_DIR="$work/config" \
  "$tests_print" --gtest_filter='CupsPdf.*' --gtest_brief=0 >"$out" 2>&1
rc=$?
set -e
cat "$out"
[ $rc -eq 0 ] || fail "the real-printer test failed"
grep -q '^\[  PASSED  \] 1 test' "$out" || fail "the real-printer test did not run"
if grep -q 'SKIPPED' "$out"; then fail "the real-printer test was skipped"; fi
echo "cups-pdf.sh: passed on queue $queue"
