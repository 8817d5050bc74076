# Sourced by the locale tests: makes a German locale (decimal commas) in "$work/locale", so
# that the machine's own locales do not matter, and sets LOCPATH and $german for `env`.
# Needs the caller's fail().
mkdir -p "$work/locale"
localedef -i de_DE -f UTF-8 "$work/locale/de_DE.UTF-8" >/dev/null 2>&1 || fail "localedef could not make de_DE.UTF-8"
export LOCPATH="$work/locale"
german="LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8"
[ "$(env $german /usr/bin/printf '%.1f' 0.5)" = "0,5" ] || fail "the locale made does not write decimal commas"
