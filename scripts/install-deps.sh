#!/usr/bin/env bash
# Installs the Debian packages the build, the product and the tests need. Idempotent: when every
# package is already installed it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev qt6-qpa-plugins
  libgrpc++-dev protobuf-compiler-grpc protobuf-compiler libprotobuf-dev
  libpq-dev libsqlite3-dev sqlite3 postgresql postgresql-contrib
  libxlsxwriter-dev libcurl4-openssl-dev libzip-dev libsodium-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-format poppler-utils fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
echo "Instalando paquetes: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
