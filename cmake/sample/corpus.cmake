# The no-learn list of the sample corpus folder (build/sample/corpus_db),
# compiled by ejdata from data/nolearn.txt.
file(MAKE_DIRECTORY ${EJ_SAMPLE_DIR}/corpus_db)
add_custom_command(OUTPUT ${EJ_SAMPLE_DIR}/corpus_db/nolearn.nld
  COMMAND ejdata nolearn -o ${EJ_SAMPLE_DIR}/corpus_db/nolearn.nld ${CMAKE_SOURCE_DIR}/data/nolearn.txt
  DEPENDS ejdata ${CMAKE_SOURCE_DIR}/data/nolearn.txt
  COMMENT "Compiling nolearn.nld" VERBATIM)
set(EJ_SAMPLE_OUTPUTS ${EJ_SAMPLE_OUTPUTS} ${EJ_SAMPLE_DIR}/corpus_db/nolearn.nld)
