#!/bin/sh
# Pictures of the desktop program as built: runs the demonstration (scripts/demo.sh),
# then starts the main window on its main store under a virtual X server with a window
# manager, and saves the main window's four pages into docs/screenshots/, with the status
# page of the main store as headless chromium shows it.
# Run as root from anywhere; installs what it needs through apt-get. DEMO=<directory>
# reuses a demonstration made before (its Polling.ini is adjusted once more, harmlessly).
set -e
cd "$(dirname "$0")/.."
missing=""
for p in xvfb openbox imagemagick xdotool chromium; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing
fi

DEMO=${DEMO:-$(sh scripts/demo.sh | tee /dev/stderr | sed -n 's/^The demonstration is in //p')}
MAIN="$DEMO/main"
[ -d "$MAIN" ] || { echo "no demonstration main store" >&2; exit 1; }

OUT="$PWD/docs/screenshots"
mkdir -p "$OUT"
DISPLAY_NO=:97
Xvfb $DISPLAY_NO -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=$DISPLAY_NO
APP_PID=""
WM_PID=""
# The program is closed as a user closes it, and waited for, so that its lock on the
# installation is free again when the script ends. The embedded database engine holds
# back a plain kill, so one that does not close in time is killed outright.
stop() {
  if [ -n "$APP_PID" ]; then
    [ -n "$WIN" ] && xdotool windowactivate "$WIN" key alt+F4 2>/dev/null || true
    for _ in $(seq 20); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.5; done
    kill -9 "$APP_PID" 2>/dev/null || true
    wait "$APP_PID" 2>/dev/null || true
  fi
  kill $WM_PID $XVFB_PID 2>/dev/null || true
}
trap stop EXIT
sleep 1
openbox >/dev/null 2>&1 &
WM_PID=$!
sleep 1
WIN=""
LC_ALL=C build/zorvan-polling --home "$MAIN" >/dev/null 2>&1 &
APP_PID=$!
for _ in $(seq 60); do
  WIN=$(xdotool search --onlyvisible --name '^Zorvan POS Polling Module$' 2>/dev/null | head -n1) || true
  [ -n "$WIN" ] && break
  sleep 0.5
done
[ -n "$WIN" ] || { echo "the main window did not show" >&2; exit 1; }
sleep 2
xdotool windowactivate --sync "$WIN" 2>/dev/null || true
shoot() { import -window root "$OUT/$1.png"; echo "saved $OUT/$1.png"; }
shoot main-window-station
# The window is maximised on a screen of fixed size: its page tabs and the first row of
# a list stand at known places.
click() { xdotool mousemove --sync "$1" "$2" click 1; sleep 1; }
click 159 179
shoot main-window-log
click 247 179
click 70 219
shoot main-window-summaries
click 323 179
shoot main-window-chain
# The dialogs, as their tests open them on real installations.
POLLING_SCREENSHOTS_DIR="$OUT" build/tests/polling_gui_tests \
  --gtest_filter='ProcessOutDialogTest.BuildsTheSamePackageAsTheCommand:Dates/ProcessInFileDateTest.*:ProgressDialog.*:SelectDateDialog.*:StationPropertiesDialogTest.ApplyWritesWhatStationSetWrites:StationPropertiesDialogTest.HeaderClicksLeavePromotionSurveyAndVoucherAlone:ScheduleSetupDialogTest.FreshSettingsShowEveryJobOffAtMidnightInItsOwnPlace:MainWindowTest.ScheduleStartListsTheJobsAndTheTimerRunsADueProcessOut:PreferencesDialogTest.ShowsItsPagesCaptionsAndTheStatesOfTheInstallation' >/dev/null
echo "saved the dialogs in $OUT"
# The status page of a chain of three stores, on a desktop and on a phone.
POLLING_SCREENSHOTS_DIR="$OUT" build/tests/polling_tests \
  --gtest_filter='StatusPageCliTest.ThePageShowsEachStationsDaysAndPromtoolAcceptsTheMetrics' >/dev/null
echo "saved the status page in $OUT"
