# The real-size data (build/bigdata): the compiled sample folder with the
# common dictionary grown by every WordNet lemma and the morphology by
# WordNet's irregular forms, and a plain English text of a million words
# (bench/data/mkbigdata.sh; needs the package wordnet-base, and without it
# builds nothing).  The whole-analysis benchmark, `make compare`, `make
# quality` and the tests over the large dictionary use them; the script
# leaves them as they are while they are newer than the data tool and their
# sources, so they are made once.  Not part of the default build: the target
# `bigdata` builds them, and so does the tests' fixture of the same name.
set(EJ_BIGDATA_DIR ${CMAKE_BINARY_DIR}/bigdata)
set(EJ_BIGDATA_COMMAND sh ${CMAKE_SOURCE_DIR}/bench/data/mkbigdata.sh ${CMAKE_SOURCE_DIR} ${EJ_SAMPLE_DIR}
    $<TARGET_FILE:ejdata> ${EJ_BIGDATA_DIR})
add_custom_target(bigdata
  COMMAND ${EJ_BIGDATA_COMMAND}
  DEPENDS ejdata sample_data
  COMMENT "Building the real-size data (needs wordnet-base)" VERBATIM)
