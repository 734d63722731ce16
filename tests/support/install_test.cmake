# Installs the built tree into a fresh prefix and checks that it works from
# there alone: the installed ejmt analyses a text on its installed sample
# data, a C program builds through pkg-config and another through
# find_package, and both start the engine, all without LD_LIBRARY_PATH; an
# ordinary user uses the installed data read-only, with a data folder of
# their own; uninstalling leaves no folder of the package behind.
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

# Nothing that using the build tree leaves in its sample folder is shipped:
# no lock file, corpus database, journal or work folder.
file(GLOB_RECURSE leftovers ${P}/share/ejmtdic/*.lck ${P}/share/ejmtdic/*.cdb ${P}/share/ejmtdic/*.sav
     ${P}/share/ejmtdic/*.jnl ${P}/share/ejmtdic/*.tag-*)
if(leftovers OR IS_DIRECTORY ${P}/share/ejmtdic/sample/tmp)
  message(FATAL_ERROR "the install ships what a run left behind: ${leftovers}")
endif()

# The installed tree used by an ordinary user on a system folder it cannot
# write: analysis, every query, add (into the user's own data folder) and
# learn, from the root folder.  As root the checks run as the user nobody;
# an ordinary user takes the write bits off the installed data instead.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(H ${OUT}/home)
file(MAKE_DIRECTORY ${H})
set(AS "")
set(user_ok TRUE)
if(uid STREQUAL "0")
  find_program(SETPRIV setpriv)
  if(SETPRIV)
    execute_process(COMMAND chown -R 65534:65534 ${H})
    execute_process(COMMAND chmod -R a+rX ${OUT})
    # Every folder up to the root must be searchable by that user.
    set(d ${OUT})
    while(NOT d STREQUAL "/" AND NOT d STREQUAL "")
      execute_process(COMMAND chmod a+x ${d})
      get_filename_component(d ${d} DIRECTORY)
    endwhile()
    set(AS ${SETPRIV} --reuid=65534 --regid=65534 --clear-groups)
    execute_process(COMMAND ${AS} ${P}/bin/ejmt --version RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
      set(user_ok FALSE)
    endif()
  else()
    set(user_ok FALSE)
  endif()
else()
  execute_process(COMMAND chmod -R a-w ${P}/share/ejmtdic)
endif()
if(NOT user_ok)
  message(STATUS "skipped: the installed ejmt as an ordinary user (no unprivileged user can be had here)")
else()
  function(as_user what want)
    execute_process(COMMAND ${AS} env HOME=${H} XDG_DATA_HOME= LANG=C ${ARGN}
                    WORKING_DIRECTORY / INPUT_FILE ${OUT}/in.txt
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT out MATCHES "${want}")
      message(FATAL_ERROR "${what} as an ordinary user failed (${rc}):\n${out}\n${err}")
    endif()
  endfunction()
  as_user("analysis" "EOS" ${P}/bin/ejmt)
  as_user("show" "read" ${P}/bin/ejmt show reads)
  as_user("genkei" "dictionary" ${P}/bin/ejmt genkei dictionaries)
  as_user("mpos" "." ${P}/bin/ejmt mpos reads)
  as_user("ypos" "." ${P}/bin/ejmt ypos n)
  as_user("kouho" "sample" ${P}/bin/ejmt kouho sample)
  as_user("add" "" ${P}/bin/ejmt add fork n フォーク 名詞)
  as_user("show of the word added" "フォーク" ${P}/bin/ejmt show fork)
  as_user("kouho of the word added" "フォーク" ${P}/bin/ejmt kouho fork)
  as_user("learn" "learnt" ${P}/bin/ejmt learn)
  foreach(f ejuser.eud corpus_db/corpus.cdb)
    if(NOT EXISTS ${H}/.local/share/ejmtdic/${f})
      message(FATAL_ERROR "the user's ${f} is not in ${H}/.local/share/ejmtdic")
    endif()
  endforeach()
endif()
if(NOT uid STREQUAL "0")
  execute_process(COMMAND chmod -R u+w ${P}/share/ejmtdic)
endif()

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
  # A missing tool leaves its check out, except under CI (as support/missing.h).
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "pkg-config not found (Debian: pkg-config): a failure under CI=true")
  endif()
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
# Uninstalling removes every file installed and every folder of the package
# it leaves empty (the sample's empty tm2_usr among them); folders other
# packages share (bin, lib, share/man/man1) stay.
set(P2 ${OUT}/again)
run("install again" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${P2})
run("uninstall" ${CMAKE_COMMAND} -DMANIFEST=${BUILD}/install_manifest.txt -P ${SRC}/cmake/uninstall.cmake)
file(GLOB_RECURSE left LIST_DIRECTORIES true ${P2}/*)
foreach(f IN LISTS left)
  if(f MATCHES "ejmtdic" OR NOT IS_DIRECTORY ${f})
    message(FATAL_ERROR "uninstall left ${f}")
  endif()
endforeach()

file(REMOVE_RECURSE ${OUT})
