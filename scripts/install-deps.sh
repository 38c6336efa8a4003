#!/bin/sh
# Installs the Debian 12 packages that building, running and testing the program need.
# Run as root; does nothing for packages already installed. chromium (headless) and
# prometheus (for promtool) check the status page and the metrics file in the tests.
set -e
PACKAGES="cmake ninja-build g++ pkg-config ccache
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-server firebird3.0-utils
  libzip-dev zip unzip libsimpleini-dev libssl-dev libcurl4-openssl-dev libcli11-dev libfmt-dev nlohmann-json3-dev
  qt6-base-dev libgtest-dev libbenchmark-dev python3-pyftpdlib python3-openssl openssl vsftpd faketime
  dpkg-dev fakeroot lintian logrotate systemd man-db adduser python3
  xvfb openbox xdotool
  chromium prometheus
  libhiredis0.14 libmemcached11 libmemcachedutil2 libpcre2-posix3 libsodium23 libcap2"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing
  # The tests start vsftpd and the Firebird server themselves, on free loopback ports with
  # configurations of their own, and use only promtool of prometheus; the system services
  # that the packages start are not wanted on a build machine.
  for service in vsftpd:vsftpd firebird3.0-server:firebird3.0 prometheus:prometheus; do
    case " $missing " in
      *" ${service%%:*} "*)
        if [ -d /run/systemd/system ]; then
          systemctl disable --now "${service#*:}" >/dev/null 2>&1 || true
        else
          invoke-rc.d "${service#*:}" stop >/dev/null 2>&1 || true
          update-rc.d "${service#*:}" disable >/dev/null 2>&1 || true
        fi
        ;;
    esac
  done
fi

# ProFTPD (proftpd-core, mod_tls from proftpd-mod-crypto) and Pure-FTPd conflict with vsftpd as Debian
# packages (each one is "the" ftp-server), so the interoperability tests run them from
# their packages unpacked under $FTP_SERVERS, with the libraries installed above. Nothing
# of theirs is installed as a service.
FTP_SERVERS=/opt/zorvan-test-ftp-servers
for p in proftpd-core proftpd-mod-crypto pure-ftpd; do
  if [ ! -f "$FTP_SERVERS/$p.unpacked" ]; then
    work=$(mktemp -d)
    (cd "$work" && apt-get download "$p" >/dev/null 2>&1) || { apt-get update -qq && (cd "$work" && apt-get download "$p"); }
    mkdir -p "$FTP_SERVERS/$p"
    dpkg-deb -x "$work"/"$p"_*.deb "$FTP_SERVERS/$p"
    rm -rf "$work"
    touch "$FTP_SERVERS/$p.unpacked"
  fi
done
