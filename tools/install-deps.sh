#!/usr/bin/env bash
# Installs what building, running and testing Meridane needs on Debian 12.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source juce-tools
    libcurl4-openssl-dev libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libfreetype-dev libfontconfig1-dev libasound2-dev libjack-jackd2-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libgl-dev
    libgtest-dev libgmock-dev
    clang libclang-rt-14-dev
    xvfb twm x11-apps x11-utils imagemagick xdotool
    # twm draws its title bars in a 12-point Helvetica bitmap font, which
    # xfonts-base does not hold: without it twm ends as it starts. xvfb-run
    # (the README's recipe, tools/check-vst3-bundle.sh) refuses to run
    # without xauth.
    xfonts-75dpi xauth
    python3 python3-ephem swetest python3-mido python3-soundfile python3-numpy sox
    fonts-ebgaramond-extra fonts-freefont-ttf
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "These Debian packages are missing: ${missing[*]}" >&2
            echo "Installing them needs root, and sudo is not installed. Run this once as root:" >&2
            echo "    su -c 'bash $(cd "$(dirname "$0")" && pwd)/install-deps.sh'" >&2
            echo "(or install sudo and add yourself to the sudo group), then run your command again." >&2
            exit 1
        fi
        as_root=(sudo)
    fi
    "${as_root[@]}" apt-get update -q
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
