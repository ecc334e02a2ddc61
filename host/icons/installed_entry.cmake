# Writes the desktop entry as it is installed: the build's entry with Exec= naming the program by its full installed
# path, since a desktop finds a bare name only on its PATH (and ~/.local/bin is not on a fresh user's PATH until the
# next login). Runs at install time, so that the prefix is the one that `cmake --install --prefix` gives.
#   QMD_ENTRY_BUILT, QMD_ENTRY_INSTALLED: the build's entry and the one to write
#   QMD_PROGRAM_DIR: where the program is installed (absolute, or relative to the prefix); QMD_PROGRAM_NAME: its name
if(IS_ABSOLUTE "${QMD_PROGRAM_DIR}")
  set(program "${QMD_PROGRAM_DIR}/${QMD_PROGRAM_NAME}")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${QMD_PROGRAM_DIR}/${QMD_PROGRAM_NAME}")
endif()

# The entry's rules for a program's path: % doubled; one with a reserved character in double quotes, with ", `, $ and
# \ escaped by a backslash; and then every backslash doubled, as in any text value of the entry.
string(REPLACE "%" "%%" exec "${program}")
if(exec MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" exec "${exec}")

file(READ "${QMD_ENTRY_BUILT}" entry)
string(REGEX REPLACE "\nExec=[^\n]*" "\nExec=${exec}" entry "${entry}")
file(WRITE "${QMD_ENTRY_INSTALLED}" "${entry}")
