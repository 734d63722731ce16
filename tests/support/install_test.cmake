# Installs the built tree into a fresh prefix and checks that it works from
# there alone: the installed ejmt analyses a text on its installed sample
# data, a C program builds through pkg-config and another through
# find_package, and both start the engine, all without LD_LIBRARY_PATH.
# Inputs: BUILD (the build tree), SRC (the source tree), OUT (scratch), CC.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(P ${OUT}/prefix)
unset(ENV{LD_LIBRARY_PATH})
unset(ENV{EJMT_DICDIR})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run("install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${P})

# No build-tree path is compiled into an installed program as its default.
foreach(prog ejmt ejdata)
  file(STRINGS ${P}/bin/${prog} hits REGEX "${BUILD}/sample")
  if(hits)
    message(FATAL_ERROR "${prog} names the build tree: ${hits}")
  endif()
endforeach()

foreach(page man1/ejmt.1 man1/ejdata.1 man5/ejmtdic-data.5)
  if(NOT EXISTS ${P}/share/man/${page})
    message(FATAL_ERROR "man page ${page} not installed")
  endif()
endforeach()

# The installed host program on its installed sample data; the text is
# handed over on standard input from a file written here.
file(WRITE ${OUT}/in.txt "The cat reads books.\n")
run("installed ejmt --help" ${P}/bin/ejmt --help)
execute_process(COMMAND ${P}/bin/ejmt ${OUT}/in.txt RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "EOS")
  message(FATAL_ERROR "installed ejmt failed (${rc}):\n${out}\n${err}")
endif()
run("installed ejdata --help" ${P}/bin/ejdata --help)

# The key both consumers start the engine with.
set(REG ${OUT}/reg)
file(MAKE_DIRECTORY ${REG} ${OUT}/work)
file(WRITE ${REG}/ejmt.key "EJPATH=${P}/share/ejmtdic/sample\nEJTMPDIR=${OUT}/work\n")
set(ENV{EJMT_REG_USER} ${REG})

# The pkg-config consumer: compiler and linker flags from the .pc file only
# (plus a run path, which pkg-config files do not carry).
find_program(PKGCONF NAMES pkg-config pkgconf)
if(PKGCONF)
  file(GLOB_RECURSE pcs ${P}/*/ejmtdic.pc)
  list(GET pcs 0 pc)
  get_filename_component(pcdir ${pc} DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} ${pcdir})
  run("pkg-config" ${PKGCONF} --cflags --libs ejmtdic)
  string(STRIP "${out}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run("pkg-config libdir" ${PKGCONF} --variable=libdir ejmtdic)
  string(STRIP "${out}" libdir)
  run("pkg-config consumer build" ${CC} ${SRC}/tests/support/consumer/consumer.c -o ${OUT}/pc_consumer
      ${flags} -Wl,-rpath,${libdir})
  run("pkg-config consumer" ${OUT}/pc_consumer)
  if(NOT out MATCHES "started")
    message(FATAL_ERROR "pkg-config consumer said: ${out}")
  endif()
else()
  message(STATUS "pkg-config not found: its consumer is left out")
endif()

# The find_package consumer.
run("find_package consumer configure" ${CMAKE_COMMAND} -S ${SRC}/tests/support/consumer -B ${OUT}/cm
    -DCMAKE_PREFIX_PATH=${P} -DCMAKE_C_COMPILER=${CC} -DCMAKE_BUILD_TYPE=Release)
run("find_package consumer build" ${CMAKE_COMMAND} --build ${OUT}/cm)
run("find_package consumer" ${OUT}/cm/consumer)
if(NOT out MATCHES "started")
  message(FATAL_ERROR "find_package consumer said: ${out}")
endif()

# The installed tree moved elsewhere still works.
file(RENAME ${P} ${OUT}/moved)
execute_process(COMMAND ${OUT}/moved/bin/ejmt ${OUT}/in.txt RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "EOS")
  message(FATAL_ERROR "moved ejmt failed (${rc}):\n${out}\n${err}")
endif()
file(REMOVE_RECURSE ${OUT})
