# The user-side files beside the sample user dictionary: the priority
# dictionary and the mask dictionary, compiled by ejdata from data/.
function(ej_sample_user out cmd src)
  add_custom_command(OUTPUT ${EJ_SAMPLE_DIR}/${out}
    COMMAND ejdata ${cmd} ${CMAKE_SOURCE_DIR}/data/${src} -o ${EJ_SAMPLE_DIR}/${out}
    DEPENDS ejdata ${CMAKE_SOURCE_DIR}/data/${src}
    COMMENT "Compiling ${out}" VERBATIM)
endfunction()
ej_sample_user(ejuser.pri pri ejuser.pri.txt)
ej_sample_user(ejmask.dic mask ejmask.txt)
set(EJ_SAMPLE_OUTPUTS ${EJ_SAMPLE_OUTPUTS} ${EJ_SAMPLE_DIR}/ejuser.pri ${EJ_SAMPLE_DIR}/ejmask.dic)
# The user irregular inflections beside the user dictionary: <user dictionary>.irg.
ej_sample_user(ejuser.eud.irg irg ejuser.irg.txt)
set(EJ_SAMPLE_OUTPUTS ${EJ_SAMPLE_OUTPUTS} ${EJ_SAMPLE_DIR}/ejuser.eud.irg)
