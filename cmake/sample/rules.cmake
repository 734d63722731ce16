# Sample rule files: the lexical rule table, the filter rules and the
# ordering rules, compiled by ejdata from the readable sources in data/.
set(EJ_LEXTBL_SRC ${CMAKE_SOURCE_DIR}/data/ejlextbl.txt)
set(EJ_RULES_SRC ${CMAKE_SOURCE_DIR}/data/ichie.rul)
add_custom_command(OUTPUT ${EJ_SAMPLE_DIR}/ejlextbl.dic
  COMMAND ejdata lextbl ${EJ_LEXTBL_SRC} -o ${EJ_SAMPLE_DIR}/ejlextbl.dic
  DEPENDS ejdata ${EJ_LEXTBL_SRC}
  COMMENT "Compiling ejlextbl.dic" VERBATIM)
add_custom_command(OUTPUT ${EJ_SAMPLE_DIR}/efilrule.dic
  COMMAND ejdata filrule ${CMAKE_SOURCE_DIR}/data/efilrule.txt -o ${EJ_SAMPLE_DIR}/efilrule.dic
  DEPENDS ejdata ${CMAKE_SOURCE_DIR}/data/efilrule.txt
  COMMENT "Compiling efilrule.dic" VERBATIM)
add_custom_command(OUTPUT ${EJ_SAMPLE_DIR}/ichie.dic
  COMMAND ejdata ichie --lextbl ${EJ_LEXTBL_SRC} -o ${EJ_SAMPLE_DIR}/ichie.dic ${EJ_RULES_SRC}
  DEPENDS ejdata ${EJ_LEXTBL_SRC} ${EJ_RULES_SRC}
  COMMENT "Compiling ichie.dic" VERBATIM)
set(EJ_SAMPLE_OUTPUTS ${EJ_SAMPLE_OUTPUTS} ${EJ_SAMPLE_DIR}/ejlextbl.dic ${EJ_SAMPLE_DIR}/efilrule.dic
  ${EJ_SAMPLE_DIR}/ichie.dic)
