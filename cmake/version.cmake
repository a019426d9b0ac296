# SPDX-License-Identifier: GPL-2.0-or-later
# Run at every build (cmake -P): writes the version header with the commit
# the tree is at, so that two builds can be told apart. The header is only
# rewritten when it changes, so an unchanged tree rebuilds nothing.
#   -DSOURCE_DIR= -DOUTPUT= -DVERSION= -DBUG_ADDRESS= -DHOLDER= -DYEARS=
set(version ${VERSION})
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} describe --always --dirty=.dirty
                          --abbrev=7 --match=NONE
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(NOT failed AND commit)
    set(version "${version}+g${commit}")
  endif()
endif()
set(text "// Written by cmake/version.cmake at build time.
#define FQ36ADJ_VERSION \"${version}\"
#define FQ36ADJ_BUG_ADDRESS \"${BUG_ADDRESS}\"
#define FQ36ADJ_COPYRIGHT_HOLDER \"${HOLDER}\"
#define FQ36ADJ_COPYRIGHT_YEARS \"${YEARS}\"
")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE ${OUTPUT} "${text}")
endif()
