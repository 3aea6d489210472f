#!/bin/sh
# Installs every Debian package the build and the tests need. Idempotent: when
# everything is present it only asks dpkg and returns; the package lists are
# refreshed only when something is missing.
set -eu

PACKAGES="
  g++ cmake ninja-build ccache pkg-config clang-format make
  git git-lfs openssh-client
  libgtest-dev libgmock-dev libbenchmark-dev
  libfmt-dev nlohmann-json3-dev libre2-dev libsqlite3-dev libssl-dev libminizip-dev
  libsecret-1-dev libicu-dev libsource-highlight-dev unicode-data bzip2 libbz2-dev
  libcpp-httplib-dev
  qt6-base-dev qt6-qpa-plugins qt6-image-formats-plugins dbus-daemon
  qt6-svg-dev qt6-translations-l10n fonts-noto-cjk xvfb
  libcurl4-openssl-dev libcpp-httplib-dev
"

missing=""
for pkg in $PACKAGES; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  case "$status" in
    "install ok installed") ;;
    *) missing="$missing $pkg" ;;
  esac
done

[ -z "$missing" ] && exit 0

echo "installing:$missing"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
