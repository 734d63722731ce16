# The settings dictionary: data/ejcustom.txt -> sample/ejcustom.dic.
set(EJ_SETTINGS_SRC ${CMAKE_SOURCE_DIR}/data/ejcustom.txt)
add_custom_command(
  OUTPUT ${EJ_SAMPLE_DIR}/ejcustom.dic
  COMMAND ejdata custom ${EJ_SETTINGS_SRC} ${EJ_SAMPLE_DIR}/ejcustom.dic
  DEPENDS ejdata ${EJ_SETTINGS_SRC}
  COMMENT "Building the sample settings dictionary"
  VERBATIM)
set(EJ_SAMPLE_OUTPUTS ${EJ_SAMPLE_OUTPUTS} ${EJ_SAMPLE_DIR}/ejcustom.dic)
# The user path's translation-memory folder, which the start-up check requires.
file(MAKE_DIRECTORY ${EJ_SAMPLE_DIR}/tm2_usr)
