#!/bin/sh
# Puts a store's four central databases on this machine's Firebird 3 server, as the
# server's administrator does once per store. Run as root on the server's machine, from
# the project folder or anywhere (the schema is read from schema/ beside this script):
#
#   sh scripts/firebird-server-setup.sh [--server HOST[/PORT]] [--admin-password PASSWORD] DIRECTORY
#
# - DIRECTORY (absolute, on this machine) gets ZorvSys.gdb, ZorvApp.gdb, ZorvStk.gdb and
#   ZorvHis.gdb, made from the program's schema by the embedded engine with DIZERA as their
#   owner, and handed to the account `firebird` that the server runs as. A database that
#   exists is kept as it is.
# - Through the server (HOST[/PORT], "localhost" unless given), logged in as SYSDBA with
#   the administrator's password (--admin-password, else ISC_PASSWORD, else Debian's
#   /etc/firebird/3.0/SYSDBA.password): the user DIZERA with the password the program
#   uses, and SYSDBA's password set to the one the program uses for the history
#   database. The program's users and passwords are fixed; every other program that logs
#   in as SYSDBA must then use that password too.
# - Can be run again, and for further stores on the same server: once an earlier run has
#   given SYSDBA the program's password, the administrator's password no longer logs in,
#   and the script logs in with the program's instead.
# - Checks that each database opens through the server as the program opens it, and
#   prints the section of Database.ini that names them. A store on another machine uses
#   the server's name as that machine reaches it.
set -e
SCHEMA="$(cd "$(dirname "$0")/.." && pwd)/schema"
SERVER=localhost
ADMIN_PASSWORD=${ISC_PASSWORD:-}
while [ $# -gt 1 ]; do
  case "$1" in
    --server) SERVER=$2; shift 2 ;;
    --admin-password) ADMIN_PASSWORD=$2; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 1 ]; then
  echo "usage: $0 [--server HOST[/PORT]] [--admin-password PASSWORD] DIRECTORY" >&2
  exit 2
fi
DIR=$1
case "$DIR" in
  /*) ;;
  *) echo "The directory must be an absolute path: $DIR" >&2; exit 2 ;;
esac
if [ -z "$ADMIN_PASSWORD" ] && [ -r /etc/firebird/3.0/SYSDBA.password ]; then
  ADMIN_PASSWORD=$(. /etc/firebird/3.0/SYSDBA.password && echo "$ISC_PASSWORD")
fi

# The program's users (the history database is reached as SYSDBA, the others as DIZERA).
USER=DIZERA
USER_PASSWORD=plovertan
SYSDBA_PASSWORD=quinbodle

quote() {  # an SQL literal: single quotes doubled
  printf "'%s'" "$(printf '%s' "$1" | sed "s/'/''/g")"
}
isql() {  # isql CONNECTION USER PASSWORD: runs standard input, stops at the first error
  isql-fb -q -bail -user "$2" -password "$3" "$1"
}

mkdir -p "$DIR"
OWNER=""
[ "$(id -u)" = 0 ] && id firebird >/dev/null 2>&1 && OWNER=firebird:firebird
[ -n "$OWNER" ] && chown "$OWNER" "$DIR"

for pair in ZorvSys:sys ZorvApp:app ZorvStk:stk ZorvHis:his; do
  alias=${pair%%:*}
  file="$DIR/$alias.gdb"
  if [ -e "$file" ]; then
    echo "kept:    $file"
    continue
  fi
  # The embedded engine takes the user name as given: DIZERA owns the database. The
  # schema runs in one transaction, as the program runs it.
  if ! printf '%s\n' "SET AUTODDL OFF;" \
      "CREATE DATABASE $(quote "$file") PAGE_SIZE 8192 DEFAULT CHARACTER SET NONE;" \
      "INPUT $(quote "$SCHEMA/${pair#*:}.sql");" \
      "COMMIT;" | isql-fb -q -bail -user "$USER"; then
    rm -f "$file"
    echo "Cannot create $file" >&2
    exit 1
  fi
  [ -n "$OWNER" ] && chown "$OWNER" "$file"
  chmod 660 "$file"
  echo "created: $file"
done

# SYSDBA logs in with the administrator's password, or, after an earlier run of this
# script, with the program's.
LOGIN_PASSWORD=""
for candidate in "$ADMIN_PASSWORD" "$SYSDBA_PASSWORD"; do
  [ -n "$candidate" ] || continue
  if echo "SELECT 1 FROM RDB\$DATABASE;" | isql "$SERVER:$DIR/ZorvSys.gdb" SYSDBA "$candidate" >/dev/null 2>&1; then
    LOGIN_PASSWORD=$candidate
    break
  fi
done
if [ -z "$LOGIN_PASSWORD" ]; then
  echo "SYSDBA cannot log in to the server $SERVER with the administrator's password nor with the" >&2
  echo "program's: give the current one with --admin-password (or ISC_PASSWORD), and check that the" >&2
  echo "server runs and reaches $DIR" >&2
  exit 1
fi

# Users are kept in the server's security database: any database serves the statements.
# SYSDBA's own password changes last, as it ends the administrator's login.
printf '%s\n' \
  "CREATE OR ALTER USER $USER PASSWORD $(quote "$USER_PASSWORD") USING PLUGIN Srp;" \
  "COMMIT;" \
  "ALTER USER SYSDBA PASSWORD $(quote "$SYSDBA_PASSWORD") USING PLUGIN Srp;" \
  "COMMIT;" | isql "$SERVER:$DIR/ZorvSys.gdb" SYSDBA "$LOGIN_PASSWORD"
echo "users:   $USER and SYSDBA with the program's passwords"

for alias in ZorvSys ZorvApp ZorvStk; do
  echo "SELECT COUNT(*) FROM RDB\$RELATIONS;" | isql "$SERVER:$DIR/$alias.gdb" "$USER" "$USER_PASSWORD" >/dev/null
done
echo "SELECT COUNT(*) FROM RDB\$RELATIONS;" | isql "$SERVER:$DIR/ZorvHis.gdb" SYSDBA "$SYSDBA_PASSWORD" >/dev/null
echo "checked: the four databases open through $SERVER"

echo
echo "Database.ini of the store (in its program directory):"
echo "[ALIASES]"
for alias in ZorvSys ZorvApp ZorvStk ZorvHis; do
  echo "$alias=$SERVER:$DIR/$alias.gdb"
done
