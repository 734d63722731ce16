# Compiles the readable sources in data/ into the build tree's sample data
# folder (build/sample), which the host program and `make run` use by default.
# Each data kind adds its own rule below; the folder always exists.
set(EJ_SAMPLE_DIR ${CMAKE_BINARY_DIR}/sample)
file(MAKE_DIRECTORY ${EJ_SAMPLE_DIR} ${EJ_SAMPLE_DIR}/tmp)
set(EJ_SAMPLE_OUTPUTS "")
file(GLOB EJ_SAMPLE_RULES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/sample/*.cmake)
foreach(rule ${EJ_SAMPLE_RULES})
  include(${rule})
endforeach()
add_custom_target(sample_data ALL DEPENDS ${EJ_SAMPLE_OUTPUTS})

# The compiled sample data is installed too; an installed ejmt uses it by
# default (share/ejmtdic/sample beside its bin folder).  The work folder,
# the corpus databases learnt in the build tree and their lock files, and
# any lock or temporary file an edit left behind stay behind.
install(DIRECTORY ${EJ_SAMPLE_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/ejmtdic/sample
  PATTERN tmp EXCLUDE
  PATTERN "*.cdb" EXCLUDE PATTERN "*.sav" EXCLUDE PATTERN "*.jnl" EXCLUDE PATTERN "*.lck" EXCLUDE
  PATTERN "*.tag-*" EXCLUDE PATTERN "*-?tag" EXCLUDE PATTERN "*.tmp*" EXCLUDE)

# Uninstall: removes what the last installs wrote (the build's manifests:
# install_manifest.txt, and install_manifest_NAME.txt of an install of the
# component NAME alone), then each folder of ours (one named ejmtdic, or
# below one) that they left empty.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Uninstalling" VERBATIM)
