#!/bin/sh
# The Debian package as an administrator meets it, run as root (as CI runs): built from
# the build tree, checked by lintian, installed with dpkg -i; a store made with the
# program on the PATH as the user `polling`; the unit checked by systemd-analyze (verify,
# and a hardening score under 4.0); a log rotated by the logrotate file; the package
# purged and nothing of it left. System paths are shared with everything else on the
# machine: the install-to-purge part holds /tmp/apt.lock, which apt-get and dpkg runs of
# the project's scripts take too, and the package is purged whatever happens.
#
#   sh tests/package/package_install_test.sh BUILD_DIR
set -eu
BUILD=$1
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
if [ "$(id -u)" != 0 ]; then
  echo "SKIP: installing a package needs root"
  exit 77
fi
for tool in dpkg-deb lintian systemd-analyze logrotate runuser; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done

DEB=$(sh "$SOURCE/scripts/package.sh" "$BUILD" | tail -n 1)
echo "package: $DEB"
dpkg-deb --contents "$DEB"
lintian --fail-on error "$DEB"
echo "lintian: no error"

WORK=$(mktemp -d)
STORE=/var/lib/zorvan-polling/package-test-$$
exec 9>/tmp/apt.lock
flock 9
USER_BEFORE=$(getent passwd polling || true)
cleanup() {
  status=$?
  rm -rf "$STORE" "$WORK"
  dpkg --purge zorvan-polling >/dev/null 2>&1 || true
  exit $status
}
trap cleanup EXIT INT TERM
fail() { echo "FAILED: $*" >&2; exit 1; }

dpkg --purge zorvan-polling >/dev/null 2>&1 || true
dpkg -i "$DEB"

# The files where they belong.
[ "$(command -v zorvan-polling)" = /usr/bin/zorvan-polling ] || fail "zorvan-polling is not on the PATH"
[ "$(readlink -f /usr/bin/zorvan-polling)" = /usr/lib/zorvan-polling/zorvan-polling ] || fail "the link"
for file in /usr/lib/zorvan-polling/libFtpE.so /usr/share/zorvan-polling/schema/stk.sql \
    /usr/share/zorvan-polling/scripts/firebird-server-setup.sh /usr/share/man/man1/zorvan-polling.1.gz \
    /usr/share/bash-completion/completions/zorvan-polling /lib/systemd/system/zorvan-polling-schedule@.service \
    /etc/logrotate.d/zorvan-polling; do
  [ -f "$file" ] || fail "$file is not installed"
done
getent passwd polling >/dev/null || fail "no user polling"
zcat /usr/share/man/man1/zorvan-polling.1.gz | grep -q '^\.SS process-out$' || fail "the manual lacks process-out"

# A store made by the service's user with the program from the PATH.
install -d -o polling -g polling -m 0750 "$STORE"
runuser -u polling -- zorvan-polling --home "$STORE" init --store 0001 --desc "Package test" \
  || fail "init as polling"
[ -f "$STORE/DB/ZorvSys.gdb" ] || fail "init made no database"
runuser -u polling -- zorvan-polling --home "$STORE" stations || fail "stations as polling"

# Completion of a command, an option and a store code of that installation.
complete_words() {
  bash -c '. /usr/share/bash-completion/completions/zorvan-polling
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _zorvan_polling; echo "${COMPREPLY[*]}"' complete "$@"
}
[ "$(complete_words zorvan-polling process-o)" = process-out ] || fail "completion of a command"
[ "$(complete_words zorvan-polling tidy --ke)" = --keep-days ] || fail "completion of an option"
[ "$(complete_words zorvan-polling --home "$STORE" stores remove 00)" = 0001 ] || fail "completion of a store code"

# The unit of this store: verified, and its exposure.
UNIT="zorvan-polling-schedule@$(systemd-escape --path "$STORE").service"
cp /lib/systemd/system/zorvan-polling-schedule@.service "$WORK/$UNIT"
systemd-analyze verify "$WORK/$UNIT" || fail "systemd-analyze verify"
systemd-analyze security --offline=yes "$WORK/$UNIT" > "$WORK/security.txt" || true
tail -n 1 "$WORK/security.txt"
SCORE=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\) .*/\1/p' "$WORK/security.txt")
[ -n "$SCORE" ] || fail "no exposure level"
awk -v s="$SCORE" 'BEGIN { exit !(s < 4.0) }' || fail "exposure $SCORE is not under 4.0"

# The logs rotate in place: the program's next line lands in the emptied file.
LOG="$STORE/Log/Polling/Polling.Log"
install -d -o polling -g polling "$STORE/Log/Polling"
printf 'a line before the rotation\r\n' >> "$LOG"
chown polling:polling "$LOG"
logrotate -f -s "$WORK/logrotate.state" /etc/logrotate.d/zorvan-polling || fail "logrotate"
[ -f "$LOG" ] && [ ! -s "$LOG" ] || fail "the log is not truncated in place"
grep -q 'a line before the rotation' "$LOG.1" || fail "the rotated copy lacks the line"

# Removed and purged: nothing of the package stays.
rm -rf "$STORE"
dpkg --purge zorvan-polling
for path in /usr/bin/zorvan-polling /usr/lib/zorvan-polling /usr/share/zorvan-polling \
    /lib/systemd/system/zorvan-polling-schedule@.service /etc/logrotate.d/zorvan-polling \
    /usr/share/bash-completion/completions/zorvan-polling /var/lib/zorvan-polling; do
  [ ! -e "$path" ] || fail "$path is left after the purge"
done
if [ -z "$USER_BEFORE" ]; then
  ! getent passwd polling >/dev/null || fail "the user polling is left after the purge"
  ! getent group polling >/dev/null || fail "the group polling is left after the purge"
fi
echo "package test passed"
