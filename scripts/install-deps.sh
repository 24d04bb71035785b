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
  clang-format poppler-utils qpdf fonts-dejavu-core libqt6svg6 xvfb xauth lintian desktop-file-utils
  python3-aiosmtpd openssl python3-openpyxl xdg-utils qt6-translations-l10n
  clang libclang-rt-14-dev
)
# The spreadsheet benchmark's second floor converts with LibreOffice, and the mail merge's test
# converts its .docx template to PDF with it; it is large, so it comes only with --bench (the
# merge test skips without it).
if [ "${1:-}" = "--bench" ]; then
  packages+=(libreoffice-calc-nogui libreoffice-writer-nogui)
fi

# One dpkg-query for the whole list keeps the already-installed case quick.
missing=()
installed="$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)"
for p in "${packages[@]}"; do
  if ! grep -Fxq "$p install ok installed" <<<"$installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: faltan paquetes y no hay sudo; instálelos como root:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
echo "Instalando paquetes: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
