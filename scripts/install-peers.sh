#!/bin/sh
# Installs the protocol peers the tests run under node (the ACP agent SDK, the
# MCP client SDK, recorded forge replies) into build/peers from the pinned
# lock file in peers/, and copies our peer scripts beside node_modules so that
# their ES imports resolve. `npm ci` runs only when the lock file changed.
# Without node 18 or newer the peers are skipped: the tests that need them say
# so and skip.
set -eu

SRC=$(cd "$(dirname "$0")/.." && pwd)/peers
DEST=${1:-build/peers}

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "installing: nodejs npm (for the protocol peer tests)"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq || true
  $SUDO apt-get install -y -qq --no-install-recommends nodejs npm || true
fi
if ! command -v node >/dev/null 2>&1; then
  echo "node not found: the protocol peer tests will skip"
  exit 0
fi
major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
if [ "$major" -lt 18 ]; then
  echo "node $major is older than 18: the protocol peer tests will skip"
  exit 0
fi

mkdir -p "$DEST"
if ! cmp -s "$SRC/package-lock.json" "$DEST/package-lock.json" || [ ! -d "$DEST/node_modules" ]; then
  cp "$SRC/package.json" "$SRC/package-lock.json" "$DEST/"
  rm -f "$DEST/.installed"
  (cd "$DEST" && npm ci --no-audit --no-fund --loglevel=error)
fi
# Our scripts change more often than the lock file: copy them every time.
if [ -d "$SRC/scripts" ]; then
  cp -R "$SRC/scripts/." "$DEST/"
fi
# The published description of the GitHub REST API, whose operations and
# example replies the forge tests serve and check requests against. Only its
# one file is kept, beside node_modules; fetched once.
OPENAPI_VERSION=24.0.0
OPENAPI_FILE="$DEST/openapi/api.github.com.json"
if [ ! -s "$OPENAPI_FILE" ]; then
  tmp=$(mktemp -d)
  if (cd "$tmp" && npm pack --silent --loglevel=error "@octokit/openapi@$OPENAPI_VERSION" >/dev/null) &&
     tar -xzf "$tmp"/octokit-openapi-*.tgz -C "$tmp" package/generated/api.github.com.json; then
    mkdir -p "$DEST/openapi"
    mv "$tmp/package/generated/api.github.com.json" "$OPENAPI_FILE"
  else
    echo "could not fetch @octokit/openapi $OPENAPI_VERSION: the GitHub request checks will fail"
  fi
  rm -rf "$tmp"
fi
touch "$DEST/.installed"
