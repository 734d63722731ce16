# The Japanese generation rules: data/japmrl.rules -> sample/japmrl.dic.
set(EJ_JAPMRL_SRC ${CMAKE_SOURCE_DIR}/data/japmrl.rules)
add_custom_command(OUTPUT ${EJ_SAMPLE_DIR}/japmrl.dic
  COMMAND ejdata japmrl -o ${EJ_SAMPLE_DIR}/japmrl.dic ${EJ_JAPMRL_SRC}
  DEPENDS ejdata ${EJ_JAPMRL_SRC}
  COMMENT "Compiling japmrl.dic" VERBATIM)
set(EJ_SAMPLE_OUTPUTS ${EJ_SAMPLE_OUTPUTS} ${EJ_SAMPLE_DIR}/japmrl.dic)
