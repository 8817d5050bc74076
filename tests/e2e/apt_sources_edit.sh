#!/usr/bin/env bash
# install-deps enables the Debian archive's non-free component on copies of apt source folders
# (KELVORA_APT_ROOT) by a file of its own: the machine's files stay byte for byte as they were,
# apt itself reads the result and would fetch non-free from the Debian archive only, a second
# run changes nothing, and on a full disk the script refuses and leaves nothing behind. Where
# a copy of apt's lists folder (KELVORA_APT_LISTS) holds the Release files apt stored for the
# entries, those tell Debian's archive: suites written "stable", mirrors without a keyring and
# caching proxies (also at an IPv6 address), paths with %-escapes; a vendor's archive under
# /debian never gets non-free. A lists folder or a Release file that cannot be read is said.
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

# The URIs apt would fetch for the sources under ROOT with the names it stores them under, one
# "'URI' NAME SIZE" a line, into apt.out; apt's own errors and warnings are a failure of the case.
apt_uris() {
  local name=$1 root=$2 state="$work/apt-state"
  rm -rf "$state" && mkdir -p "$state/lists/partial" "$state/cache/archives/partial"
  apt-get -o Dir::Etc="$root" -o Dir::State="$state" -o Dir::Cache="$state/cache" \
    -o Debug::NoLocking=1 update --print-uris >"$work/apt.out" 2>"$work/apt.err" ||
    { echo "$name: apt-get refused the sources:"; cat "$work/apt.err"; failed=1; }
  if grep -q '^[EW]:' "$work/apt.err"; then
    echo "$name: apt-get said:"; cat "$work/apt.err"; failed=1
  fi
}

# The index URIs of apt_uris's lines, one "SITE SUITE COMPONENT" a line.
apt_components() {
  # 'http://host/path/dists/SUITE/COMPONENT/binary-ARCH/Packages.xz' ...
  sed -n "s|^'\([^']*\)/dists/\([^/']*\)/\([^/']*\)/binary-[^/']*/Packages[^']*'.*|\1 \2 \3|p" |
    LC_ALL=C sort -u
}

# The script on the fixture ROOT, with the Release files of ROOT.lists when there are any (a
# link there too), run by the command in `as_user` when it is set.
as_user=()
run_script() {
  local root=$1
  if [ -d "$root.lists" ] || [ -L "$root.lists" ]; then
    "${as_user[@]}" env KELVORA_APT_ROOT="$root" KELVORA_APT_LISTS="$root.lists" "$script" --enable-non-free-only
  else
    "${as_user[@]}" env KELVORA_APT_ROOT="$root" "$script" --enable-non-free-only
  fi
}

# case name, fixture folder, the word the script must say, the stanzas of its own file ("" for no
# file), then lines "SITE SUITE" apt must fetch non-free for; every other non-free is a failure.
check() {
  local name=$1 root=$2 want=$3 stanzas=$4 said before after got expected uris lists_before
  shift 4
  before=$(tree_sums "$root")
  lists_before=$( [ ! -d "$root.lists" ] || tree_sums "$root.lists")
  said=$(run_script "$root" 2>"$work/err") ||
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
    apt_uris "$name" "$root"
    uris=$(cat "$work/apt.out")
    got=$(apt_components <<<"$uris" | awk '$3 == "non-free" { print $1, $2 }')
    expected=$(printf '%s\n' "$@" | LC_ALL=C sort -u | sed '/^$/d')
    [ "$got" = "$expected" ] ||
      { echo "$name: apt fetches non-free for"; echo "$got"; echo "instead of"; echo "$expected"; failed=1; }
    # The stored Release files are under the names apt itself gives them (apt names the
    # InRelease file it asks for first; a plain Release file takes the same name otherwise).
    if [ -d "$root.lists" ]; then
      for f in "$root.lists"/*; do
        f=${f##*/}
        grep -qF "' ${f/%_Release/_InRelease} " <<<"$uris" || { echo "$name: apt would store no $f"; failed=1; }
      done
    fi
  fi
  said=$(run_script "$root" 2>&1)
  [ "$said" = unchanged ] || { echo "$name: a second run said '$said'"; failed=1; }
  [ "$(tree_sums "$root")" = "$after" ] || { echo "$name: a second run changed files"; failed=1; }
  [ "$( [ ! -d "$root.lists" ] || tree_sums "$root.lists")" = "$lists_before" ] ||
    { echo "$name: the lists changed"; failed=1; }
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

# A Release file as apt stores it for an entry: ORIGIN LABEL SUITE CODENAME, then "signed" for
# an InRelease file (the text inside its signature), else a plain Release file.
release() {
  local body
  body=$(printf 'Origin: %s\nLabel: %s\nSuite: %s\nCodename: %s\nDate: Sat, 10 Jun 2023 08:54:32 UTC\n' \
    "$1" "$2" "$3" "$4"
  printf 'Components: main contrib non-free-firmware non-free\nSHA256:\n'
  printf ' e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 0 main/binary-amd64/Packages\n')
  if [ "${5:-}" = signed ]; then
    printf -- '-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA512\n\n%s\n' "$body"
    printf -- '-----BEGIN PGP SIGNATURE-----\n\niQIzBAEBCgAdFiEE\nOrigin: not this\n-----END PGP SIGNATURE-----\n'
  else
    printf '%s\n' "$body"
  fi
}

# Entries written in FORMAT ("one-line" into sources.list, "deb822" into
# sources.list.d/machine.sources) under ROOT, each "URI|SUITES|COMPONENTS|KEYRING".
write_entries() {
  local format=$1 root=$2 uri suites components keyring suite
  shift 2
  for e in "$@"; do
    IFS='|' read -r uri suites components keyring <<<"$e"
    if [ "$format" = one-line ]; then
      for suite in $suites; do
        printf 'deb %s%s %s %s\n' "${keyring:+[signed-by=$keyring] }" "$uri" "$suite" "$components"
      done >> "$root/sources.list"
    else
      printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: %s\n%s\n' "$uri" "$suites" "$components" \
        "${keyring:+Signed-By: $keyring
}" >> "$root/sources.list.d/machine.sources"
    fi
  done
}

# A fixture ROOT of FORMAT with ENTRIES and the Release files RELEASES ("NAME|ARGUMENTS OF
# release", in the lists folder beside it), one a line: make_fixture ROOT FORMAT ENTRIES RELEASES.
make_fixture() {
  local root=$1 format=$2 name arguments entries=()
  make_root "$root"
  rm -rf "$root.lists" && mkdir -p "$root.lists"
  mapfile -t entries < <(sed 's/^[ \t]*//' <<<"$3")
  write_entries "$format" "$root" "${entries[@]}"
  while IFS='|' read -r name arguments; do
    # shellcheck disable=SC2086
    release $arguments > "$root.lists/$name"
  done < <(sed 's/^[ \t]*//' <<<"$4")
}

# Debian 12 machines with the Release files apt fetched for their entries, in both formats:
# suites written as "stable", a mirror outside debian.org without a keyring (at an address with
# a character apt writes as %xx in its file names), and a caching proxy, each beside archives
# that are not Debian's main one (security, a vendor's /debian).
vendor_entry="https://packages.example.com/debian|$code|main|"
vendor_release="packages.example.com_debian_dists_${code}_InRelease|Example Example $code $code signed"
for format in one-line deb822; do
  make_fixture "$work/stable-$format" "$format" \
    "http://deb.debian.org/debian|stable stable-updates|main|$keyring
     http://deb.debian.org/debian-security|stable-security|main|$keyring" \
    "deb.debian.org_debian_dists_stable_InRelease|Debian Debian stable $code signed
     deb.debian.org_debian_dists_stable-updates_InRelease|Debian Debian stable-updates $code-updates signed
     deb.debian.org_debian-security_dists_stable-security_InRelease|Debian Debian-Security stable-security $code-security signed"
  check "stable suites ($format)" "$work/stable-$format" changed \
"Types: deb
URIs: http://deb.debian.org/debian
Suites: stable stable-updates
Components: non-free
Signed-By: $keyring" \
    "http://deb.debian.org/debian stable" "http://deb.debian.org/debian stable-updates"

  make_fixture "$work/mirror-$format" "$format" \
    "http://mirror.example.edu/~ftp/debian|$code $code-updates|main contrib|
     $vendor_entry" \
    "mirror.example.edu_%7eftp_debian_dists_${code}_Release|Debian Debian stable $code
     mirror.example.edu_%7eftp_debian_dists_${code}-updates_InRelease|Debian Debian stable-updates $code-updates signed
     $vendor_release"
  check "mirror without a keyring ($format)" "$work/mirror-$format" changed \
"Types: deb
URIs: http://mirror.example.edu/~ftp/debian
Suites: $code $code-updates
Components: non-free" \
    "http://mirror.example.edu/~ftp/debian $code" "http://mirror.example.edu/~ftp/debian $code-updates"

  make_fixture "$work/proxy-$format" "$format" \
    "http://apt-cache.example.net:3142/debian|$code|main|
     http://apt-cache.example.net:3142/debian-security|$code-security|main|
     http://apt-cache.example.net:3142/download.example.com/linux/debian|$code|stable|" \
    "apt-cache.example.net:3142_debian_dists_${code}_InRelease|Debian Debian stable $code signed
     apt-cache.example.net:3142_debian-security_dists_${code}-security_InRelease|Debian Debian-Security stable-security $code-security signed
     apt-cache.example.net:3142_download.example.com_linux_debian_dists_${code}_InRelease|Example Example $code $code signed"
  check "caching proxy ($format)" "$work/proxy-$format" changed \
"Types: deb
URIs: http://apt-cache.example.net:3142/debian
Suites: $code
Components: non-free" \
    "http://apt-cache.example.net:3142/debian $code"

  # The same proxy at an IPv6 address: apt names its files after the host without brackets.
  make_fixture "$work/ipv6-proxy-$format" "$format" \
    "http://[::1]:3142/debian|$code|main|
     http://[::1]:3142/debian-security|$code-security|main|" \
    "::1:3142_debian_dists_${code}_InRelease|Debian Debian stable $code signed
     ::1:3142_debian-security_dists_${code}-security_InRelease|Debian Debian-Security stable-security $code-security signed"
  check "caching proxy at an IPv6 address ($format)" "$work/ipv6-proxy-$format" changed \
"Types: deb
URIs: http://[::1]:3142/debian
Suites: $code
Components: non-free" \
    "http://[::1]:3142/debian $code"
done

# A mirror whose path is written with a %-escape: apt takes the words of a one-line entry with
# %xx as the byte it names (the address is .../~ftp/debian, its files ..._%7eftp_...), the
# fields of a deb822 entry as they stand (.../%7eftp/debian, its files ..._%257eftp_...).
for format in one-line deb822; do
  if [ "$format" = one-line ]; then mirror=http://mirror.example.edu/~ftp/debian stored=%7eftp
  else mirror=http://mirror.example.edu/%7eftp/debian stored=%257eftp; fi
  make_fixture "$work/escaped-$format" "$format" \
    "http://mirror.example.edu/%7eftp/debian|$code|main contrib|
     $vendor_entry" \
    "mirror.example.edu_${stored}_debian_dists_${code}_InRelease|Debian Debian stable $code signed
     $vendor_release"
  check "mirror path with a %-escape ($format)" "$work/escaped-$format" changed \
"Types: deb
URIs: $mirror
Suites: $code
Components: non-free" \
    "$mirror $code"
done

# Refusals that write nothing and say why: ROOT, the case's name, the words the refusal must
# hold.
refused() {
  local root=$1 name=$2 words=$3 before lists_before
  before=$(tree_sums "$root")
  lists_before=$( [ ! -d "$root.lists" ] || tree_sums "$root.lists")
  if said=$(run_script "$root" 2>"$work/err"); then
    echo "$name: succeeded, saying '$said'"; failed=1
  fi
  grep -q -- "$words" "$work/err" || { echo "$name: the message reads"; cat "$work/err"; failed=1; }
  [ "$(tree_sums "$root")" = "$before" ] || { echo "$name: files changed"; failed=1; }
  [ "$( [ ! -d "$root.lists" ] || tree_sums "$root.lists")" = "$lists_before" ] ||
    { echo "$name: the lists changed"; failed=1; }
  [ -z "$(find "$root" -name '.*' -type f)" ] || { echo "$name: left partial files"; failed=1; }
}

# A vendor's archive under /debian for the release, its Release not Debian's, even signed by
# Debian's keyring: it is no Debian archive, so nothing is written.
make_fixture "$work/vendor" one-line \
  "$vendor_entry
   https://archive.example.com/debian|$code|main|$keyring" \
  "$vendor_release
   archive.example.com_debian_dists_${code}_InRelease|Example Example $code $code signed"
refused "$work/vendor" "vendor's archive" "no entry of the Debian archive for $code"
[ ! -e "$work/vendor/$own" ] || { echo "vendor's archive: wrote $own"; failed=1; }

# A folder where the script's own file would go: nothing is moved into it or written.
make_fixture "$work/folder" one-line "http://deb.debian.org/debian|$code|main|" \
  "deb.debian.org_debian_dists_${code}_InRelease|Debian Debian stable $code signed"
mkdir -p "$work/folder/$own" && echo "somebody's" > "$work/folder/$own/notes"
refused "$work/folder" "folder at the own file's place" "kelvora-non-free.sources is there but is not a regular file"

# A lists folder or a Release file that is there but cannot be read is said, with its name and
# why, and nothing is written: it would otherwise pass for one apt has not fetched.
make_fixture "$work/unreadable" one-line "http://deb.debian.org/debian|$code|main|" \
  "deb.debian.org_debian_dists_${code}_InRelease|Debian Debian stable $code signed"
release_of_unreadable="$work/unreadable.lists/deb.debian.org_debian_dists_${code}_InRelease"
rm "$release_of_unreadable" && mkdir "$release_of_unreadable"
refused "$work/unreadable" "a folder where apt keeps an InRelease file" \
  "cannot read $release_of_unreadable (a folder, not a file), the Release file apt keeps for http://deb.debian.org/debian $code"
rmdir "$release_of_unreadable" && ln -s "${release_of_unreadable##*/}" "$release_of_unreadable"
refused "$work/unreadable" "a Release file that is a link to itself" \
  "cannot read $release_of_unreadable (Too many levels of symbolic links)"
rm "$release_of_unreadable" && rm -rf "$work/unreadable.lists" && ln -s unreadable.lists "$work/unreadable.lists"
refused "$work/unreadable" "a lists folder that is a link to itself" \
  "cannot read apt's lists folder $work/unreadable.lists (Too many levels of symbolic links)"
# What the user may not read (root reads anything: it runs these as nobody).
rm "$work/unreadable.lists" && mkdir "$work/unreadable.lists"
release Debian Debian stable "$code" signed > "$release_of_unreadable"
if [ "$(id -u)" -eq 0 ] && command -v setpriv > /dev/null; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
if [ "$(id -u)" -ne 0 ] || [ ${#as_user[@]} -gt 0 ] && "${as_user[@]}" test -x "$work/unreadable.lists" -a -x "$script"; then
  chmod 000 "$release_of_unreadable"
  refused "$work/unreadable" "a Release file the user may not read" \
    "cannot read $release_of_unreadable (Permission denied)"
  chmod 644 "$release_of_unreadable" && chmod 000 "$work/unreadable.lists"
  refused "$work/unreadable" "a lists folder the user may not read" \
    "cannot read apt's lists folder $work/unreadable.lists (Permission denied)"
  chmod 755 "$work/unreadable.lists"
else
  echo "skipped: unreadable lists (no user other than root to run them as, or $work is closed to it)"
fi
as_user=()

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
