# The morphology dictionaries: data/morph.txt -> sample/morph.dic and
# data/morph_rd.txt -> sample/morph_rd.dic.
foreach(pair "morph;morph.txt;morph.dic" "morphrd;morph_rd.txt;morph_rd.dic")
  list(GET pair 0 cmd)
  list(GET pair 1 src)
  list(GET pair 2 out)
  add_custom_command(OUTPUT ${EJ_SAMPLE_DIR}/${out}
    COMMAND ejdata ${cmd} ${CMAKE_SOURCE_DIR}/data/${src} ${EJ_SAMPLE_DIR}/${out}
    DEPENDS ejdata ${CMAKE_SOURCE_DIR}/data/${src}
    COMMENT "Compiling ${out}" VERBATIM)
  list(APPEND EJ_SAMPLE_OUTPUTS ${EJ_SAMPLE_DIR}/${out})
endforeach()
