# Sourced by the shell tests whose runs read or compare the settings file: the program keeps
# that file in its own folder, which every test running at the same time shares, so a test
# that changes a setting (the buffer drive) would reach the others. This gives the test a
# folder of its own with the program in it (a hard link, else a copy).
#   own_program_folder WORK   sets `program` to the program in WORK/program/
own_program_folder() {
  local folder="$1/program"
  mkdir -p "$folder"
  ln -f "$program" "$folder/" 2>/dev/null || cp -f "$program" "$folder/" || return 1
  program="$folder/$(basename "$program")"
}
