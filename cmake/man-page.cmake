# cmake -DPROGRAM=file -DNAME=text -DVERSION=v -DPREFIX=/usr -DWORK=dir -DOUTPUT=page.1.gz
#       -DHELP2MAN=help2man -DGZIP=gzip -P cmake/man-page.cmake
# One program's manual page, made by help2man from what the program's --help prints. A
# program names the data folder it finds from its own location (PREFIX/share/ket when
# installed), so it runs from a link at WORK/PREFIX/bin and WORK is taken out of the page:
# the page names the folders of the install, not of the build tree.
get_filename_component(program_name "${PROGRAM}" NAME)
# A root of its own per program: the pages are made in parallel.
set(root "${WORK}/root-${program_name}")
set(copy "${root}${PREFIX}/bin/${program_name}")
file(REMOVE_RECURSE "${root}")
file(MAKE_DIRECTORY "${root}${PREFIX}/bin")
# /proc/self/exe names the link's own path, so a hard link does (a copy where it cannot).
file(CREATE_LINK "${PROGRAM}" "${root}${PREFIX}/bin/.${program_name}" COPY_ON_ERROR)
# help2man takes the synopsis from a "Usage: PROGRAM ..." line and "  or: PROGRAM ..." lines
# after it; the programs write "usage:" and indent the further lines of a long usage or
# the other forms. The wrapper help2man runs rewrites only that block, and ends it with a
# blank line so the description after it starts a paragraph of its own.
file(WRITE "${copy}" "#!/bin/sh
\"\$(dirname \"\$0\")/.${program_name}\" \"\$@\" | awk -v program='${program_name}' '
NR == 1 && sub(/^[Uu]sage: /, \"Usage: \") { usage = 1; line = \$0; next }
usage && /^ / {
  more = \$0; sub(/^ +/, \"\", more)
  if (index(more, program \" \") == 1) { print line; line = \"  or: \" more } else line = line \" \" more
  next
}
usage { print line; print \"\"; usage = 0 }
{ print }
END { if (usage) print line }'
")
file(CHMOD "${copy}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
set(page "${WORK}/${program_name}.1")
execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1 "--name=${NAME}" "--version-string=${VERSION}"
          "--output=${page}" "${copy}"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "help2man could not make the page of ${program_name}")
endif()
file(READ "${page}" text)
# The page writes a path's hyphens as roff's \-.
string(REPLACE "-" "\\-" root_roff "${root}")
string(REPLACE "${root_roff}" "" text "${text}")
string(REPLACE "${root}" "" text "${text}")
if(text MATCHES "${WORK}")
  message(FATAL_ERROR "The page of ${program_name} still names the build tree")
endif()
file(WRITE "${page}" "${text}")
file(REMOVE_RECURSE "${root}")
# -9n: the best compression, no name or time inside, so the same page gives the same bytes.
execute_process(COMMAND "${GZIP}" -9nf "${page}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip failed on ${page}")
endif()
if(NOT "${page}.gz" STREQUAL "${OUTPUT}")
  file(RENAME "${page}.gz" "${OUTPUT}")
endif()
