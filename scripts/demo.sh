#!/bin/sh
# The main job, as the demonstration chain of scripts/demo-chain.sh in a temporary
# directory, with a real FTP server on the loopback address. The directory is kept so that
# its files and logs can be looked at.
set -e
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
sh scripts/build.sh

BIN="$PWD/build/zorvan-polling"
DEMO=$(mktemp -d /tmp/zorvan-polling-demo-XXXXXX)
FTP_USER=polling
FTP_PASSWORD=demo-secret

# The FTP server runs until its standard input closes; the script holds it open. Its own
# log of every session goes to a file, named at the end.
FTP_LOG="$DEMO/ftp-server.log"
mkdir -p "$DEMO/ftp"
mkfifo "$DEMO/ftp.in"
/usr/bin/python3 tests/support/ftp_server.py "$DEMO/ftp" "$FTP_USER" "$FTP_PASSWORD" <"$DEMO/ftp.in" >"$DEMO/ftp.port" 2>"$FTP_LOG" &
FTP_PID=$!
exec 3>"$DEMO/ftp.in"
trap 'exec 3>&-; kill $FTP_PID 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -s "$DEMO/ftp.port" ] && break; sleep 0.1; done
FTP_PORT=$(head -n1 "$DEMO/ftp.port")
if [ -z "$FTP_PORT" ]; then
  echo "The FTP server did not start:" >&2
  cat "$FTP_LOG" >&2
  exit 1
fi
echo "== FTP server on 127.0.0.1:$FTP_PORT, serving $DEMO/ftp"

export BIN DEMO FTP_PORT FTP_USER FTP_PASSWORD
sh scripts/demo-chain.sh
"$BIN" --home "$DEMO/main" status

echo "== logs"
for home in "$DEMO/main" "$DEMO/store0001" "$DEMO/store0002"; do ls "$home"/Log/Polling/*.Log; done
echo "The FTP server's own log of the sessions is in $FTP_LOG"
echo "The demonstration is in $DEMO"
