# The full-size English data folder (build/english): the compiled sample
# folder with the common dictionary and the morphology grown from our
# closed-class inventory (data/english.lex), the sample lexicon, WordNet
# (package wordnet-base) and EDICT's translations (package edict), built by
# tools/mkenglish.py.  Not part of the default build: `make english` (the
# target `english`) builds it and fails, saying what to install, when
# WordNet is missing.  Once it is built, every install of the tree carries it
# beside the sample data (share/ejmtdic/english), where an installed ejmt
# takes it as its default folder; `cmake --install BUILD --component
# english` installs it alone, and `--component Unspecified` all the rest.
# The build moves the finished folder into place, so a folder that is there
# is a whole one.
set(EJ_ENGLISH_DIR ${CMAKE_BINARY_DIR}/english)
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND)
  add_custom_command(OUTPUT ${EJ_ENGLISH_DIR}/ejcom.dic ${EJ_ENGLISH_DIR}/morph.dic
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/mkenglish.py --source ${CMAKE_SOURCE_DIR}
            --sample ${EJ_SAMPLE_DIR} --ejdata $<TARGET_FILE:ejdata> --out ${EJ_ENGLISH_DIR}
    DEPENDS ejdata sample_data ${EJ_SAMPLE_OUTPUTS} ${CMAKE_SOURCE_DIR}/tools/mkenglish.py
            ${CMAKE_SOURCE_DIR}/data/english.lex ${CMAKE_SOURCE_DIR}/data/ejcom.lex
            ${CMAKE_SOURCE_DIR}/data/morph.txt ${CMAKE_SOURCE_DIR}/data/regular-pasts.txt
            ${CMAKE_SOURCE_DIR}/data/dictbl.sch
            ${CMAKE_SOURCE_DIR}/data/ichie.rul ${CMAKE_SOURCE_DIR}/data/ejlextbl.txt
    COMMENT "Building the English data set (needs wordnet-base)" VERBATIM)
  add_custom_target(english DEPENDS ${EJ_ENGLISH_DIR}/ejcom.dic)
else()
  add_custom_target(english
    COMMAND ${CMAKE_COMMAND} -E echo "english: Python 3 not found (install python3)"
    COMMAND ${CMAKE_COMMAND} -E false VERBATIM)
endif()
install(DIRECTORY ${EJ_ENGLISH_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/ejmtdic/english
  COMPONENT english OPTIONAL
  PATTERN tmp EXCLUDE
  PATTERN "*.cdb" EXCLUDE PATTERN "*.sav" EXCLUDE PATTERN "*.jnl" EXCLUDE PATTERN "*.lck" EXCLUDE
  PATTERN "*.tag-*" EXCLUDE PATTERN "*-?tag" EXCLUDE PATTERN "*.tmp*" EXCLUDE)
# The data set goes nowhere without the licence and attribution notices of
# its sources and the project's licence (share/doc/ejmtdic): the component
# installed alone carries them too, where there is a data set to install
# (a whole install writes the same files again with the documentation).
if(IS_ABSOLUTE "${CMAKE_INSTALL_DOCDIR}")
  set(EJ_ENGLISH_NOTICES_TO "${CMAKE_INSTALL_DOCDIR}")
else()
  set(EJ_ENGLISH_NOTICES_TO "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}")
endif()
install(CODE "if(EXISTS \"${EJ_ENGLISH_DIR}/ejcom.dic\")
  file(INSTALL DESTINATION \"${EJ_ENGLISH_NOTICES_TO}\" TYPE FILE
       FILES \"${CMAKE_SOURCE_DIR}/docs/english-data-notices.md\" \"${CMAKE_SOURCE_DIR}/LICENSE\")
endif()" COMPONENT english)
