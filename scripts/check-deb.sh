#!/usr/bin/env bash
# Installs the program's Debian package with apt into a fresh Debian 12
# (a debootstrap chroot, made once and copied for every check), starts the
# installed program there under Xvfb and saves what its screen showed.
#
#   sudo scripts/check-deb.sh build/visual-orvanic_1.0.0_amd64.deb [work folder] [picture.png]
#
# Needs root, debootstrap and imagemagick on the host, and Debian's mirror.
set -euo pipefail

deb=$(realpath "$1")
work=$(realpath -m "${2:-build/deb-check}")
picture=$(realpath -m "${3:-$work/installed-program.png}")
base="$work/bookworm"
root="$work/check"

if [ ! -x "$base/usr/bin/apt-get" ]; then
  rm -rf "$base"
  debootstrap --variant=minbase bookworm "$base" http://deb.debian.org/debian
fi

cleanup() {
  for m in proc sys dev/pts dev; do
    mountpoint -q "$root/$m" && umount -l "$root/$m"
  done
  return 0
}
trap cleanup EXIT
cleanup
rm -rf "$root"
cp -a "$base" "$root"
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
in_root apt-get update -q
in_root apt-get install -y -q "/tmp/$(basename "$deb")" xvfb
in_root dpkg -s visual-orvanic | grep -E '^(Status|Version):'
in_root orvanic-cli --help | head -1
in_root test -f /usr/share/visual-orvanic/qn.html
# Qt's own dialogs and menus in Russian.
in_root test -f /usr/share/qt6/translations/qtbase_ru.qm

# Xvfb keeps its screen in a file, so the picture is taken from outside.
in_root sh -c '
  Xvfb :7 -screen 0 1024x768x24 -fbdir /tmp >/tmp/xvfb.log 2>&1 &
  xvfb=$!
  sleep 2
  cd /root && DISPLAY=:7 visual-orvanic >/tmp/program.log 2>&1 &
  program=$!
  sleep 6
  if kill -0 $program 2>/dev/null; then status=0; else status=1; cat /tmp/program.log; fi
  cp /tmp/Xvfb_screen0 /tmp/screen.xwd
  kill $program $xvfb 2>/dev/null || true
  exit $status
'
convert "xwd:$root/tmp/screen.xwd" "$picture"
echo "The installed program started; its screen: $picture"
