# Writes the package's copyright file in Debian's machine-readable format from the LICENSE file, so
# that the licence is written down once: the holders from its copyright line, its terms as they stand.
#   cmake -DLICENSE=LICENSE -DCONTACT="Name <mail>" -DOUTPUT=copyright -P copyright.cmake
file(READ "${LICENSE}" licence)
if(NOT licence MATCHES "^BSD 2-Clause License\n")
  message(FATAL_ERROR "${LICENSE} does not start with \"BSD 2-Clause License\": name its licence here")
endif()
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n")
  message(FATAL_ERROR "${LICENSE} has no line \"Copyright (c) YEAR, HOLDERS\"")
endif()
set(holders "${CMAKE_MATCH_1}")
# The terms: everything after the copyright line, one space in front of each line and " ." for
# each empty one, as the format asks.
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]+\n+" "" terms "${licence}")
string(STRIP "${terms}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
file(WRITE "${OUTPUT}"
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: Tavolen\n"
     "Upstream-Contact: ${CONTACT}\n"
     "\n"
     "Files: *\n"
     "Copyright: ${holders}\n"
     "License: BSD-2-Clause\n"
     "\n"
     "License: BSD-2-Clause\n"
     " ${terms}\n")
