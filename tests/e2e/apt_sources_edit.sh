#!/usr/bin/env bash
# install-deps enables the Debian archive's non-free component on copies of apt source folders
# (KELVORA_APT_ROOT) by a file of its own: the machine's files stay byte for byte as they were,
# apt itself reads the result and would fetch non-free from the Debian archive only, a second
# run changes nothing, and on a full disk the script refuses and leaves nothing behind.
#   apt_sources_edit.sh INSTALL_DEPS WORK_FOLDER
set -u
script="$1"; work="$2"
rm -rf "$work" && mkdir -p "$work"
failed=0
own=sources.list.d/kelvora-non-free.sources

code=$( (. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}") || true)
if [ -z "$code" ]; then
  echo "skipped: /etc/os-release names no release, which the script needs"
  exit 0
fi
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

# A fixture: FILE TEXT pairs under DIR, TEXT as printf's format (so \r\n is CRLF).
make_root() {
  local dir=$1
  shift
  rm -rf "$dir" && mkdir -p "$dir/sources.list.d"
  while [ $# -gt 0 ]; do
    # shellcheck disable=SC2059
    printf "$2" > "$dir/$1"
    shift 2
  done
}

# The files of a folder with their checksums, to compare whole trees byte for byte.
tree_sums() {
  (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum)
}

# The index URIs apt would fetch for the sources under ROOT, one "SITE SUITE COMPONENT" a line;
# apt's own errors and warnings are a failure of the case.
apt_components() {
  local name=$1 root=$2 state="$work/apt-state" out
  rm -rf "$state" && mkdir -p "$state/lists/partial" "$state/cache/archives/partial"
  out=$(apt-get -o Dir::Etc="$root" -o Dir::State="$state" -o Dir::Cache="$state/cache" \
    -o Debug::NoLocking=1 update --print-uris 2>"$work/apt.err") ||
    { echo "$name: apt-get refused the sources:"; cat "$work/apt.err"; failed=1; return; }
  if grep -q '^[EW]:' "$work/apt.err"; then
    echo "$name: apt-get said:"; cat "$work/apt.err"; failed=1
  fi
  # 'http://host/path/dists/SUITE/COMPONENT/binary-ARCH/Packages.xz' ...
  sed -n "s|^'\([^']*\)/dists/\([^/']*\)/\([^/']*\)/binary-[^/']*/Packages[^']*'.*|\1 \2 \3|p" <<<"$out" |
    LC_ALL=C sort -u
}

# case name, fixture folder, the word the script must say, the stanzas of its own file ("" for no
# file), then lines "SITE SUITE" apt must fetch non-free for; every other non-free is a failure.
check() {
  local name=$1 root=$2 want=$3 stanzas=$4 said before after got expected
  shift 4
  before=$(tree_sums "$root")
  said=$(KELVORA_APT_ROOT="$root" "$script" --enable-non-free-only 2>"$work/err") ||
    { echo "$name: failed:"; cat "$work/err"; failed=1; return; }
  [ "$said" = "$want" ] || { echo "$name: said '$said', not '$want'"; failed=1; }
  after=$(tree_sums "$root")
  [ "$(grep -v " ./$own\$" <<<"$after")" = "$before" ] ||
    { echo "$name: the machine's own files changed"; diff <(echo "$before") <(echo "$after"); failed=1; }
  if [ -z "$stanzas" ]; then
    [ ! -e "$root/$own" ] || { echo "$name: wrote $own"; failed=1; }
  else
    got=$(grep -v '^#' "$root/$own" 2>/dev/null)
    [ "$got" = "$(printf '%s' "$stanzas")" ] ||
      { echo "$name: $own reads"; cat "$root/$own"; echo "instead of"; printf '%s\n' "$stanzas"; failed=1; }
  fi
  [ -z "$(find "$root" -name '.*' -type f)" ] || { echo "$name: left partial files"; failed=1; }
  if command -v apt-get > /dev/null; then
    got=$(apt_components "$name" "$root" | awk '$3 == "non-free" { print $1, $2 }')
    expected=$(printf '%s\n' "$@" | LC_ALL=C sort -u | sed '/^$/d')
    [ "$got" = "$expected" ] ||
      { echo "$name: apt fetches non-free for"; echo "$got"; echo "instead of"; echo "$expected"; failed=1; }
  fi
  said=$(KELVORA_APT_ROOT="$root" "$script" --enable-non-free-only 2>&1)
  [ "$said" = unchanged ] || { echo "$name: a second run said '$said'"; failed=1; }
  [ "$(tree_sums "$root")" = "$after" ] || { echo "$name: a second run changed files"; failed=1; }
}

# An installer's one-line file with CRLF line ends, blank lines and comments: the Debian archive's
# entries get non-free, each from its own address; sources, security and comments do not count.
make_root "$work/installer" sources.list \
"# Written by the installer\r
\r
deb http://deb.debian.org/debian $code main non-free-firmware\r
deb-src http://deb.debian.org/debian $code main non-free\r
# deb http://deb.debian.org/debian $code main contrib non-free\r
\r
deb http://security.debian.org/debian-security $code-security main\r
deb [ arch=amd64 ] http://ftp.de.debian.org/debian/ $code-updates main  # updates\r
"
check "installer's one-line file" "$work/installer" changed \
"Types: deb
URIs: http://deb.debian.org/debian
Suites: $code
Components: non-free

Types: deb
URIs: http://ftp.de.debian.org/debian/
Suites: $code-updates
Components: non-free" \
  "http://deb.debian.org/debian $code" "http://ftp.de.debian.org/debian $code-updates"

# A container's deb822 file with CRLF, comments in the stanzas and the keyring, beside
# third-party archives whose addresses end in /debian for the same release.
make_root "$work/container" sources.list.d/debian.sources \
"Types: deb\r
# http://snapshot.debian.org/archive/debian/20250520T000000Z\r
URIs: http://deb.debian.org/debian\r
Suites: $code $code-updates\r
Components: main\r
Signed-By: $keyring\r
\r
Types: deb\r
URIs: http://deb.debian.org/debian-security\r
Suites: $code-security\r
Components: main\r
Signed-By: $keyring\r
" sources.list.d/docker.list \
"deb [arch=amd64 signed-by=/etc/apt/keyrings/docker.gpg] https://download.docker.com/linux/debian $code stable
" sources.list.d/cloud-vendor.sources \
"Types: deb
URIs: https://packages.example.com/debian
Suites: $code
Components: main
"
container_stanza="Types: deb
URIs: http://deb.debian.org/debian
Suites: $code $code-updates
Components: non-free
Signed-By: $keyring"
check "container's deb822 file" "$work/container" changed "$container_stanza" \
  "http://deb.debian.org/debian $code" "http://deb.debian.org/debian $code-updates"

# Non-free already in one of the Debian entries for the release (at a CRLF line end): no file. A vendor's non-free
# does not stand for Debian's, and a mirror signed by Debian's keyring is Debian's.
make_root "$work/enabled" sources.list \
"deb http://deb.debian.org/debian $code main
" sources.list.d/extra.list \
"deb http://ftp.fr.debian.org/debian $code non-free\r
"
check "already enabled" "$work/enabled" unchanged "" \
  "http://ftp.fr.debian.org/debian $code"
make_root "$work/mirror" sources.list \
"deb [signed-by=$keyring] http://mirror.example.edu/pub/debian $code main contrib
deb https://vendor.example.com/debian $code main non-free
"
check "Debian-signed mirror beside a vendor's non-free" "$work/mirror" changed \
"Types: deb
URIs: http://mirror.example.edu/pub/debian
Suites: $code
Components: non-free
Signed-By: $keyring" \
  "http://mirror.example.edu/pub/debian $code" "https://vendor.example.com/debian $code"

# No entry of the Debian archive (a disabled one and a vendor's): a refusal that says why.
make_root "$work/none" sources.list.d/debian.sources \
"Types: deb
URIs: http://deb.debian.org/debian
Suites: $code
Components: main
Enabled: no
" sources.list.d/vendor.list \
"deb https://vendor.example.com/debian $code main
"
before=$(tree_sums "$work/none")
if said=$(KELVORA_APT_ROOT="$work/none" "$script" --enable-non-free-only 2>"$work/err"); then
  echo "no Debian entry: succeeded, saying '$said'"; failed=1
fi
grep -q "no entry of the Debian archive for $code" "$work/err" ||
  { echo "no Debian entry: the message reads"; cat "$work/err"; failed=1; }
[ "$(tree_sums "$work/none")" = "$before" ] || { echo "no Debian entry: files changed"; failed=1; }

# The container's sources on a full disk: a tiny file system of its own in a private mount
# namespace (as root, or as a user mapped to root), else a file-size limit of nothing, which
# makes a write fail the same way.
full_disk_run() {
  local root=$1
  cat > "$work/full_disk.sh" <<EOF
set -u
$(declare -f tree_sums)
mount -t tmpfs -o size=64k tmpfs "$root" || exit 97
mkdir -p "$root/sources.list.d"
cp -a "$work/container/sources.list.d/debian.sources" "$work/container/sources.list.d/docker.list" \
  "$work/container/sources.list.d/cloud-vendor.sources" "$root/sources.list.d/"
dd if=/dev/zero of="$root/fill" bs=1k 2>/dev/null
tree_sums "$root" | grep -v ' ./fill\$' > "$work/full.before"
KELVORA_APT_ROOT="$root" "$script" --enable-non-free-only > "$work/full.out" 2> "$work/full.err"
echo \$? > "$work/full.status"
tree_sums "$root" | grep -v ' ./fill\$' > "$work/full.after"
ls -A "$root/sources.list.d" > "$work/full.files"
EOF
  if [ "$(id -u)" -eq 0 ] && unshare -m bash "$work/full_disk.sh" 2>/dev/null; then return 0; fi
  if unshare -rm bash "$work/full_disk.sh" 2>/dev/null; then return 0; fi
  return 1
}
full="$work/full"
rm -rf "$full" && mkdir -p "$full"
rm -f "$work/full.status"
if full_disk_run "$full" && [ -f "$work/full.status" ]; then
  how="a full 64 KiB file system"
else
  how="a file-size limit of nothing"
  make_root "$full" sources.list \
"deb http://deb.debian.org/debian $code main
"
  tree_sums "$full" > "$work/full.before"
  # The limit holds for every file the script writes, so its words come back through pipes.
  said=$(trap '' XFSZ; ulimit -f 0; KELVORA_APT_ROOT="$full" "$script" --enable-non-free-only 2>&1 > /dev/null)
  echo $? > "$work/full.status"
  echo "$said" > "$work/full.err"
  : > "$work/full.out"
  tree_sums "$full" > "$work/full.after"
  ls -A "$full/sources.list.d" > "$work/full.files"
fi
if [ ! -f "$work/full.status" ]; then
  echo "skipped: the full disk (neither a private file system nor a file-size limit could be had)"
else
  [ "$(cat "$work/full.status")" != 0 ] ||
    { echo "full disk ($how): succeeded, saying '$(cat "$work/full.out")'"; failed=1; }
  grep -q "cannot write .*kelvora-non-free.sources" "$work/full.err" ||
    { echo "full disk ($how): the message reads"; cat "$work/full.err"; failed=1; }
  cmp -s "$work/full.before" "$work/full.after" ||
    { echo "full disk ($how): the machine's files changed"; failed=1; }
  ! grep -q kelvora "$work/full.files" ||
    { echo "full disk ($how): left"; cat "$work/full.files"; failed=1; }
  echo "full disk: $how, refused with: $(cat "$work/full.err")"
fi
exit $failed
