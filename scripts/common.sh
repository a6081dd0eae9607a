# Shared set-up of ./scripts/run and ./scripts/test: packages, configure, build.
# Sourced, not run.

root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl1-mesa-dev libmariadb-dev libsecret-1-dev
    mariadb-server mariadb-client openssl gnome-keyring libsecret-tools dbus-daemon
    xvfb xauth fonts-dejavu-core locales
    # Under ja_JP fontconfig answers "monospace" with this proportional font, as on many desktops.
    fonts-droid-fallback
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

install_missing_packages() {
    local missing=()
    for package in "${packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    as_root apt-get update -q
    # policy-rc.d may refuse to start the packaged server: the tests start their own.
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Locale tests read numbers under a German locale, whose decimal separator is a comma; under the
# Hebrew and Japanese ones fontconfig answers "monospace" with a proportional font.
test_locales=(de_DE he_IL ja_JP)

ensure_test_locale() {
    local missing=0 name
    for name in "${test_locales[@]}"; do
        locale -a 2>/dev/null | grep -qi "^$name\.utf-\?8\$" && continue
        missing=1
        if ! grep -q "^$name.UTF-8 UTF-8" /etc/locale.gen 2>/dev/null; then
            echo "$name.UTF-8 UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
        fi
    done
    [ "$missing" -eq 0 ] && return 0
    as_root locale-gen >/dev/null
}

# build DIR [cmake options...]: configure once, then build incrementally. VELMORANT_WERROR=ON or
# OFF in the environment (.ci/run sets ON) sets whether warnings fail the build, also in an
# existing build directory; unset, the directory keeps what it has (a new one: OFF).
build() {
    local dir=$1
    shift
    local werror=()
    [ -n "${VELMORANT_WERROR:-}" ] && werror=(-DVELMORANT_WERROR="$VELMORANT_WERROR")
    if [ ! -f "$root_dir/$dir/build.ninja" ]; then
        cmake -S "$root_dir" -B "$root_dir/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            "${werror[@]}" "$@"
    elif [ -n "${VELMORANT_WERROR:-}" ] \
        && ! grep -qx "VELMORANT_WERROR:BOOL=$VELMORANT_WERROR" "$root_dir/$dir/CMakeCache.txt"; then
        cmake -B "$root_dir/$dir" "${werror[@]}"
    fi
    cmake --build "$root_dir/$dir" --parallel "$(nproc)"
}
