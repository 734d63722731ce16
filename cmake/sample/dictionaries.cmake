# Sample translation dictionaries: the common dictionary, one technical and
# one user dictionary and the patch dictionary, compiled by ejdata from the
# readable sources in data/ with the shared definition-table schema, for
# lexical-rule version 1 (entries' lexical rules come from data/ichie.rul).
set(EJ_DIC_SCHEMA ${CMAKE_SOURCE_DIR}/data/dictbl.sch)
function(ej_sample_dic out kind src)
  add_custom_command(OUTPUT ${EJ_SAMPLE_DIR}/${out}
    COMMAND ejdata dic --kind ${kind} --lexver 1 --rules ${CMAKE_SOURCE_DIR}/data/ichie.rul
            --lextbl ${CMAKE_SOURCE_DIR}/data/ejlextbl.txt
            --schema ${EJ_DIC_SCHEMA} -o ${EJ_SAMPLE_DIR}/${out} ${CMAKE_SOURCE_DIR}/data/${src}
    DEPENDS ejdata ${EJ_DIC_SCHEMA} ${CMAKE_SOURCE_DIR}/data/${src} ${CMAKE_SOURCE_DIR}/data/ichie.rul
            ${CMAKE_SOURCE_DIR}/data/ejlextbl.txt
    COMMENT "Compiling ${out}" VERBATIM)
endfunction()
ej_sample_dic(ejcom.dic common ejcom.lex)
ej_sample_dic(plindor.etd technical plindor.lex)
ej_sample_dic(ejtech.etd technical ejtech.lex)
ej_sample_dic(ejuser.eud user ejuser.lex)
# The empty user dictionary a user's own data folder starts from.
ej_sample_dic(ejuser.master user ejuser.master.lex)
add_custom_command(OUTPUT ${EJ_SAMPLE_DIR}/ejpatch.dic
  COMMAND ejdata dicpatch --schema ${EJ_DIC_SCHEMA} -o ${EJ_SAMPLE_DIR}/ejpatch.dic ${CMAKE_SOURCE_DIR}/data/ejpatch.lex
  DEPENDS ejdata ${EJ_DIC_SCHEMA} ${CMAKE_SOURCE_DIR}/data/ejpatch.lex
  COMMENT "Compiling ejpatch.dic" VERBATIM)
set(EJ_SAMPLE_OUTPUTS ${EJ_SAMPLE_OUTPUTS} ${EJ_SAMPLE_DIR}/ejcom.dic ${EJ_SAMPLE_DIR}/plindor.etd ${EJ_SAMPLE_DIR}/ejtech.etd
  ${EJ_SAMPLE_DIR}/ejuser.eud ${EJ_SAMPLE_DIR}/ejuser.master ${EJ_SAMPLE_DIR}/ejpatch.dic)
