# Shared by the scripts: installs the Debian packages the build needs, when missing.
qm_packages=(cmake ninja-build g++ pkg-config libgtest-dev libbenchmark-dev
  libopencv-dev libtiff-tools python3-tifffile python3-clang-14 clang-format clang-tidy)

qm_install_packages() {
  local missing=()
  for pkg in "${qm_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
