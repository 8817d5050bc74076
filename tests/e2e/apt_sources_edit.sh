#!/usr/bin/env bash
# install-deps adds non-free to the Debian archive's entries and nothing else, in both apt
# source formats, and leaves a file it already changed alone the second time.
#   apt_sources_edit.sh INSTALL_DEPS WORK_FOLDER
set -u
script="$1"; work="$2"
rm -rf "$work" && mkdir -p "$work"
failed=0

# case name, file name, text before, text expected after
check() {
  local name=$1 file="$work/$2" before=$3 after=$4 said
  printf '%s' "$before" > "$file"
  said=$(KELVORA_APT_SOURCES="$file" "$script" --enable-non-free-only)
  [ "$(cat "$file")" = "$(printf '%s' "$after")" ] ||
    { echo "$name: the file reads"; cat "$file"; echo; failed=1; }
  local want=changed
  [ "$before" = "$after" ] && want=unchanged
  [ "$said" = "$want" ] || { echo "$name: said '$said', not '$want'"; failed=1; }
  said=$(KELVORA_APT_SOURCES="$file" "$script" --enable-non-free-only)
  [ "$said" = unchanged ] || { echo "$name: a second run said '$said'"; failed=1; }
}

check "installer's one-line file" sources.list \
'deb http://deb.debian.org/debian bookworm main non-free-firmware
deb-src http://deb.debian.org/debian bookworm main
# deb http://deb.debian.org/debian bookworm contrib
deb http://security.debian.org/debian-security bookworm-security main
deb [arch=amd64 signed-by=/k.gpg] http://ftp.de.debian.org/debian/ bookworm-updates main
deb https://example.org/debian-tools stable main
' \
'deb http://deb.debian.org/debian bookworm main non-free-firmware non-free
deb-src http://deb.debian.org/debian bookworm main
# deb http://deb.debian.org/debian bookworm contrib
deb http://security.debian.org/debian-security bookworm-security main
deb [arch=amd64 signed-by=/k.gpg] http://ftp.de.debian.org/debian/ bookworm-updates main non-free
deb https://example.org/debian-tools stable main
'

check "container's deb822 file" debian.sources \
'Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
' \
'Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main non-free

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
'

check "already enabled" enabled.list \
'deb http://deb.debian.org/debian bookworm main contrib non-free
' \
'deb http://deb.debian.org/debian bookworm main contrib non-free
'
exit $failed
