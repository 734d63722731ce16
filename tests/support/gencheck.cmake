# Regenerates the generated sources into a scratch folder and compares them
# with the ones in the tree: a source edited by hand, or a generator changed
# without its output, fails.  Arguments: PYTHON, SRC (source tree), OUT.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${PYTHON} ${SRC}/tools/errmsg/gen_errmsg.py ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gen_errmsg.py failed")
endif()
execute_process(COMMAND ${PYTHON} ${SRC}/tools/gen_cp932_tables.py OUTPUT_FILE ${OUT}/jcode_ibmtbl.cpp RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gen_cp932_tables.py failed")
endif()
foreach(pair "derrmsg_table.inc;src/api/derrmsg_table.inc" "derrmsg_fallback.inc;src/api/derrmsg_fallback.inc"
             "derrcode.h;src/env/derrcode.h"
             "jcode_ibmtbl.cpp;src/env/jcode_ibmtbl.cpp")
  list(GET pair 0 made)
  list(GET pair 1 kept)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${made} ${SRC}/${kept} RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${kept} does not match its generator's output ${OUT}/${made}")
  endif()
endforeach()
