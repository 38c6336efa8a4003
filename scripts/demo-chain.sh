#!/bin/sh
# The demonstration chain, for scripts/demo.sh and the end-to-end tests: a main store (0000)
# and two remote stores (0001, 0002) with a little master and sales data, exchanging through
# the FTP server at 127.0.0.1:$FTP_PORT, which serves $DEMO/ftp. The stores record each
# other's signing keys and take in signed packages only. The main store sends its master
# files to both remote stores; each remote store takes them in and sends its sales back;
# the main store takes those in.
#
# Environment: BIN (the executable), DEMO (the directory of the chain), FTP_PORT, FTP_USER,
# FTP_PASSWORD; DAY (DD/MM/YYYY, today when unset). With STOP_BEFORE_MAIN_IN=1 the sales
# of both stores are left on the FTP server for the main store.
set -e
: "${BIN:?}" "${DEMO:?}" "${FTP_PORT:?}" "${FTP_USER:?}" "${FTP_PASSWORD:?}"
DAY=${DAY:-$(date +%d/%m/%Y)}

sql() {  # sql HOME DATABASE STATEMENTS...
  home=$1; db=$2; shift 2
  printf '%s\n' "$@" "COMMIT;" | isql-fb -q -bail -user DIZERA -password plovertan "$home/DB/$db.gdb"
}
show() {  # show HOME DATABASE TITLE QUERY
  echo "-- $3"
  printf '%s\n' "$4" | isql-fb -q -user DIZERA -password plovertan "$1/DB/$2.gdb"
}
polling() {  # polling HOME ARGS...
  home=$1; shift
  echo "\$ zorvan-polling --home $(basename "$home") $*"
  "$BIN" --home "$home" "$@"
}
settings() {  # the FTP connection and the sales tables that travel
  cat >>"$1/Polling.ini" <<INI
[CONNECTION]
CONNECTION_TYPE=FTP
[FTP]
SERVER_HOSTNAME=127.0.0.1:$FTP_PORT
USER_NAME=$FTP_USER
PASSWORD=$FTP_PASSWORD
USED_PASSIVE=1
[SALES_TRANSACTION]
POS_SALES=1
POS_SALESDTL=1
INI
}

MAIN="$DEMO/main"
echo "== main store 0000 in $MAIN"
polling "$MAIN" init --store 0000 --desc "Head Office" --role main >/dev/null
settings "$MAIN"
polling "$MAIN" stores add 0001 --desc Riverside >/dev/null
polling "$MAIN" stores add 0002 --desc Hilltop >/dev/null
sql "$MAIN" ZorvSys \
  "INSERT INTO MAS_REGION (M_CODE, M_DESC) VALUES ('NORTH', 'Northern region');"
sql "$MAIN" ZorvApp \
  "INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('ACME', 'Acme foods');" \
  "INSERT INTO MAS_BRAND (M_CODE, M_DESC) VALUES ('BOLT', 'Bolt drinks');" \
  "INSERT INTO MAS_STOCK (M_PLUCODE, M_PLULINKID, M_DESC, M_BRAND, M_UPDATE) VALUES ('1001', 'L1001', 'Rice 5kg', 'ACME', CURRENT_TIMESTAMP);" \
  "INSERT INTO MAS_STOCK (M_PLUCODE, M_PLULINKID, M_DESC, M_BRAND, M_UPDATE) VALUES ('2001', 'L2001', 'Cola 1.5l', 'BOLT', CURRENT_TIMESTAMP);"
sql "$MAIN" ZorvStk \
  "INSERT INTO MAS_DATE_UPDATE (M_FILE, M_UPDATE) VALUES ('REGION', CURRENT_TIMESTAMP);" \
  "INSERT INTO MAS_DATE_UPDATE (M_FILE, M_UPDATE) VALUES ('BRANDX', CURRENT_TIMESTAMP);"
for store in 0001 0002; do
  polling "$MAIN" station set $store --role 0 --price 0 \
    --mode REGION=A --mode BRANDX=A --mode STOCKX=C >/dev/null
done
polling "$MAIN" stations

for store in 0001 0002; do
  home="$DEMO/store$store"
  echo "== remote store $store in $home"
  polling "$home" init --store $store --role remote >/dev/null
  settings "$home"
  polling "$home" stores add 0000 --desc "Head Office" >/dev/null
  polling "$home" station set 0000 --mode SLSTRN=C --mode CUSLOG=C >/dev/null
  sql "$home" ZorvStk \
    "INSERT INTO POS_SALES (SALES_STORE, SALES_CTRNO, SALES_TRANSNO, SALES_OPERID, SALES_CLOSEDATE) VALUES ('$store', '01', '1', 'ANN', CURRENT_DATE);" \
    "INSERT INTO POS_SALES (SALES_STORE, SALES_CTRNO, SALES_TRANSNO, SALES_OPERID, SALES_CLOSEDATE) VALUES ('$store', '01', '2', 'ANN', CURRENT_DATE);" \
    "INSERT INTO POS_SALESDTL (SDTL_STORE, SDTL_CTRNO, SDTL_TRANSNO, SDTL_SEQNO, SDTL_CLOSEDATE) VALUES ('$store', '01', '1', 1, CURRENT_DATE);" \
    "INSERT INTO SAL_CUSTOMER_BAL (CB_CODE) VALUES ('C$store');"
done

echo "== the stores record each other's signing keys and require signed packages"
"$BIN" --home "$MAIN" keys show >"$DEMO/0000.key"
for store in 0001 0002; do
  "$BIN" --home "$DEMO/store$store" keys show >"$DEMO/$store.key"
  polling "$MAIN" keys trust $store "$DEMO/$store.key"
  polling "$DEMO/store$store" keys trust 0000 "$DEMO/0000.key"
  polling "$DEMO/store$store" preferences set GENERAL REQUIRE_SIGNED_PACKAGES 1 >/dev/null
done
polling "$MAIN" preferences set GENERAL REQUIRE_SIGNED_PACKAGES 1 >/dev/null

echo "== the main store sends its master files"
polling "$MAIN" process-out --from "$DAY" --to "$DAY" | tail -n 1
polling "$MAIN" ftp-upload
echo "-- travelled:"; (cd "$DEMO/ftp" && find . -type f | sort)

for store in 0001 0002; do
  home="$DEMO/store$store"
  echo "== remote store $store takes them in and sends its sales"
  polling "$home" ftp-download
  polling "$home" process-in --date "$DAY" | tail -n 1
  show "$home" ZorvApp "merged at $store: brands and stock" \
    "SELECT M_CODE, M_DESC FROM MAS_BRAND; SELECT M_PLUCODE, M_DESC FROM MAS_STOCK;"
  polling "$home" process-out --from "$DAY" --to "$DAY" | tail -n 1
  polling "$home" ftp-upload
done
if [ "${STOP_BEFORE_MAIN_IN:-}" = 1 ]; then exit 0; fi

echo "== the main store takes in the sales of both stores"
polling "$MAIN" ftp-download
polling "$MAIN" process-in --date "$DAY" | tail -n 1
show "$MAIN" ZorvStk "merged at the main store: sales" \
  "SELECT SALES_STORE, SALES_CTRNO, SALES_TRANSNO, SALES_CLOSEDATE FROM POS_SALES ORDER BY 1, 3; SELECT SDTL_STORE, SDTL_TRANSNO, SDTL_SEQNO FROM POS_SALESDTL ORDER BY 1;"
polling "$MAIN" stations
