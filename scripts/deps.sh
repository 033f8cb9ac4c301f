# Sourced by test.sh and demo.sh: installs the Debian packages the project needs when some are
# missing (only as root; otherwise it says what to install).
UPDATEPATCH_PACKAGES=(cmake g++ make zlib1g-dev libboost-filesystem-dev libboost-system-dev
  libgtest-dev libbenchmark-dev qt6-base-dev fonts-wqy-microhei xvfb xauth zip)

ensure_packages() {
  local missing=() p
  for p in "${UPDATEPATCH_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root, or install them with apt-get)" >&2
    return 1
  fi
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
