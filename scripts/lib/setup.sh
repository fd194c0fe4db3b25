# Shared by the scripts: installs the Debian packages the build needs, when missing.
qm_packages=(cmake ninja-build g++ pkg-config libgtest-dev libbenchmark-dev
  libopencv-dev libtiff-tools python3-tifffile python3-clang-14 clang-format clang-tidy locales
  pcl-tools python3-open3d)  # libtiff's tools, tifffile, PCL's converters and Open3D read the files in the tests

# "sudo" when the scripts do not run as root.
qm_root() {
  [ "$(id -u)" -ne 0 ] && echo sudo
  return 0
}

qm_install_packages() {
  local missing=()
  for pkg in "${qm_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo
  sudo=$(qm_root)
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The text-format tests also run under a comma-decimal locale.
qm_install_locale() {
  locale -a 2>/dev/null | grep -qx 'de_DE\.utf8' && return 0
  local sudo
  sudo=$(qm_root)
  grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null ||
    echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
}
